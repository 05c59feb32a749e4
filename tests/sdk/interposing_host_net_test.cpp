// A C++ host whose own names are those of the library's internals: the
// library exports nothing but its public functions, so the host's
// definitions replace none of the library's. Through the shared library, in
// a sandbox LAN with one tracker at 192.168.0.168.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "netrova.h"

// The host's own function of this name, which the library's timed detection
// must not call in place of its own.
int32_t DelayFromSeconds(double) { return 1; }

namespace {

struct Report {
  std::mutex lock;
  std::condition_variable done;
  bool reported = false;
  int count = -1;
  std::chrono::steady_clock::time_point at;
};

TEST(InterposingHost, TheLibraryKeepsItsOwnInternals) {
  Report report;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(autoDetectConnect(
      0.9,
      [](const NetrovaDetectResult* result, void* user) {
        auto* r = static_cast<Report*>(user);
        std::lock_guard<std::mutex> guard(r->lock);
        r->count = result->count;
        r->at = std::chrono::steady_clock::now();
        r->reported = true;
        r->done.notify_all();
      },
      &report, false));
  std::unique_lock<std::mutex> guard(report.lock);
  ASSERT_TRUE(report.done.wait_for(guard, std::chrono::seconds(20), [&] { return report.reported; }));
  EXPECT_GE(report.at - start, std::chrono::milliseconds(850)) << "the host's DelayFromSeconds was called";
  EXPECT_EQ(report.count, 1);
}

} // namespace
