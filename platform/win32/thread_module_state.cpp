// The module's own state made current per thread, with a record for each
// thread that an entry of the module reached, listed so that an unload can
// free the records of threads that are still running. The system's own TLS
// and locks only: the load and unload paths must not reach the C++ runtime's
// thread support (see platform/unload_objects.cpp).
#include "platform/module_state.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <new>

namespace netrova::platform {
namespace {

struct ThreadRecord {
  void* current = nullptr; // null: the caller's state
  ThreadRecord* previous = nullptr;
  ThreadRecord* next = nullptr;
};

SRWLOCK threadLock = SRWLOCK_INIT; // guards the list and the slot
ThreadRecord* threads = nullptr;
size_t threadCount = 0;
DWORD slot = TLS_OUT_OF_INDEXES;

void* ownState = nullptr;
bool traceEnabled = false;

ThreadRecord* ThisThread(bool make) {
  AcquireSRWLockExclusive(&threadLock);
  if (slot == TLS_OUT_OF_INDEXES) slot = TlsAlloc();
  ThreadRecord* record = slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadRecord*>(TlsGetValue(slot));
  if (record == nullptr && make && slot != TLS_OUT_OF_INDEXES) {
    record = new (std::nothrow) ThreadRecord;
    if (record != nullptr) {
      record->next = threads;
      if (threads != nullptr) threads->previous = record;
      threads = record;
      ++threadCount;
      TlsSetValue(slot, record);
    }
  }
  ReleaseSRWLockExclusive(&threadLock);
  return record;
}

void Unlink(ThreadRecord* record) {
  if (record->previous != nullptr) record->previous->next = record->next;
  if (record->next != nullptr) record->next->previous = record->previous;
  if (threads == record) threads = record->next;
  --threadCount;
  delete record;
}

} // namespace

ModuleStateScope::ModuleStateScope(const char* entry) : entry_(entry), saved_(SwitchModuleState(ownState)) {}

ModuleStateScope::~ModuleStateScope() {
  const bool ranInOwn = CurrentModuleState() == ownState;
  SwitchModuleState(saved_);
  if (entry_ != nullptr && traceEnabled)
    TraceModule("%s ran in %s; %s", entry_, ranInOwn ? "the module state" : "a foreign state",
                CurrentModuleState() == saved_ ? "caller's state restored" : "caller's state lost");
}

void SetModuleOwnState(void* state) { ownState = state; }
void* ModuleOwnState() { return ownState; }

void* CurrentModuleState() {
  ThreadRecord* record = ThisThread(false);
  return record != nullptr ? record->current : nullptr;
}

void* SwitchModuleState(void* state) {
  ThreadRecord* record = ThisThread(true);
  if (record == nullptr) return nullptr; // no memory: the call runs in the state in force
  void* replaced = record->current;
  record->current = state;
  return replaced;
}

void FreeThreadModuleState() {
  AcquireSRWLockExclusive(&threadLock);
  ThreadRecord* record = slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadRecord*>(TlsGetValue(slot));
  if (record != nullptr) {
    TlsSetValue(slot, nullptr);
    Unlink(record);
  }
  const size_t left = threadCount;
  ReleaseSRWLockExclusive(&threadLock);
  if (record != nullptr)
    TraceModule("thread %lu: framework data freed, %u threads hold some", GetCurrentThreadId(),
                unsigned(left));
}

void FreeAllThreadModuleStates() {
  AcquireSRWLockExclusive(&threadLock);
  while (threads != nullptr) Unlink(threads);
  if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
  slot = TLS_OUT_OF_INDEXES;
  ReleaseSRWLockExclusive(&threadLock);
}

void EnableModuleTrace(bool enabled) { traceEnabled = enabled; }

void TraceModule(const char* format, ...) {
  if (!traceEnabled) return;
  char line[256] = "Kestor_Netrova: ";
  const size_t prefix = sizeof "Kestor_Netrova: " - 1;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line + prefix, sizeof line - prefix, format, arguments);
  va_end(arguments);
  OutputDebugStringA(line);
}

} // namespace netrova::platform
