/*
 * Wraps a Win32 mutex in a handle owner and a scoped holder, which keeps only a pointer, so the
 * mutex must outlive it.
 */
#include "dialogs/dialog_platform/sync.h"

CMutex::CMutex(BOOL initiallyOwn, LPCSTR name) : handle_(CreateMutexA(nullptr, initiallyOwn, name)) {}

CMutex::~CMutex() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

bool CMutex::Lock(DWORD timeoutMs) {
  if (handle_ == nullptr) return false;
  const DWORD result = WaitForSingleObject(handle_, timeoutMs);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

bool CMutex::Unlock() { return handle_ != nullptr && ReleaseMutex(handle_) != FALSE; }

CSingleLock::CSingleLock(CMutex* mutex, BOOL initialLock) : mutex_(mutex) {
  if (initialLock) Lock();
}

CSingleLock::~CSingleLock() {
  if (locked_) Unlock();
}

bool CSingleLock::Lock(DWORD timeoutMs) {
  // A held lock returns true without waiting again: the mutex counts acquisitions, and the
  // destructor releases one.
  if (mutex_ == nullptr || locked_) return locked_;
  locked_ = mutex_->Lock(timeoutMs);
  return locked_;
}

bool CSingleLock::Unlock() {
  if (!locked_) return false;
  locked_ = !mutex_->Unlock();
  return !locked_;
}
