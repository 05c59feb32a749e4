// Faults around a timed discovery, in a sandbox LAN with one tracker at
// 192.168.0.168 (serial 70001): the tracker port held by another socket, and
// the host's network interface removed while a run collects.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/datagram.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/sockets.h"
#include "tests/reliability/detect_runner.h"
#include "tests/support/sandbox.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using netrova::test::ClearRecordedCalls;
using netrova::test::DetectCall;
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

// The requests the tracker at 192.168.0.168 has answered so far.
size_t AnsweredRequests() {
  size_t seen = 0;
  for (const std::string& line : netrova::test::ReadLines(netrova::test::TrackerLogFor("192.168.0.168")))
    if (line.rfind("answered ", 0) == 0) ++seen;
  return seen;
}

// LAN: one tracker. The port is held while one call starts, and given back
// while that call's run still collects: the call says its failure, sends no
// request, and reports nothing after its delay; later calls do not join its
// run but start their own, which find the tracker, without a message.
TEST_F(Fault, TakenPortSpoilsNoLaterCall) {
  int major = 0, minor = 0;
  ASSERT_TRUE(netrova::platform::StartSockets(&major, &minor));
  netrova::platform::Socket holder = netrova::platform::Socket::Open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_TRUE(holder.Valid());
  ASSERT_TRUE(holder.Bind(0, netrova::kTrackerPort));
  const size_t answeredBefore = AnsweredRequests();
  int failed = 0, later = 0, last = 0;
  {
    MessageCapture capture;
    ASSERT_TRUE(StartDiscovery(4.0, RecordResult, &failed));
    EXPECT_EQ(capture.Messages(), kUnknownError);
  }
  holder.Close();
  netrova::platform::StopSockets();
  {
    MessageCapture capture;
    ASSERT_TRUE(StartDiscovery(0.8, RecordResult, &later));
    ASSERT_TRUE(StartDiscovery(1.2, RecordResult, &last));
    ASSERT_TRUE(WaitForCalls(3, 20000)) << "a run never reported";
    EXPECT_EQ(capture.Messages(), kNoMessages);
  }
  for (const auto& call : RecordedCalls()) {
    SCOPED_TRACE(call.user == &failed  ? "the failed call"
                 : call.user == &later ? "the later call"
                                       : "the last call");
    EXPECT_EQ(call.result.count, call.user == &failed ? 0 : 1);
  }
  // The later two calls sent a request each; the failed one sent none.
  ASSERT_TRUE(netrova::test::AwaitTrackerLines("192.168.0.168", "answered ", answeredBefore + 2));
  EXPECT_EQ(AnsweredRequests(), answeredBefore + 2) << "a run whose bind failed broadcast its request";
}

#ifndef _WIN32
// LAN: one tracker. With no descriptor left the call says so, in the
// table's words, instead of "Unknown error."; and works again once there are.
TEST_F(Fault, NoDescriptorsLeftIsSaidSo) {
  ExpectTheTrackerFound(); // the library is loaded, with the descriptors it keeps
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<std::string> messages;
  {
    MessageCapture capture;
    std::vector<int> fillers;
    rlimit low = saved;
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    for (int fd; (fd = dup(0)) >= 0;) fillers.push_back(fd);
    const bool started = StartDiscovery(0.3, RecordResult, nullptr);
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WaitForCalls(1, 15000)) << "no report";
    messages = capture.Messages();
  }
  EXPECT_EQ(messages, std::vector<std::string>{"Qev: No more socket descriptors are available."});
  EXPECT_EQ(RecordedCalls()[0].result.count, 0);
  ClearRecordedCalls();
  ExpectTheTrackerFound();
}
#endif

// Asks remove_link.sh for one change of the host's network (a verb of its
// header) and waits until it is made.
bool ChangeTheLan(const std::string& verb) {
  const std::string done = netrova::test::LanFile("lan-changed");
  std::remove(done.c_str());
  const std::string request = netrova::test::LanFile("lan-change");
  { std::ofstream(request + ".new") << verb << "\n"; }
  std::rename((request + ".new").c_str(), request.c_str());
  for (int i = 0; i < 400; ++i) {
    const auto lines = netrova::test::ReadLines(done);
    if (!lines.empty() && lines[0] == verb) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

std::set<std::string> Listed(const NetrovaDetectResult& result) {
  std::set<std::string> out;
  for (int i = 0; i < result.count; ++i) out.insert(result.addresses[i]);
  return out;
}

// The report of the call made with `user`.
bool ReportOf(void* user, DetectCall* out) {
  for (const DetectCall& call : RecordedCalls())
    if (call.user == user) {
      *out = call;
      return true;
    }
  return false;
}

// LAN: the host on 192.168.0.20/24 (eth0) and 10.1.0.20/24 (eth1), a tracker
// on each (192.168.0.168, 10.1.0.168), run through remove_link.sh. Each call
// sends out of the interfaces of its moment, also while an earlier run
// collects: an address given to eth1 meanwhile carries the later request,
// and an interface deleted meanwhile is no failure while eth0 carries it.
TEST_F(Fault, EachCallSendsOutOfTheInterfacesOfItsMoment) {
  DetectCall call;
  {
    // An address given to eth1 while a run collects carries the next call's request.
    ASSERT_TRUE(ChangeTheLan("drop-eth1-address"));
    MessageCapture capture;
    int collecting = 0, later = 0;
    ASSERT_TRUE(StartDiscovery(3.0, RecordResult, &collecting));
    ASSERT_TRUE(ChangeTheLan("add-eth1-address"));
    ASSERT_TRUE(StartDiscovery(1.0, RecordResult, &later));
    ASSERT_TRUE(WaitForCalls(2, 20000)) << "a run never reported";
    EXPECT_EQ(capture.Messages(), kNoMessages);
    ASSERT_TRUE(ReportOf(&later, &call));
    EXPECT_EQ(Listed(call.result), (std::set<std::string>{"192.168.0.168", "10.1.0.168"}))
        << "the address added to eth1 did not carry the later request";
    ClearRecordedCalls();
  }
  {
    // eth1 deleted while a run that sent through it collects: the next call
    // sends out of eth0 alone, which is no failure.
    MessageCapture capture;
    int collecting = 0, later = 0;
    ASSERT_TRUE(StartDiscovery(3.0, RecordResult, &collecting));
    ASSERT_TRUE(ChangeTheLan("delete-eth1"));
    ASSERT_TRUE(StartDiscovery(1.0, RecordResult, &later));
    ASSERT_TRUE(WaitForCalls(2, 20000)) << "a run never reported";
    EXPECT_EQ(capture.Messages(), kNoMessages);
    ASSERT_TRUE(ReportOf(&later, &call));
    EXPECT_EQ(Listed(call.result), std::set<std::string>{"192.168.0.168"});
  }
}

// LAN: one tracker at 192.168.0.168, run through remove_link.sh. Runs that
// overlap share the tracker port and pool what it hears: a tracker that came
// after the first call's request, and answered only the second call's, is in
// the first call's list too (as netrova.h says).
TEST_F(Fault, OverlappingRunsPoolTheirReplies) {
  int first = 0, second = 0;
  ASSERT_TRUE(StartDiscovery(4.0, RecordResult, &first));
  ASSERT_TRUE(ChangeTheLan("add-tracker-170"));
  ASSERT_TRUE(StartDiscovery(0.8, RecordResult, &second));
  ASSERT_TRUE(WaitForCalls(2, 20000)) << "a run never reported";
  DetectCall call;
  ASSERT_TRUE(ReportOf(&first, &call));
  EXPECT_EQ(Listed(call.result), (std::set<std::string>{"192.168.0.168", "192.168.0.170"}));
  ASSERT_TRUE(ReportOf(&second, &call));
  EXPECT_EQ(Listed(call.result), (std::set<std::string>{"192.168.0.168", "192.168.0.170"}));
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
