// Mutual exclusion between threads: CMutex owns an unnamed (or named) Win32
// mutex; CSingleLock holds one CMutex for a scope and releases it at the end.
#pragma once

#include <windows.h>

class CMutex {
 public:
  explicit CMutex(BOOL initiallyOwn = FALSE, LPCSTR name = nullptr);
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  // True once the calling thread owns the mutex (also when it was abandoned).
  bool Lock(DWORD timeoutMs = INFINITE);
  bool Unlock();

 private:
  HANDLE handle_;
};

class CSingleLock {
 public:
  explicit CSingleLock(CMutex* mutex, BOOL initialLock = FALSE);
  ~CSingleLock(); // releases a lock still held
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

  bool Lock(DWORD timeoutMs = INFINITE);
  bool Unlock();
  bool IsLocked() const { return locked_; }

 private:
  CMutex* mutex_;
  bool locked_ = false;
};
