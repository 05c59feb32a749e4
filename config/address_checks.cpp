#include "config/address_checks.h"

#include <memory>

#include "platform/event.h"
#include "platform/thread.h"

namespace netrova::config {

namespace {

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
  switch (check.arp.finding) {
    case ArpFinding::Silent:
    case ArpFinding::Leftover:
    case ArpFinding::OffLink: break;
    case ArpFinding::Answered: check.freedom = Freedom::ArpAnswered; break;
    case ArpFinding::Remembered: check.freedom = Freedom::NeighbourHeld; break;
    case ArpFinding::CannotCheck: check.freedom = Freedom::ArpCannotRun; break;
  }
  return check;
}

} // namespace

std::vector<AddressCheck> CheckAddressesFree(const std::vector<uint32_t>& addresses,
                                             const Interfaces& interfaces, uint32_t probeWaitMs,
                                             size_t atOnce, const Cancel& cancel, HeardHardware* heard) {
  std::vector<AddressCheck> checks(addresses.size());
  if (atOnce == 0) atOnce = 1;
  for (size_t first = 0; first < addresses.size(); first += atOnce) {
    const size_t end = first + atOnce < addresses.size() ? first + atOnce : addresses.size();
    // Each thread writes its own element only; all are joined before the next batch.
    std::vector<std::unique_ptr<platform::Thread>> threads;
    for (size_t i = first; i < end; ++i) {
      auto thread = std::make_unique<platform::Thread>();
      const bool started = thread->Start([&checks, &addresses, &interfaces, &cancel, probeWaitMs, i, heard] {
        checks[i] = CheckOne(addresses[i], interfaces, probeWaitMs, cancel, heard);
      });
      if (started)
        threads.push_back(std::move(thread));
      else
        checks[i] = CheckOne(addresses[i], interfaces, probeWaitMs, cancel,
                             heard); // no thread to be had: here, in turn
    }
    for (auto& thread : threads) thread->JoinFor(platform::kWaitForever);
  }
  // A table read that failed while many checks ran at once is tried again
  // alone: it says nothing of the address.
  for (size_t i = 0; i < addresses.size(); ++i)
    if (checks[i].freedom == Freedom::ArpCannotRun && checks[i].arp.trouble == ArpTrouble::TableUnreadable)
      checks[i] = CheckOne(addresses[i], interfaces, probeWaitMs, cancel, heard);
  return checks;
}

} // namespace netrova::config
