// The calls of one process share the tracker port, in a sandbox LAN with 30
// trackers, serials 80000 to 80029 at 192.168.0.100 to .129: a call from
// inside a callback of another, a call of a second thread while one holds
// the port, the auto-detection beside a call of the configuration core, and
// a trace hook that takes its time, a child forked during a traced call. The
// core is linked in.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/discovery.h"
#include "config/session.h"
#include "config/set_address.h"
#include "config/trace.h"
#include "detect/auto_detect.h"
#include "link/sock_server.h"
#include "platform/event.h"

namespace {

using netrova::config::Cancel;
using netrova::config::DiscoverEnd;
using netrova::config::DiscoverReport;
using netrova::config::DiscoverRequest;
using netrova::config::FoundTracker;

constexpr size_t kTrackers = 30;

// A discovery and what it found.
struct Found {
  DiscoverReport report;
  std::set<uint32_t> serials;
};

Found Discover(double seconds, const std::function<void(const FoundTracker&)>& also = nullptr) {
  Found found;
  DiscoverRequest request;
  request.seconds = seconds;
  found.report = netrova::config::Discover(request, Cancel{}, [&](const FoundTracker& tracker) {
    found.serials.insert(tracker.serial);
    if (also) also(tracker);
  });
  return found;
}

void ExpectEveryTracker(const Found& found, const std::string& what) {
  EXPECT_EQ(found.report.end, DiscoverEnd::Done) << what;
  EXPECT_EQ(found.serials.size(), kTrackers) << what;
}

// A call of the core from inside a callback of another runs on the shared
// port at once and hears every tracker; the outer call is not disturbed.
TEST(SharedPort, ACallFromInsideACallbackRunsAtOnce) {
  const struct {
    const char* name;
    // Makes the outer call with `inside` run from its callback; true when
    // the outer call ended as it should.
    std::function<bool(const std::function<void()>& inside)> outer;
  } cases[] = {
      {"discovery callback",
       [](const std::function<void()>& inside) {
         bool once = false;
         const Found outer = Discover(1.0, [&](const FoundTracker&) {
           if (!once) inside();
           once = true;
         });
         return outer.report.end == DiscoverEnd::Done && outer.serials.size() == kTrackers;
       }},
      {"progress callback of a set",
       [](const std::function<void()>& inside) {
         // To the address it has, unchecked: the setting goes again. What
         // matters here is that the call had the port beside its nested one.
         netrova::config::SetRequest request;
         request.serial = 80000;
         request.setting = {uint32_t(0xC0A80064), uint32_t(0xFFFFFF00), uint32_t(0xC0A80001)}; // .100
         request.noCheck = true;
         bool once = false;
         request.progress = [&](netrova::config::Stage) {
           if (!once) inside();
           once = true;
         };
         const netrova::config::SetOutcome outcome = netrova::config::SetAddress(request);
         return outcome.result != netrova::config::SetResult::NetworkError &&
                outcome.why != netrova::config::Why::PortTaken;
       }},
  };
  for (const auto& c : cases) {
    Found nested;
    bool ran = false;
    EXPECT_TRUE(c.outer([&] {
      nested = Discover(0.5);
      ran = true;
    })) << c.name;
    ASSERT_TRUE(ran) << c.name;
    ExpectEveryTracker(nested, std::string("nested in the ") + c.name);
  }
}

// Whether this process can bind the tracker port itself: nothing holds it.
bool PortIsFree() {
  netrova::platform::Event reply;
  CSockServer engine(&reply);
  const bool bound = static_cast<bool>(engine.Start());
  engine.StopReceiver();
  engine.Close();
  return bound;
}

// While one thread's discovery holds the port, a second thread's runs beside
// it and ends first; the port is given back once both have ended.
TEST(SharedPort, ASecondThreadsCallRunsWhileOneHoldsThePort) {
  std::promise<void> holding;
  std::atomic<bool> longEnded{false};
  Found longer;
  std::thread first([&] {
    bool once = false;
    longer = Discover(3.0, [&](const FoundTracker&) {
      if (!once) holding.set_value();
      once = true;
    });
    longEnded = true;
  });
  holding.get_future().wait();
  const Found shorter = Discover(0.5);
  const bool endedFirst = !longEnded;
  first.join();
  ExpectEveryTracker(shorter, "the second thread's");
  EXPECT_TRUE(endedFirst) << "the second call waited for the first";
  ExpectEveryTracker(longer, "the first thread's");
  EXPECT_TRUE(PortIsFree()) << "the port is still held after the last call";
}

// What an auto-detection run handed its callback.
struct Detected {
  std::promise<int> count;
};

void Listed(const NetrovaDetectResult* result, void* user) {
  static_cast<Detected*>(user)->count.set_value(result->count);
}

// The auto-detection and the core share the port, whichever came first.
TEST(SharedPort, AutoDetectionRunsBesideACallOfTheCore) {
  // A run of 1.5 s that has started.
  const auto startDetection = [](Detected* detected) {
    const netrova::LinkResult started = CAutoDetect::Instance().StartDetection(1500, Listed, detected);
    EXPECT_TRUE(started) << "the auto-detection did not get the port";
  };
  {
    Detected detected;
    startDetection(&detected);
    ExpectEveryTracker(Discover(0.5), "a discovery during a detection run");
    EXPECT_EQ(detected.count.get_future().get(), int(kTrackers));
  }
  {
    Detected detected;
    std::promise<void> holding;
    std::thread core([&] {
      bool once = false;
      ExpectEveryTracker(Discover(2.0,
                                  [&](const FoundTracker&) {
                                    if (!once) holding.set_value();
                                    once = true;
                                  }),
                         "a discovery with a detection run started during it");
    });
    holding.get_future().wait();
    startDetection(&detected);
    EXPECT_EQ(detected.count.get_future().get(), int(kTrackers));
    core.join();
  }
}

// A front that paces itself (a dialog's timer) steps a tracker session
// without blocking: Take hands the answers that wait one at a time and
// returns at once when none does, while a blocking call of the core holds
// the port beside it.
TEST(SharedPort, ASessionStepsWithoutWaitingBesideACallOfTheCore) {
  netrova::config::TrackerSession session;
  netrova::config::Sighting seen;
  EXPECT_FALSE(session.Take(&seen)) << "taken from a session not open";
  ASSERT_TRUE(session.Open(3000, Cancel{}).failure);
  EXPECT_FALSE(session.Take(&seen)) << "an answer before any request";
  std::thread beside([] { ExpectEveryTracker(Discover(1.0), "the call beside the session"); });
  ASSERT_TRUE(session.Engine().SendDiscovery());
  std::set<uint32_t> serials;
  netrova::platform::Event* replies[] = {&session.Replies()};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (serials.size() < kTrackers && std::chrono::steady_clock::now() < until) {
    netrova::platform::WaitAny(replies, 1, 100);
    while (session.Take(&seen)) {
      EXPECT_EQ(seen.address, 0xC0A80064u + (seen.serial - 80000)) << seen.serial;
      serials.insert(seen.serial);
    }
  }
  beside.join();
  EXPECT_EQ(serials.size(), kTrackers);
}

// A trace hook that takes 20 ms a datagram, against 30 replies in a 0.5 s
// round: every reply still counts, and the hook sees each one.
TEST(SharedPort, ASlowTraceHookLosesNoReply) {
  std::mutex lock;
  std::set<uint32_t> replied;
  ASSERT_TRUE(netrova::config::SetProcessTracer([&](const netrova::TracedDatagram& datagram) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the slow host
    std::lock_guard<std::mutex> guard(lock);
    if (datagram.kind == netrova::TraceKind::Reply) replied.insert(datagram.peer);
  }));
  const Found found = Discover(0.5);
  ASSERT_TRUE(netrova::config::SetProcessTracer(nullptr));
  ExpectEveryTracker(found, "a discovery with a slow trace hook");
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(replied.size(), found.serials.size());
}

#ifndef _WIN32
// A child forked while a trace is set, and while the parent's discovery holds
// the port, has neither the parent's tracer thread nor its port: it ends the
// trace at once and discovers on its own once the parent's call is over.
TEST(SharedPort, AChildForkedWhileTracingHasThePortAndTheTraceToItself) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot follow a forked child's threads";
#endif
  ASSERT_TRUE(netrova::config::SetProcessTracer([](const netrova::TracedDatagram&) {}));
  int parentDone[2];
  ASSERT_EQ(pipe(parentDone), 0);
  pid_t child = -1;
  bool once = false;
  const Found parent = Discover(1.0, [&](const FoundTracker&) {
    if (once) return;
    once = true;
    child = fork();
    if (child != 0) return;
    alarm(20); // a child that hangs ends, and fails the test
    close(parentDone[1]);
    const bool cleared = netrova::config::SetProcessTracer(nullptr);
    char byte;
    if (read(parentDone[0], &byte, 1) != 1) _exit(4);
    _exit(cleared && Discover(0.5).serials.size() == kTrackers ? 0 : 1);
  });
  ASSERT_TRUE(netrova::config::SetProcessTracer(nullptr));
  ASSERT_GT(child, 0);
  close(parentDone[0]);
  ASSERT_EQ(write(parentDone[1], "d", 1), 1);
  close(parentDone[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child did not end by itself";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not find every tracker";
  ExpectEveryTracker(parent, "the parent's");
}
#endif

} // namespace
