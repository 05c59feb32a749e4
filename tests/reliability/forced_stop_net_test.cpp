// A receive thread that does not end in time is ended by force, and what it
// leaves behind does not hinder the next engine.
#include <gtest/gtest.h>

#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#endif

#include "link/sock_server.h"
#include "platform/event.h"
#include "tests/support/sandbox.h"

namespace {

int ThreadCount() {
#ifdef _WIN32
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
#else
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* e = readdir(tasks))
      if (e->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
#endif
}

// LAN: one tracker, 192.168.0.168, serial 70001.
TEST(ForcedStop, AStuckReceiverIsEndedByForceAndTheNextEngineWorks) {
  netrova::test::RequireSandbox();
  std::thread([] {}).join(); // runtimes that start a helper with the first thread do so now
  const int threadsBefore = ThreadCount();
  {
    netrova::platform::Event reply;
    CSockServer stuck(&reply);
    ASSERT_TRUE(stuck.Start());
    stuck.StallReceiverForTesting();
    stuck.StopReceiver();
    EXPECT_TRUE(stuck.ReceiverWasForced());
    stuck.Close();
  }
  EXPECT_EQ(ThreadCount(), threadsBefore) << "the forced thread is gone";

  netrova::platform::Event reply;
  CSockServer engine(&reply);
  ASSERT_TRUE(engine.Start()) << "the port is free again";
  ASSERT_TRUE(engine.SendDiscovery());
  netrova::platform::Event* events[] = {&reply};
  ASSERT_EQ(netrova::platform::WaitAny(events, 1, 5000), 0) << "no reply";
  uint32_t serial = 0, status = 0;
  char address[16] = {};
  ASSERT_TRUE(engine.GetTrackerInfo(&serial, address, &status));
  EXPECT_EQ(serial, 70001u);
  EXPECT_STREQ(address, "192.168.0.168");
  engine.StopReceiver();
  EXPECT_FALSE(engine.ReceiverWasForced()) << "a healthy receiver ends when asked";
  engine.Close();
}

} // namespace
