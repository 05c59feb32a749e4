// Holds a slim reader/writer lock exclusively for a scope: the lock of the
// dialogs' process-wide run state, constant-initialised (SRWLOCK_INIT) so that
// it exists before any code of the module runs.
#pragma once

#include <windows.h>

namespace netrova {

class SrwHold {
 public:
  explicit SrwHold(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~SrwHold() { ReleaseSRWLockExclusive(&lock_); }
  SrwHold(const SrwHold&) = delete;
  SrwHold& operator=(const SrwHold&) = delete;

 private:
  SRWLOCK& lock_;
};

} // namespace netrova
