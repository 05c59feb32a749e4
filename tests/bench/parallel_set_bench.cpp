// Prints how long eight trackers take to move: one apply of eight rows
// against eight set calls from eight threads at once, which share the
// process's one engine on the tracker port. Run in a sandbox LAN of eight
// trackers, serials 100000 to 100007 at 192.168.0.30 to .37 (scripts/bench):
// the apply moves them to .130 to .137, one set call moves the first on to
// .230, and the threads move all eight on to .180 to .187 (each move to an
// address no tracker has just left).
//
//   parallel_set_bench
#include <cstdio>
#include <thread>
#include <vector>

#include "config/apply.h"
#include "config/set_address.h"
#include "platform/clock.h"

namespace {

constexpr int kTrackers = 8;
constexpr uint32_t kSerial = 100000;
constexpr uint32_t kMask = 0xFFFFFF00;
constexpr uint32_t kGateway = 0xC0A80001;

uint32_t At(int host) { return 0xC0A80000u | uint32_t(host); }

double SecondsSince(uint64_t startMicros) {
  return double(netrova::platform::MonotonicMicros() - startMicros) / 1e6;
}

} // namespace

int main() {
  using namespace netrova::config;
  ApplyRequest plan;
  for (int k = 0; k < kTrackers; ++k) {
    PlanEntry row;
    row.serial = kSerial + uint32_t(k);
    row.setting = {At(130 + k), kMask, kGateway};
    plan.rows.push_back(row);
  }
  uint64_t start = netrova::platform::MonotonicMicros();
  const ApplyOutcome applied = ApplyPlan(plan);
  const double applySeconds = SecondsSince(start);
  int applyConfirmed = 0;
  for (const RowOutcome& row : applied.rows) applyConfirmed += row.end == RowEnd::Confirmed;

  SetRequest single;
  single.serial = kSerial;
  single.setting = {At(230), kMask, kGateway};
  start = netrova::platform::MonotonicMicros();
  const SetResult alone = SetAddress(single).result;
  const double singleSeconds = SecondsSince(start);

  std::vector<SetOutcome> results(kTrackers);
  std::vector<std::thread> threads;
  start = netrova::platform::MonotonicMicros();
  for (int k = 0; k < kTrackers; ++k)
    threads.emplace_back([&results, k] {
      SetRequest request;
      request.serial = kSerial + uint32_t(k);
      request.setting = {At(180 + k), kMask, kGateway};
      results[size_t(k)] = SetAddress(request);
    });
  for (std::thread& each : threads) each.join();
  const double threadSeconds = SecondsSince(start);
  int setConfirmed = 0;
  for (const SetOutcome& outcome : results) {
    setConfirmed += outcome.result == SetResult::Confirmed;
  }

  std::printf("  %-48s %7.2f s  (%d of %d confirmed)\n", "one apply of 8 rows", applySeconds, applyConfirmed,
              kTrackers);
  std::printf("  %-48s %7.2f s  (%s)\n", "one set call", singleSeconds,
              alone == SetResult::Confirmed ? "confirmed" : "not confirmed");
  std::printf("  %-48s %7.2f s  (%d of %d confirmed)\n", "8 set calls from 8 threads at once", threadSeconds,
              setConfirmed, kTrackers);
  return 0;
}
