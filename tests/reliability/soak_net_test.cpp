// Many timed discoveries in one process: every run reports once, and the
// process's threads and handles come back to where they started.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include "tests/reliability/detect_runner.h"
#include "tests/support/sandbox.h"

namespace {

constexpr int kRuns = 200;

#ifdef _WIN32
int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}
// -1 where the system does not count (Wine answers 0 for every process).
int HandleCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count == 0 ? -1 : int(count);
}
void Pause() { Sleep(20); }
#else
int CountEntries(const char* folder) {
  int count = 0;
  if (DIR* dir = opendir(folder)) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}
int ThreadCount() { return CountEntries("/proc/self/task"); }
int HandleCount() { return CountEntries("/proc/self/fd"); }
void Pause() { usleep(20000); }
#endif

// A run's worker ends just after its report; let the system's lists catch up.
bool Settles(int threads, int handles) {
  for (int i = 0; i < 250; ++i) {
    if (ThreadCount() <= threads && HandleCount() <= handles) return true;
    Pause();
  }
  return false;
}

TEST(Soak, TwoHundredRunsLeaveNoThreadOrHandleBehind) {
  netrova::test::RequireSandbox();
  netrova::test::MessageCapture boxes;
  // One run first: what stays for the life of the process (the sockets
  // library, the timer service) is in place before counting.
  std::thread([] {}).join();
  netrova::test::ClearRecordedCalls();
  ASSERT_TRUE(netrova::test::StartDiscovery(0.02, netrova::test::RecordResult, nullptr));
  ASSERT_TRUE(netrova::test::WaitForCalls(1, 10000));
  ASSERT_TRUE(Settles(ThreadCount(), HandleCount()));
  const int threadsBefore = ThreadCount();
  const int handlesBefore = HandleCount();

  for (int run = 0; run < kRuns; ++run) {
    netrova::test::ClearRecordedCalls();
    ASSERT_TRUE(netrova::test::StartDiscovery(0.02, netrova::test::RecordResult, &run));
    ASSERT_TRUE(netrova::test::WaitForCalls(1, 10000)) << "run " << run << " never reported";
    const auto calls = netrova::test::RecordedCalls();
    ASSERT_EQ(calls.size(), 1u) << "run " << run;
    EXPECT_EQ(calls[0].user, &run);
    EXPECT_EQ(calls[0].result.count, 1) << "run " << run;
  }
  const bool settled = Settles(threadsBefore, handlesBefore);
  if (handlesBefore < 0)
    std::printf("soak: %d runs; threads %d -> %d, handles not counted by this system\n", kRuns, threadsBefore,
                ThreadCount());
  else
    std::printf("soak: %d runs; threads %d -> %d, handles %d -> %d\n", kRuns, threadsBefore, ThreadCount(),
                handlesBefore, HandleCount());
  EXPECT_TRUE(settled);
  EXPECT_TRUE(boxes.Messages().empty()) << boxes.Messages().front();
}

} // namespace
