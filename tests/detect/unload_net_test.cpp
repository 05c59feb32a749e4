// A host that unloads the library while a run collects: the run still ends
// cleanly, its threads go, and nothing runs in unloaded code. A host that
// loads the library for each discovery and unloads it after: nothing stays.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "netrova.h"
#include "platform/event.h"
#include "tests/support/process_counts.h"
#include "tests/support/sandbox.h"

namespace {

using AutoDetectConnect = bool (*)(double, NetrovaDetectCallback, void*, bool);

netrova::platform::Event reported;
int reportedCount = -1;

void OnResult(const NetrovaDetectResult* result, void*) {
  reportedCount = result->count;
  reported.Set();
}

#ifdef _WIN32
const char kLibrary[] = "Kestor_Netrova.dll";
void* Load() { return LoadLibraryA(kLibrary); }
void* Find(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void Unload(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
bool StillLoaded() { return GetModuleHandleA(kLibrary) != nullptr; }
void Pause() { Sleep(20); }
// The system libraries the library imports, loaded for good, so that a cycle
// counts only what the library itself holds.
void KeepImportsLoaded() {
  for (const char* import : {"ws2_32.dll", "winmm.dll", "user32.dll", "gdi32.dll", "comctl32.dll",
                             "advapi32.dll", "iphlpapi.dll", "version.dll"})
    LoadLibraryA(import);
}
#else
const char kLibrary[] = "libkestor_netrova.so";
// The library sits beside the test program.
void* Load() {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return nullptr;
  std::string path = self;
  path = path.substr(0, path.rfind('/') + 1) + kLibrary;
  return dlopen(path.c_str(), RTLD_NOW);
}
void* Find(void* library, const char* name) { return dlsym(library, name); }
void Unload(void* library) { dlclose(library); }
// Kept mapped on purpose (-z nodelete): the code a run's threads may still be
// ending in must stay.
bool StillLoaded() {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return false;
  std::string path = self;
  path = path.substr(0, path.rfind('/') + 1) + kLibrary;
  void* mapped = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (mapped != nullptr) dlclose(mapped);
  return mapped != nullptr;
}
void Pause() { usleep(20000); }
void KeepImportsLoaded() {}
#endif

// Observes the process settling: bounded, since a thread that ended a moment
// ago may not have left the system's lists yet.
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 250; ++i) {
    if (condition()) return true;
    Pause();
  }
  return condition();
}

TEST(Unload, UnloadingWhileARunCollectsStillEndsTheRunCleanly) {
  netrova::test::RequireSandbox();
  // Some runtimes (ThreadSanitizer's) start a helper thread of their own with
  // the first thread a program makes; let that happen before counting.
  std::thread([] {}).join();
  const int threadsBefore = netrova::test::ProcessThreadCount();
  void* library = Load();
  ASSERT_NE(library, nullptr) << kLibrary;
  auto start = reinterpret_cast<AutoDetectConnect>(Find(library, "autoDetectConnect"));
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(start(0.5, OnResult, nullptr, false));
  Unload(library); // while the run collects

  netrova::platform::Event* done = &reported;
  ASSERT_EQ(netrova::platform::WaitAny(&done, 1, 10000), 0) << "the run never reported";
  EXPECT_EQ(reportedCount, 1);
  EXPECT_TRUE(Eventually([&] { return netrova::test::ProcessThreadCount() <= threadsBefore; }))
      << "threads before " << threadsBefore << ", now " << netrova::test::ProcessThreadCount();
#ifdef _WIN32
  // The last thread of the run gave back the library's last reference.
  EXPECT_TRUE(Eventually([] { return !StillLoaded(); })) << "the library stayed loaded after its run";
#else
  EXPECT_TRUE(StillLoaded()) << "the library was unmapped while a thread of its run could still be ending";
#endif
}

// The host's own thread calls in and lives on, as a program's main or UI
// thread does; each cycle waits for the library to be gone (Windows) before
// the next load.
TEST(Unload, LoadingRunningAndUnloadingAgainAndAgainLeavesNoHandle) {
  netrova::test::RequireSandbox();
  KeepImportsLoaded();
  std::thread([] {}).join();
  const int threadsBefore = netrova::test::ProcessThreadCount();
  auto cycle = [] {
    reported.Reset();
    void* library = Load();
    if (library == nullptr) return false;
    auto start = reinterpret_cast<AutoDetectConnect>(Find(library, "autoDetectConnect"));
    const bool ran = start != nullptr && start(0.02, OnResult, nullptr, false);
    netrova::platform::Event* done = &reported;
    const bool heard = ran && netrova::platform::WaitAny(&done, 1, 10000) == 0;
    Unload(library);
#ifdef _WIN32
    return heard && Eventually([] { return !StillLoaded(); });
#else
    return heard;
#endif
  };
  // What the system keeps once (the sockets library, the timer service) is in place first.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(cycle());
  ASSERT_TRUE(Eventually([&] { return netrova::test::ProcessThreadCount() <= threadsBefore; }));
  const int handlesBefore = netrova::test::ListedHandleCount();
  ASSERT_GE(handlesBefore, 0) << "the system lists no handles";
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(cycle()) << "cycle " << i;
  EXPECT_TRUE(Eventually([&] { return netrova::test::ProcessThreadCount() <= threadsBefore; }))
      << "threads " << threadsBefore << " -> " << netrova::test::ProcessThreadCount() << " after 20 cycles";
  EXPECT_TRUE(Eventually([&] { return netrova::test::ListedHandleCount() <= handlesBefore; }))
      << "handles " << handlesBefore << " -> " << netrova::test::ListedHandleCount() << " after 20 cycles";
}

} // namespace
