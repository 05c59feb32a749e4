// The live feed's order: a page that subscribes while a source publishes
// gets the source's state, then every later change once, none missed.
#include "tools/netrova/serve/event_hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using netrova::serve::EventHub;

// "event: n\ndata: 17\n\n" -> 17.
int Value(const std::string& frame) { return std::stoi(frame.substr(frame.find("data: ") + 6)); }

TEST(EventHub, ASubscriberMissesNoChangeAndSeesNoneTwice) {
  EventHub hub;
  int state = 0; // guarded by the hub's lock
  hub.AddGreeter([&](const EventHub::Sink& sink) {
    sink(EventHub::Frame("state", std::to_string(state)));
    // A greeting takes its time (a whole table): the source must not publish meanwhile.
    for (int i = 0; i < 200; ++i) std::this_thread::yield();
  });
  std::atomic<bool> stop{false};
  std::thread source([&] {
    while (!stop)
      hub.Change([&](const auto& publish) {
        ++state;
        publish("change", std::to_string(state));
      });
  });
  // The source stops and is joined however the pages end.
  struct Joined {
    std::atomic<bool>& stop;
    std::thread& source;
    ~Joined() {
      stop = true;
      source.join();
    }
  } joined{stop, source};
  for (int page = 0; page < 50; ++page) {
    std::vector<int> seen; // touched only by the sink, under the hub's lock
    const int id = hub.Subscribe([&](const std::string& frame) { seen.push_back(Value(frame)); });
    // Let some changes come: a loaded machine may not run the source for a
    // while, so the wait is bounded by time, not by a count of yields.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      bool enough = false;
      hub.Change([&](const auto&) { enough = seen.size() > 20; });
      if (enough || std::chrono::steady_clock::now() > until) break;
      std::this_thread::yield();
    }
    hub.Unsubscribe(id);
    ASSERT_GT(seen.size(), 1u);
    for (size_t i = 1; i < seen.size(); ++i)
      ASSERT_EQ(seen[i], seen[0] + int(i)) << "page " << page << " at " << i;
  }
}

TEST(EventHub, AFrameKeepsItsDataOnOneLine) {
  // A line break in the data would end the event early, or start a field of its own.
  EXPECT_EQ(EventHub::Frame("change", "a\nevent: x\r\ndata: y"),
            "event: change\ndata: a event: x  data: y\n\n");
}

} // namespace
