/*
 * Joins the process's engine on the tracker port and turns the replies it receives into sightings.
 * Open comes first: it joins the engine and reads the host's interfaces, against which Take later
 * filters replies. From then on a request goes out, the reply event wakes Gather, and Gather
 * drains Take into a callback. Round puts the removal of repeats in between, while Ignore sends
 * nothing and drops what arrives.
 */
#include "config/session.h"

#include <algorithm>
#include <unordered_set>

#include "config/port_gate.h"
#include "config/trace.h"
#include "platform/clock.h"
#include "ipv4/ipv4.h"
#include "platform/sockets.h"

namespace netrova::config {

bool Holds(const std::vector<uint32_t>& items, uint32_t item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

std::vector<uint32_t> AddressesOf(const std::vector<Sighting>& heard, uint32_t serial) {
  std::vector<uint32_t> addresses;
  for (const Sighting& seen : heard)
    if (seen.serial == serial && !Holds(addresses, seen.address)) addresses.push_back(seen.address);
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

namespace {
// There is no telling when another program lets a port go, so it is asked
// for again in steps of about this long (each a random time around it).
constexpr uint32_t kPortRetryMs = 100;

// Tells the one failure worth waiting out from the rest: Open gives up at once on any other.
bool PortTaken(const LinkResult& result) {
  for (const LinkError& error : result)
    if (error.step == LinkStep::Bind && error.code == platform::wsa::kAddressInUse) return true;
  return false;
}
} // namespace

TrackerSession::TrackerSession() = default;

TrackerSession::~TrackerSession() { Shut(); }

void TrackerSession::Shut() { share_.Leave(); }

TrackerSession::Opened TrackerSession::Open(uint32_t portWaitMs, const Cancel& cancel) {
  Opened opened;
  Shut();
  // Widened before the multiplication: 5,000,000 ms is 5,000,000,000 µs, more than 32 bits hold.
  const uint64_t giveUp = platform::MonotonicMicros() + uint64_t(portWaitMs) * 1000;
  for (;;) {
    const LinkResult started = share_.Join(&reply_, TracerForEngine(), nullptr);
    if (started) break;
    // The time is checked after a try, so a `portWaitMs` of 0 still asks once. The last wait may
    // overrun the limit by up to about 150 ms, the longest retry step.
    if (!PortTaken(started) || platform::MonotonicMicros() >= giveUp) {
      opened.failure = started;
      return opened;
    }
    if (WaitOrCancel(nullptr, PortRetryWaitMs(kPortRetryMs), cancel) == Woken::Cancelled) {
      opened.cancelled = true;
      opened.failure = started;
      return opened;
    }
  }
  interfaces_ = platform::BroadcastInterfaces();
  own_.clear();
  if (const std::optional<Ipv4Address> host = Engine().HostAddress()) own_.push_back(host->Number());
  for (const platform::InterfaceAddress& each : interfaces_)
    if (std::find(own_.begin(), own_.end(), each.address) == own_.end()) own_.push_back(each.address);
  return opened;
}

// Turns the index into that interface's address, which is what the engine is limited by.
bool TrackerSession::LimitDiscoveryTo(uint32_t index) {
  for (const platform::InterfaceAddress& each : interfaces_)
    if (each.index == index) return Engine().LimitDiscoveryTo(Ipv4Address(each.address));
  return false;
}

bool TrackerSession::Gather(double seconds, const Cancel& cancel,
                            const std::function<void(const Sighting&)>& take) {
  // A negative time counts as 0, since converting a negative double to an unsigned integer is
  // undefined.
  const uint64_t deadline = platform::MonotonicMicros() + uint64_t(seconds > 0 ? seconds * 1e6 : 0);
  for (uint64_t now; (now = platform::MonotonicMicros()) < deadline;) {
    // Rounded up to whole milliseconds: with 300 µs left it waits 1 ms, where 0 would make the
    // loop spin until the deadline.
    const Woken woken = WaitOrCancel(&reply_, uint32_t((deadline - now + 999) / 1000), cancel);
    if (woken == Woken::Cancelled) return false;
    if (woken != Woken::Event) continue;
    for (Sighting seen; Take(&seen);) take(seen);
  }
  return !cancel.Requested();
}

bool TrackerSession::Take(Sighting* seen) {
  if (!IsOpen()) return false;
  uint32_t serial = 0, status = 0;
  Ipv4Address address;
  // Goes on past dropped replies, so that false means the queue is empty and Gather does not stop
  // draining early.
  while (Engine().TakeTracker(&serial, &address, &status)) {
    if (address == Ipv4Address()) continue;
    if (IsNetworkOrBroadcastOfHost(interfaces_, address.Number())) continue;
    *seen = Sighting{serial, address.Number(), status};
    return true;
  }
  return false;
}

LinkResult TrackerSession::Request() { return Engine().SendDiscovery(); }

bool TrackerSession::Round(double seconds, const Cancel& cancel,
                           const std::function<void(const Sighting&)>& heard, LinkResult* sent) {
  // A failed send does not end the round; it still listens for its full time.
  const LinkResult result = Request();
  if (sent != nullptr) *sent = result;
  // Each answer once: a site of thousands answers thousands of times a round.
  std::unordered_set<uint64_t> seen;
  // The key holds the serial in the upper 32 bits and the address in the lower, so one serial at
  // two addresses is reported twice.
  return Gather(seconds, cancel, [&](const Sighting& each) {
    if (seen.insert(uint64_t(each.serial) << 32 | each.address).second) heard(each);
  });
}

bool TrackerSession::Round(double seconds, const Cancel& cancel, std::vector<Sighting>* heard,
                           LinkResult* sent) {
  return Round(
      seconds, cancel, [heard](const Sighting& each) { heard->push_back(each); }, sent);
}

bool TrackerSession::Ignore(double seconds, const Cancel& cancel) {
  return Gather(seconds, cancel, [](const Sighting&) {});
}

} // namespace netrova::config
