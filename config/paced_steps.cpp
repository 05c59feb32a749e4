#include "config/paced_steps.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "config/discovery.h"
#include "config/session.h"
#include "platform/interfaces.h"

namespace netrova::config {

SurveyPlan::SurveyPlan(int requests, double seconds)
    : requests_(requests < 1 ? 1 : requests), seconds_(seconds), inRound_(requests_) {}

uint32_t SurveyPlan::Sent() {
  const int index = sent_;
  if (index == requests_ - 1 && requests_ > 1) {
    // The same evidence a discovery goes by: the answers to the requests
    // before the last.
    std::vector<int> answers;
    answers.reserve(counts_.size());
    for (const auto& [key, count] : counts_) answers.push_back(count.earlyAnswered);
    lossSeen_ = AnswersShowLoss(answers, requests_ - 1);
    inRound_ = RequestsInRound(requests_, lossSeen_);
  }
  ++sent_;
  for (auto& [key, count] : counts_) count.inCurrent = 0;
  const double listens = RequestListens(seconds_, requests_, index, lossSeen_);
  return uint32_t(listens * 1000 + 0.5);
}

bool SurveyPlan::Heard(uint32_t serial, uint32_t address) {
  Count& count = counts_[uint64_t(serial) << 32 | address];
  const int current = sent_ - 1;
  if (count.lastRequest != current) {
    count.lastRequest = current;
    count.inCurrent = 0;
    if (current < requests_ - 1) ++count.earlyAnswered;
  }
  ++count.inCurrent;
  if (count.inCurrent <= count.listed) return false;
  count.listed = count.inCurrent;
  return true;
}

HostView ReadHostView() {
  HostView host;
  host.interfaces = platform::BroadcastInterfaces();
  for (const platform::InterfaceAddress& each : host.interfaces)
    if (!Holds(host.own, each.address)) host.own.push_back(each.address);
  return host;
}

NewAddressFinding CheckNewAddress(uint32_t address, const HostView& host, uint32_t probeWaitMs,
                                  const Cancel& cancel) {
  if (Holds(host.own, address)) return NewAddressFinding::OwnAddress;
  const std::vector<AddressCheck> checks =
      CheckAddressesFree({address}, host.interfaces, probeWaitMs, 1, cancel);
  if (checks.empty()) return NewAddressFinding::CannotCheck;
  switch (checks.front().freedom) {
    case Freedom::Free: return NewAddressFinding::Free;
    case Freedom::ProbeAnswered: return NewAddressFinding::ProbeAnswered;
    case Freedom::ArpAnswered: return NewAddressFinding::ArpAnswered;
    case Freedom::NeighbourHeld: return NewAddressFinding::NeighbourHeld;
    case Freedom::ProbeCannotRun:
    case Freedom::ArpCannotRun: return NewAddressFinding::CannotCheck;
    case Freedom::Cancelled: return NewAddressFinding::Cancelled;
  }
  return NewAddressFinding::CannotCheck;
}

bool HeldByAnother(NewAddressFinding finding) {
  switch (finding) {
    case NewAddressFinding::OwnAddress:
    case NewAddressFinding::ProbeAnswered:
    case NewAddressFinding::ArpAnswered:
    case NewAddressFinding::NeighbourHeld: return true;
    default: return false;
  }
}

CommandWatch::CommandWatch(uint32_t serial, uint32_t newAddress, uint32_t oldAddress)
    : serial_(serial), new_(newAddress), old_(oldAddress) {}

void CommandWatch::Heard(uint32_t serial, uint32_t address) {
  if (serial != serial_) return;
  if (address == new_)
    atNew_ = true;
  else if (address == old_)
    atOld_ = atOldInRound_ = true;
  else if (!elsewhere_)
    elsewhere_ = address;
}

bool CommandWatch::RoundEnded(double sinceLastSend) {
  const bool unheeded = atOldInRound_ && !atNew_ && sinceLastSend >= kActSeconds;
  atOldInRound_ = false;
  if (!unheeded || sends_ >= kMostSends) return false;
  ++sends_;
  return true;
}

std::optional<uint32_t> CommandWatch::Answers() const {
  if (atNew_) return new_;
  if (atOld_) return old_;
  return elsewhere_;
}

DhcpWatch::DhcpWatch(uint32_t serial, std::vector<uint32_t> before)
    : serial_(serial), before_(std::move(before)) {}

void DhcpWatch::Heard(uint32_t serial, uint32_t address) {
  if (serial != serial_ || verdict_ != Verdict::Watching) return;
  heardInRound_ = true;
  if (Holds(before_, address)) {
    stayed_ = address;
    return;
  }
  fresh_ = address;
  verdict_ = Verdict::Moved;
}

bool DhcpWatch::RoundEnded(double sinceFirstSend, double sinceLastSend, bool closing) {
  const bool heard = heardInRound_;
  heardInRound_ = false;
  if (verdict_ != Verdict::Watching) return false;
  if (!heard) {
    if (closing && sinceLastSend >= kRule.settleSeconds) verdict_ = Verdict::Lost;
    return false;
  }
  // Only where it was. The watch has no end of its own: it lasts as long as
  // the front lets it, so another command may go whenever the rule allows one.
  switch (
      JudgeDhcpStay(kRule, sends_, sinceFirstSend, sinceLastSend, std::numeric_limits<double>::infinity())) {
    case DhcpStay::Wait: return false;
    case DhcpStay::SendAgain: ++sends_; return true;
    case DhcpStay::KeptIt: verdict_ = Verdict::Kept; return false;
  }
  return false;
}

std::optional<uint32_t> DhcpWatch::Answers() const { return fresh_ ? fresh_ : stayed_; }

} // namespace netrova::config
