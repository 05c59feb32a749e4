/*
 * Tracks for each thread which module state is in force, so that resource lookups inside a call
 * into the module start from the module's own state. EnterModuleState and LeaveModuleState bracket
 * such a call: the first puts the state given to SetModuleOwnState in force and returns the former
 * one, which the second puts back. The thread records sit in one list and are reached through one
 * TLS slot, both under threadLock; the chain of further resource modules has its own lock.
 */
#include "module/dialog_platform/module_state.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

namespace netrova::ui {
namespace {

// What the framework keeps for one thread; listed so that unloading can free
// the data of threads that are still running.
struct ThreadData {
  ModuleState* current = nullptr; // null: the caller's state
  ThreadData* previous = nullptr;
  ThreadData* next = nullptr;
};

SRWLOCK threadLock = SRWLOCK_INIT; // guards the list and the slot
ThreadData* threads = nullptr;
size_t threadCount = 0;
DWORD slot = TLS_OUT_OF_INDEXES;

ModuleState* ownState = nullptr;
bool traceEnabled = false;

// Objects of namespace scope, made when the module is mapped: a function-local
// static would reach the C++ runtime's thread support on the loading thread,
// which keeps a record (an event and a thread handle) for every thread that
// first uses it, and an unload would leak that record.
SRWLOCK chainLock = SRWLOCK_INIT;
std::vector<HINSTANCE> chain;
std::vector<HINSTANCE>& Chain() { return chain; }

ModuleState MakeCallerState() {
  ModuleState s;
  s.instance = GetModuleHandleA(nullptr);
  s.resources = s.instance;
  return s;
}
ModuleState callerState = MakeCallerState();
ModuleState& CallerState() { return callerState; }

// Takes the lock exclusively even for a plain lookup, because the first call allocates the slot.
// The record is used after the lock is released, so FreeAllThreadData must not run while another
// thread is still using its own.
ThreadData* ThisThread(bool make) {
  AcquireSRWLockExclusive(&threadLock);
  if (slot == TLS_OUT_OF_INDEXES) slot = TlsAlloc();
  ThreadData* data = slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadData*>(TlsGetValue(slot));
  if (data == nullptr && make && slot != TLS_OUT_OF_INDEXES) {
    data = new (std::nothrow) ThreadData;
    if (data != nullptr) {
      data->next = threads;
      if (threads != nullptr) threads->previous = data;
      threads = data;
      ++threadCount;
      TlsSetValue(slot, data);
    }
  }
  ReleaseSRWLockExclusive(&threadLock);
  return data;
}

// The caller holds threadLock exclusively and sees to the slot, which still holds the deleted
// pointer otherwise.
void Unlink(ThreadData* data) {
  if (data->previous != nullptr) data->previous->next = data->next;
  if (data->next != nullptr) data->next->previous = data->previous;
  if (threads == data) threads = data->next;
  --threadCount;
  delete data;
}

} // namespace

ModuleState& CurrentModuleState() {
  ThreadData* data = ThisThread(false);
  return data != nullptr && data->current != nullptr ? *data->current : CallerState();
}

ModuleState* ModuleOwnState() { return ownState; }

void SetModuleOwnState(ModuleState* state) { ownState = state; }

ModuleState* EnterModuleState() {
  ThreadData* data = ThisThread(true);
  if (data == nullptr) return nullptr; // no memory: the call runs in the state in force
  ModuleState* saved = data->current;
  // Nested calls unwind in order: the outer call saves null and the inner one saves ownState, so
  // leaving the inner call keeps the module state and leaving the outer one brings back the
  // caller's.
  data->current = ownState;
  return saved;
}

void LeaveModuleState(ModuleState* saved, const char* entry) {
  ThreadData* data = ThisThread(false);
  if (data == nullptr) return;
  // Must be read before the next line overwrites the state the call ended in.
  const bool ranInOwn = data->current == ownState;
  data->current = saved;
  if (entry != nullptr && traceEnabled)
    TraceModule("%s ran in %s; %s", entry, ranInOwn ? "the module state" : "a foreign state",
                ThisThread(false)->current == saved ? "caller's state restored" : "caller's state lost");
}

void AddResourceModule(HINSTANCE module) {
  AcquireSRWLockExclusive(&chainLock);
  try {
    Chain().push_back(module);
  } catch (...) {
    // An SRW lock has no destructor to release it, so without this a failed push_back would leave
    // the chain locked for good.
    ReleaseSRWLockExclusive(&chainLock);
    throw;
  }
  ReleaseSRWLockExclusive(&chainLock);
}

void RemoveResourceModule(HINSTANCE module) {
  AcquireSRWLockExclusive(&chainLock);
  std::vector<HINSTANCE>& chain = Chain();
  for (auto it = chain.begin(); it != chain.end(); ++it)
    if (*it == module) {
      // Takes out one occurrence, so a module added twice needs two removals; the loop must end
      // here because erase invalidates the iterator.
      chain.erase(it);
      break;
    }
  ReleaseSRWLockExclusive(&chainLock);
}

// Searches the resources of the state in force, then its instance, then the chain in the order
// added; the first module that has the resource wins, and null means none has it.
HINSTANCE FindResourceHandle(LPCSTR name, LPCSTR type) {
  const ModuleState& state = CurrentModuleState();
  for (HINSTANCE candidate : {state.resources, state.instance})
    if (candidate != nullptr && FindResourceA(candidate, name, type) != nullptr) return candidate;
  HINSTANCE found = nullptr;
  AcquireSRWLockShared(&chainLock);
  for (HINSTANCE candidate : Chain())
    if (FindResourceA(candidate, name, type) != nullptr) {
      found = candidate;
      break;
    }
  ReleaseSRWLockShared(&chainLock);
  return found;
}

void FreeThreadData() {
  AcquireSRWLockExclusive(&threadLock);
  ThreadData* data = slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadData*>(TlsGetValue(slot));
  if (data != nullptr) {
    TlsSetValue(slot, nullptr);
    Unlink(data);
  }
  // Copied under the lock so that the trace below can run after its release; from there on, data
  // is only compared with null, as its record is gone.
  const size_t left = threadCount;
  ReleaseSRWLockExclusive(&threadLock);
  if (data != nullptr)
    TraceModule("thread %lu: framework data freed, %u threads hold some", GetCurrentThreadId(),
                unsigned(left));
}

// Unlink moves the list head on, so the loop ends once the list is empty. Resetting the slot lets
// a later ThisThread allocate a new one.
void FreeAllThreadData() {
  AcquireSRWLockExclusive(&threadLock);
  while (threads != nullptr) Unlink(threads);
  if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
  slot = TLS_OUT_OF_INDEXES;
  ReleaseSRWLockExclusive(&threadLock);
}

size_t ThreadDataCount() {
  AcquireSRWLockShared(&threadLock);
  const size_t count = threadCount;
  ReleaseSRWLockShared(&threadLock);
  return count;
}

void EnableModuleTrace(bool enabled) { traceEnabled = enabled; }

bool ModuleTraceEnabled() { return traceEnabled; }

void TraceModule(const char* format, ...) {
  if (!traceEnabled) return;
  char line[256] = "Kestor_Netrova: ";
  // Leaves out the terminator, so the message starts right after the 16 characters of the prefix;
  // 240 bytes remain, and longer text is cut at 239 characters.
  const size_t prefix = sizeof "Kestor_Netrova: " - 1;
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line + prefix, sizeof line - prefix, format, arguments);
  va_end(arguments);
  OutputDebugStringA(line);
}

} // namespace netrova::ui
