#include "platform/process_exit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace netrova::platform {

namespace {
// Namespace scope, constant-initialised: no guard object of the runtime.
std::atomic<bool> watching{false};
std::atomic<bool> exiting{false};

void MarkExiting() { exiting.store(true); }

#if defined(_WIN32) && defined(__x86_64__)
// Set by the handler in the runtime's process table; null until registered.
std::atomic<const volatile unsigned char*> runtimeFlag{nullptr};

// The handler that goes into a C runtime's process table must stay callable
// after this module is unloaded (a host may free the library long before it
// exits, and no table lets an entry go). So it is not code of this module but
// ten bytes of memory that is never freed: they set the flag byte beside them
// and return 0, which fits both `void (*)(void)` and `int (*)(void)`.
void* MakeLastingFlagSetter(const volatile unsigned char** flag) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  auto* base =
      static_cast<unsigned char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (base == nullptr) return nullptr;
  unsigned char* code = base;
  unsigned char* data = base + page; // stays writable
  const int32_t toFlag = int32_t(data - (code + 7));
  const unsigned char body[] = {
      0xC6, 0x05, 0, 0, 0, 0, 0x01, // mov byte ptr [rip + toFlag], 1
      0x31, 0xC0,                   // xor eax, eax
      0xC3,                         // ret
  };
  std::memcpy(code, body, sizeof body);
  std::memcpy(code + 2, &toFlag, sizeof toFlag);
  DWORD previous = 0;
  if (!VirtualProtect(code, page, PAGE_EXECUTE_READ, &previous)) {
    VirtualFree(base, 0, MEM_RELEASE); // a host that forbids code made at run time
    return nullptr;
  }
  FlushInstructionCache(GetCurrentProcess(), code, sizeof body);
  *flag = data;
  return code;
}

// msvcrt.dll's _onexit and the universal runtime's _crt_atexit both add to
// the table that the runtime's exit() runs first, before it ends the process.
void WatchRuntimeExits() {
  const volatile unsigned char* flag = nullptr;
  void* setter = MakeLastingFlagSetter(&flag);
  if (setter == nullptr) return;
  runtimeFlag.store(flag);
  using OnExit = void*(__cdecl*)(void*);
  using CrtAtExit = int(__cdecl*)(void*);
  if (HMODULE msvcrt = GetModuleHandleW(L"msvcrt.dll"))
    if (auto onExit = reinterpret_cast<OnExit>(reinterpret_cast<void*>(GetProcAddress(msvcrt, "_onexit"))))
      onExit(setter);
  if (HMODULE ucrt = GetModuleHandleW(L"ucrtbase.dll"))
    if (auto atExit =
            reinterpret_cast<CrtAtExit>(reinterpret_cast<void*>(GetProcAddress(ucrt, "_crt_atexit"))))
      atExit(setter);
}
#endif
} // namespace

void WatchProcessExit() {
  bool expected = false;
  if (!watching.compare_exchange_strong(expected, true)) return;
#if defined(_WIN32) && defined(__x86_64__)
  WatchRuntimeExits();
#endif
  // This module's own C runtime: the process's table on Linux (and in a
  // program that links the code); on Windows the module's, run at its detach.
  std::atexit(MarkExiting);
}

bool ProcessExiting() {
  if (exiting.load()) return true;
#if defined(_WIN32) && defined(__x86_64__)
  if (const volatile unsigned char* flag = runtimeFlag.load()) return *flag != 0;
#endif
  return false;
}

void MarkProcessExiting() { MarkExiting(); }

} // namespace netrova::platform
