// Faults around a timed discovery, in a sandbox LAN with one tracker at
// 192.168.0.168 (serial 70001): the tracker port held by another socket, and
// the host's network interface removed while a run collects.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "link/datagram.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/sockets.h"
#include "tests/reliability/detect_runner.h"
#include "tests/support/sandbox.h"

namespace {

using netrova::test::ClearRecordedCalls;
using netrova::test::MessageCapture;
using netrova::test::RecordedCalls;
using netrova::test::RecordResult;
using netrova::test::StartDiscovery;
using netrova::test::WaitForCalls;

const std::vector<std::string> kNoMessages;
const std::vector<std::string> kUnknownError = {"Qev: Unknown error."};

class Fault : public ::testing::Test {
 protected:
  void SetUp() override {
    netrova::test::RequireSandbox();
    ClearRecordedCalls();
  }
};

// One run that should find the tracker, with no message on the way.
void ExpectTheTrackerFound() {
  MessageCapture capture;
  int user = 0;
  ASSERT_TRUE(StartDiscovery(0.8, RecordResult, &user));
  ASSERT_TRUE(WaitForCalls(1, 15000)) << "no report";
  EXPECT_EQ(capture.Messages(), kNoMessages);
  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].user, &user);
  ASSERT_EQ(calls[0].result.count, 1);
  EXPECT_STREQ(calls[0].result.addresses[0], "192.168.0.168");
  EXPECT_EQ(calls[0].result.serials[0], 70001u);
  ClearRecordedCalls();
}

// Another socket holds port 40975: the bind fails with "address in use",
// which the engine's table shows as "Unknown error.", and the run still ends
// with one report of nothing. Once the port is free, runs find the tracker.
TEST_F(Fault, TakenPortShowsTheBindErrorAndTheRunReportsNothing) {
  int major = 0, minor = 0;
  ASSERT_TRUE(netrova::platform::StartSockets(&major, &minor));
  netrova::platform::Socket holder = netrova::platform::Socket::Open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_TRUE(holder.Valid());
  ASSERT_TRUE(holder.Bind(0, netrova::kTrackerPort));
  {
    MessageCapture capture;
    int user = 0;
    ASSERT_TRUE(StartDiscovery(0.8, RecordResult, &user));
    ASSERT_TRUE(WaitForCalls(1, 15000)) << "no report";
    EXPECT_EQ(capture.Messages(), kUnknownError);
    const auto calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].user, &user);
    EXPECT_EQ(calls[0].result.count, 0);
    EXPECT_EQ(calls[0].result.addresses[0][0], '\0');
    ClearRecordedCalls();
  }
  holder.Close();
  netrova::platform::StopSockets();
  ExpectTheTrackerFound();
}

// Asks remove_link.sh to delete the host's eth0 and waits until it has.
bool RemoveTheLink() {
  { std::ofstream(netrova::test::LanFile("remove-link")) << "now\n"; }
  const std::string done = netrova::test::LanFile("link-removed");
  for (int i = 0; i < 200; ++i) {
    if (std::ifstream(done)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Waits (bounded) until the tracker's simulator has logged answers to
// `count` requests since the LAN began.
bool TrackerAnswered(size_t count) {
  return netrova::test::AwaitTrackerLines("192.168.0.168", "answered ", count);
}

// LAN as above, run through remove_link.sh. The interface goes while the run
// collects: the run still reports what it heard before. A run without any
// network then fails to send (the engine's message) and reports nothing.
TEST_F(Fault, InterfaceRemovedWhileCollectingStillReports) {
  ExpectTheTrackerFound(); // the LAN works before
  {
    MessageCapture capture;
    int user = 0;
    ASSERT_TRUE(StartDiscovery(3.0, RecordResult, &user));
    ASSERT_TRUE(TrackerAnswered(2)) << "the tracker never answered this run's request";
    ASSERT_TRUE(RemoveTheLink()) << "remove_link.sh did not remove eth0";
    ASSERT_TRUE(WaitForCalls(1, 20000)) << "no report";
    EXPECT_EQ(capture.Messages(), kNoMessages);
    const auto calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].user, &user);
    ASSERT_EQ(calls[0].result.count, 1);
    EXPECT_STREQ(calls[0].result.addresses[0], "192.168.0.168");
    ClearRecordedCalls();
  }
  MessageCapture capture;
  ASSERT_TRUE(StartDiscovery(0.5, RecordResult, nullptr));
  ASSERT_TRUE(WaitForCalls(1, 15000)) << "no report";
  EXPECT_EQ(capture.Messages(), kUnknownError); // no route for the broadcast
  const auto calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].result.count, 0);
}

// LAN as above, run through remove_link.sh. A run under way reports at its
// deadline while a later call's message (its request could not be sent) is
// still open: the message is shown outside every lock of the runs.
TEST_F(Fault, ARunReportsOnTimeWhileALaterCallsMessageIsOpen) {
  int first = 0, second = 0;
  const uint64_t start = netrova::platform::MonotonicMicros();
  ASSERT_TRUE(StartDiscovery(2.0, RecordResult, &first));
  ASSERT_TRUE(RemoveTheLink()) << "remove_link.sh did not remove eth0";
  netrova::platform::Event shown, release;
  std::vector<std::string> messages;
  std::thread later([&] {
    MessageCapture capture(false); // under Wine the box stays open until released
    std::thread dismiss([&] {
      netrova::platform::Event* go = &release;
      netrova::platform::WaitAny(&go, 1, 60000);
      capture.DismissAll();
    });
    shown.Set();
    StartDiscovery(5.0, RecordResult, &second); // returns once its box is dismissed
    messages = capture.Messages();
    release.Set();
    dismiss.join();
  });
  netrova::platform::Event* ready = &shown;
  netrova::platform::WaitAny(&ready, 1, 10000);
  ASSERT_TRUE(WaitForCalls(1, 15000)) << "the first run never reported";
  const auto calls = RecordedCalls();
  ASSERT_GE(calls.size(), 1u);
  EXPECT_EQ(calls[0].user, &first);
  const int64_t late = int64_t(calls[0].atMicros) - int64_t(start + 2000000);
  std::printf("the first run reported %.1f ms after its deadline\n", late / 1000.0);
  EXPECT_GE(late, 0);
  EXPECT_LT(late, 1000000) << "the report waited for the later call's message";
  release.Set();
  later.join();
  EXPECT_EQ(messages, kUnknownError);
}

} // namespace
