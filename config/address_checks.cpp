#include "config/address_checks.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/event.h"
#include "platform/thread.h"

namespace netrova::config {

namespace {

Freedom FreedomOfArp(ArpFinding finding) {
  switch (finding) {
    case ArpFinding::Silent:
    case ArpFinding::Leftover:
    case ArpFinding::OffLink: return Freedom::Free;
    case ArpFinding::Answered: return Freedom::ArpAnswered;
    case ArpFinding::Remembered: return Freedom::NeighbourHeld;
    case ArpFinding::CannotCheck: return Freedom::ArpCannotRun;
  }
  return Freedom::ArpCannotRun;
}

AddressCheck CheckOne(uint32_t address, const Interfaces& interfaces, uint32_t probeWaitMs,
                      const Cancel& cancel, HeardHardware* heard) {
  AddressCheck check;
  if (cancel.Requested()) {
    check.freedom = Freedom::Cancelled;
    return check;
  }
  // Made before the probe, so that the probe's wait is the wait for an ARP answer too.
  ArpCheck arp(address, interfaces);
  check.probe = ProbeAddress(address, probeWaitMs, PingRoutes(), cancel);
  switch (check.probe.reach) {
    case Reach::Cancelled: check.freedom = Freedom::Cancelled; return check;
    case Reach::Answered: check.freedom = Freedom::ProbeAnswered; return check;
    case Reach::Silent: break;
    case Reach::NoRoute:
    case Reach::CannotSend:
    case Reach::NoMeans: check.freedom = Freedom::ProbeCannotRun; return check;
  }
  AnswersElsewhere elsewhere;
  if (heard != nullptr)
    elsewhere = [heard, address](const platform::HardwareAddress& h) {
      return heard->AnswersElsewhere(h, address);
    };
  check.arp = arp.Finish(elsewhere);
  check.freedom = FreedomOfArp(check.arp.finding);
  return check;
}

// Runs `work(i)` for every i below `count` on at most `atOnce` threads that
// take the next i in turn; all are joined before it returns. Where no thread
// can be had, the rest runs here.
void ForEach(size_t count, size_t atOnce, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  const auto drain = [&next, count, &work] {
    for (size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::unique_ptr<platform::Thread>> threads;
  for (size_t t = 1; t < atOnce && t < count; ++t) { // the calling thread is one of them
    auto thread = std::make_unique<platform::Thread>();
    if (!thread->Start(drain)) break;
    threads.push_back(std::move(thread));
  }
  drain();
  for (auto& thread : threads) thread->JoinFor(platform::kWaitForever);
}

// What the probe says of an address, before ARP has its word.
Freedom FreedomOfProbe(Reach reach) {
  switch (reach) {
    case Reach::Cancelled: return Freedom::Cancelled;
    case Reach::Answered: return Freedom::ProbeAnswered;
    case Reach::Silent: return Freedom::Free;
    case Reach::NoRoute:
    case Reach::CannotSend:
    case Reach::NoMeans: return Freedom::ProbeCannotRun;
  }
  return Freedom::ProbeCannotRun;
}

} // namespace

StartedChecks::StartedChecks(std::vector<uint32_t> addresses, const Interfaces& interfaces,
                             uint32_t probeWaitMs, size_t atOnce, const Cancel& cancel)
    : addresses_(std::move(addresses)),
      interfaces_(interfaces),
      probeWaitMs_(probeWaitMs),
      atOnce_(atOnce == 0 ? 1 : atOnce),
      cancel_(cancel) {
  if (addresses_.empty() || cancel_.Requested()) return;
  threadStarted_ = thread_.Start([this] { Probe(); });
}

StartedChecks::~StartedChecks() {
  if (threadStarted_) thread_.JoinFor(platform::kWaitForever);
}

void StartedChecks::Probe() {
  // In stages, each over every address: the table read, the probes all
  // waiting at once, the table read again (then Finish: ARP's word on the
  // silent ones). The probe's request has the system resolve the address
  // just as a prompt would.
  batch_ = std::make_unique<ArpBatch>();
  for (uint32_t address : addresses_) arps_.push_back(batch_->Check(address, interfaces_));
  probes_ = ProbeAddresses(addresses_, probeWaitMs_, PingRoutes(), cancel_);
  if (probes_) {
    for (size_t i = 0; i < addresses_.size(); ++i) {
      const Reach reach = (*probes_)[i].reach;
      arps_[i]->PromptedByProbe(reach == Reach::Silent || reach == Reach::Answered);
    }
  } else {
    // The echo service alone: a request per wait, so side by side on
    // threads; what it sends is its own, so the prompts go first.
    for (auto& arp : arps_) batch_->Prompt(arp.get());
    probes_.emplace(addresses_.size());
    ForEach(addresses_.size(), atOnce_, [this](size_t i) {
      (*probes_)[i] = ProbeAddress(addresses_[i], probeWaitMs_, PingRoutes(), cancel_);
    });
  }
  batch_->ReadAfter();
}

std::vector<AddressCheck> StartedChecks::Finish(HeardHardware* heard) {
  std::vector<AddressCheck> checks(addresses_.size());
  if (addresses_.empty()) return checks;
  if (threadStarted_) {
    thread_.JoinFor(platform::kWaitForever);
    threadStarted_ = false;
  } else if (!cancel_.Requested() && !probes_) {
    Probe(); // no thread to be had: here
  }
  if (!probes_) { // cancelled before anything was sent
    for (AddressCheck& check : checks) check.freedom = Freedom::Cancelled;
    return checks;
  }
  std::vector<size_t> silent;
  for (size_t i = 0; i < addresses_.size(); ++i) {
    checks[i].probe = (*probes_)[i];
    checks[i].freedom = FreedomOfProbe(checks[i].probe.reach);
    if (checks[i].freedom == Freedom::Free) silent.push_back(i);
  }
  // Each thread writes its own element only.
  ForEach(silent.size(), atOnce_, [&](size_t k) {
    const size_t i = silent[k];
    AnswersElsewhere elsewhere;
    if (heard != nullptr)
      elsewhere = [heard, address = addresses_[i]](const platform::HardwareAddress& h) {
        return heard->AnswersElsewhere(h, address);
      };
    checks[i].arp = arps_[i]->Finish(elsewhere);
    checks[i].freedom = FreedomOfArp(checks[i].arp.finding);
  });
  // A table read that failed while many checks ran at once is tried again
  // alone: it says nothing of the address.
  for (size_t i = 0; i < addresses_.size(); ++i)
    if (checks[i].freedom == Freedom::ArpCannotRun && checks[i].arp.trouble == ArpTrouble::TableUnreadable)
      checks[i] = CheckOne(addresses_[i], interfaces_, probeWaitMs_, cancel_, heard);
  return checks;
}

std::vector<AddressCheck> CheckAddressesFree(const std::vector<uint32_t>& addresses,
                                             const Interfaces& interfaces, uint32_t probeWaitMs,
                                             size_t atOnce, const Cancel& cancel, HeardHardware* heard) {
  if (cancel.Requested())
    return std::vector<AddressCheck>(addresses.size(), AddressCheck{Freedom::Cancelled, {}, {}});
  return StartedChecks(addresses, interfaces, probeWaitMs, atOnce, cancel).Finish(heard);
}

} // namespace netrova::config
