#include "config/set_address.h"

#include <algorithm>
#include <memory>

#include "config/dhcp_resend.h"
#include "config/hardware.h"
#include "config/host_networks.h"
#include "config/session.h"
#include "config/survey.h"
#include "platform/sockets.h"

namespace netrova::config {

namespace {

constexpr double kRoundSeconds = 1.0; // one discovery round; a LAN answers within milliseconds
// Before a command the survey sends requests 0.2 s apart and unites their
// answers: at least 8, the last after the tracker first answered, so that a
// second tracker of its serial, on a LAN that loses 20 % of the datagrams
// each way, hides behind lost datagrams in all of them about 3 times in 10 000
// (0.36^8); once an answerer misses one (the LAN shows loss), 20. An absent
// tracker is not-found after 4 s.
constexpr SurveyRule kFindRule{8, 20, 0.2};
// A command that the tracker plainly did not act on (it still answers at its
// old address and not at the new one) goes out again, this often in all.
constexpr int kMostSends = 3;
constexpr double kActSeconds = 2.0; // answers within 2 s of a command say nothing of it
// A DHCP command goes out again while the tracker answers at its old address
// and nowhere new once its 2 s are up, kMostSends in all; answers there from
// 5 s after the last one on: it kept it.
constexpr DhcpResendRule kDhcpResends{kMostSends, kActSeconds, 5.0};
constexpr uint32_t kPortWaitMs = 3000; // `netrova watch` holds the port up to a second per round

void Tell(const SetRequest& request, Stage stage) {
  if (request.progress) request.progress(stage);
}

SetOutcome Ended(SetOutcome outcome, SetResult result, Why why) {
  outcome.result = result;
  outcome.why = why;
  return outcome;
}

// One flow of a set call on its own session.
class Flow {
 public:
  Flow(const SetRequest& request, TrackerSession* shared) : request_(request), shared_(shared) {
    outcome_.serial = request.serial;
    outcome_.timeout = request.timeout;
    if (!request.dhcp) outcome_.address = request.setting.address;
  }

  SetOutcome Run() {
    if (!request_.dhcp) {
      const SettingFault fault = FirstFault(request_.setting, CommandLineRules());
      if (fault != SettingFault::None) {
        outcome_.fault = fault;
        return Ended(outcome_, SetResult::Refused, Why::Setting);
      }
    }
    BuildCommand();
    if (request_.dryRun) return Ended(outcome_, SetResult::DryRun, Why::None);
    if (!Prepare()) return outcome_;
    return request_.dhcp ? Dhcp() : Static();
  }

 private:
  const Cancel& cancel() const { return request_.cancel; }
  TrackerSession& session() { return shared_ != nullptr ? *shared_ : own_; }
  const TrackerSession& session() const { return shared_ != nullptr ? *shared_ : own_; }

  void BuildCommand() {
    const StaticSetting& s = request_.setting;
    outcome_.datagramSize =
        request_.dhcp ? BuildDhcpCommand(outcome_.datagram, sizeof outcome_.datagram, request_.serial)
                      : BuildStaticCommand(outcome_.datagram, sizeof outcome_.datagram, request_.serial,
                                           s.address, s.mask, s.gateway);
  }

  SetOutcome Interrupted() { return Ended(outcome_, SetResult::Interrupted, Why::Cancelled); }

  // Opens the session, surveys and picks the tracker. False with the outcome
  // filled in when the command must not go.
  bool Prepare() {
    TrackerSession::Opened opened;
    if (shared_ == nullptr) opened = own_.Open(kPortWaitMs, cancel());
    if (opened.cancelled) {
      outcome_ = Interrupted();
      return false;
    }
    for (const LinkError& error : opened.failure) {
      const bool taken = error.step == LinkStep::Bind && error.code == platform::wsa::kAddressInUse;
      outcome_.failure = error;
      outcome_ = Ended(outcome_, SetResult::NetworkError, taken ? Why::PortTaken : Why::PortFailed);
      return false;
    }
    Tell(request_, Stage::Looking);
    const std::optional<uint32_t> at = request_.at;
    const uint32_t serial = request_.serial;
    SurveyTally tally;
    std::optional<LinkError> failure;
    const bool surveyed = RunSurvey(
        session(), kFindRule, cancel(),
        [&](const std::vector<Sighting>& heard) {
          const std::vector<uint32_t> addresses = AddressesOf(heard, serial);
          return at ? Holds(addresses, *at) : !addresses.empty();
        },
        &tally, &failure);
    if (!surveyed) {
      outcome_ = Interrupted();
      return false;
    }
    if (failure) {
      outcome_.surveyFailed = true;
      outcome_.failure = *failure;
    }
    heard_ = tally.Heard();
    addresses_ = AddressesOf(heard_, request_.serial);
    return Pick();
  }

  // Whether a command to `address` reaches that tracker alone.
  bool Direct(uint32_t address) const {
    return AimedDirectly(session().OwnAddresses(), address) || OnLink(session().HostInterfaces(), address);
  }

  // The engine, aimed at the picked tracker. Aimed again before every
  // send: each discovery round between two sends points the engine at the
  // broadcast address, which every tracker of the serial hears.
  CSockServer& Aimed() {
    CSockServer& engine = session().Engine();
    if (Direct(picked_) && !AimedDirectly(session().OwnAddresses(), picked_)) {
      engine.AimAt(picked_);
    } else {
      (void)engine.SelectTarget(
          Ipv4Address(picked_)); // SO_BROADCAST again: the send says whether it mattered
    }
    return engine;
  }

  bool Pick() {
    outcome_.answered = addresses_;
    if (addresses_.size() > 1) outcome_.addresses = addresses_;
    if (addresses_.empty()) {
      // With no interface to send on nothing went out: no evidence of the tracker either way.
      const bool sendable = !session().HostInterfaces().empty();
      outcome_ = Ended(outcome_, sendable ? SetResult::NotFound : SetResult::NetworkError,
                       sendable ? Why::DoesNotAnswer : Why::NoInterface);
      return false;
    }
    outcome_.surveyFailed = false; // it answered: a request went out
    if (!request_.at) {
      if (addresses_.size() == 1) {
        picked_ = addresses_[0];
        return Picked();
      }
      outcome_ = Ended(outcome_, SetResult::Refused, Why::SeveralAddresses);
      return false;
    }
    const uint32_t at = *request_.at;
    if (!Holds(addresses_, at)) {
      outcome_.address = at;
      outcome_ = Ended(outcome_, SetResult::NotFound, Why::NotAtAddress);
      return false;
    }
    // A broadcast command reaches every tracker of that serial, not the one picked.
    if (addresses_.size() > 1 && !Direct(at)) {
      outcome_.address = at;
      outcome_ = Ended(outcome_, SetResult::Refused, Why::BroadcastOnly);
      return false;
    }
    picked_ = at;
    return Picked();
  }

  bool Picked() {
    outcome_.from = picked_;
    outcome_.addresses.clear();
    return true;
  }

  // The checks of the new static address; false with the outcome filled in
  // when it is taken or the check cannot run.
  bool CheckAddressIsFree() {
    const uint32_t address = request_.setting.address;
    Tell(request_, Stage::Probing);
    ArpCheck arp(address, session().HostInterfaces());
    outcome_.probe = ProbeAddress(address, request_.probeWaitMs, PingRoutes(), cancel());
    switch (outcome_.probe.reach) {
      // No evidence that the address is free: nothing goes out.
      case Reach::Cancelled: outcome_ = Interrupted(); return false;
      case Reach::Answered: outcome_ = Ended(outcome_, SetResult::InUse, Why::ProbeAnswered); return false;
      case Reach::Silent: break;
      case Reach::NoRoute:
      case Reach::CannotSend:
      case Reach::NoMeans:
        outcome_ = Ended(outcome_, SetResult::Unchecked, Why::ProbeCannotRun);
        return false;
    }
    const ArpReport found = arp.Finish([this, address](const platform::HardwareAddress& hardware) {
      return HeardElsewhere().AnswersElsewhere(hardware, address);
    });
    outcome_.hardware = found.hardware;
    switch (found.finding) {
      case ArpFinding::Silent:
      case ArpFinding::Leftover: return true;
      case ArpFinding::OffLink: Tell(request_, Stage::OffLink); return true;
      case ArpFinding::CannotCheck:
        outcome_.arpTrouble = found.trouble;
        outcome_ = Ended(outcome_, SetResult::Unchecked, Why::ArpCannotRun);
        return false;
      case ArpFinding::Answered: outcome_ = Ended(outcome_, SetResult::InUse, Why::ArpAnswered); return false;
      case ArpFinding::Remembered:
        outcome_ = Ended(outcome_, SetResult::InUse, Why::NeighbourHeld);
        return false;
    }
    return true;
  }

  // The hardware addresses of the trackers the survey heard.
  HeardHardware& HeardElsewhere() {
    if (!heardHardware_) {
      std::vector<uint32_t> heard;
      for (const Sighting& seen : heard_) heard.push_back(seen.address);
      heardHardware_ = std::make_unique<HeardHardware>(heard, session().HostInterfaces());
    }
    return *heardHardware_;
  }

  // Aims and sends the command; false with the outcome filled in when it
  // could not be sent.
  bool Send() {
    // The hardware address at the old address, to compare the one at the new with.
    if (OnLink(session().HostInterfaces(), picked_))
      fromHardware_ = HardwareOf({picked_}, session().HostInterfaces())[0];
    platform::ReadNeighbourTable(&tableBefore_);
    CSockServer& engine = Aimed();
    const StaticSetting& s = request_.setting;
    const LinkResult sent = request_.dhcp
                                ? engine.SendDhcp(request_.serial)
                                : engine.SendStaticIp(request_.serial, s.address, s.mask, s.gateway);
    for (const LinkError& error : sent) {
      outcome_.failure = error;
      outcome_ = Ended(outcome_, SetResult::NetworkError, Why::SendFailed);
      return false;
    }
    outcome_.sends = 1;
    Tell(request_, Stage::Sent);
    return true;
  }

  // The same command once more, aimed as the first; false when it could not
  // go out (the outcome keeps the sends that did).
  bool SendAgain() {
    CSockServer& engine = Aimed();
    const StaticSetting& s = request_.setting;
    const LinkResult sent = request_.dhcp
                                ? engine.SendDhcp(request_.serial)
                                : engine.SendStaticIp(request_.serial, s.address, s.mask, s.gateway);
    if (sent.Failed(LinkStep::Send)) return false;
    ++outcome_.sends;
    return true;
  }

  // Whether the tracker seen at `where` in a round that saw it at `seen` is
  // the one that was at the old address: not there any more in the same
  // round, and, where both addresses are on-link, with the old one's
  // hardware address.
  bool SameTracker(const std::vector<uint32_t>& seen, uint32_t where) {
    outcome_.seenAtNew = true;
    outcome_.seenAt = where;
    if (Holds(seen, picked_)) {
      outcome_.stillAtOld = true;
      return false;
    }
    const Interfaces& interfaces = session().HostInterfaces();
    if (!fromHardware_ || !OnLink(interfaces, where) || !OnLink(interfaces, picked_)) return true;
    const Hardware now = HardwareOf({where}, interfaces)[0];
    if (now && *now == *fromHardware_) return true;
    if (now && HeldBefore(tableBefore_, where, *now)) {
      // The table still holds what it held for that address before the
      // command, from whoever had it then: no word on who answers there now.
      // Traffic to it sets off the system's verification, after which the
      // table learns afresh.
      if (!nudged_) nudged_ = nudge_.Send(where);
      return false;
    }
    outcome_.hardwareDiffers = true;
    outcome_.fromHardware = *fromHardware_;
    outcome_.hardware = now ? *now : platform::HardwareAddress{};
    return false;
  }

  // When a round of the watch after the command was heard, in seconds from
  // the first command.
  struct WatchTime {
    double roundStart = 0;
    double roundEnd = 0;
    double lastSent = 0; // the latest command
    double end = 0;      // the end of the watch
  };
  // What a round says: keep looking, enough seen, or send the command again.
  enum class Next { Look, Done, SendAgain };

  // After the command: the tracker is given kActSeconds, then looked for in
  // rounds until `judge` says it has seen enough or the timeout has passed.
  // `judge` gets the addresses the serial answered from in a round and when
  // that round was; when it says the command was not acted on, the command
  // goes out again and the tracker is given its time to act again. False
  // when cancelled.
  template <typename Judge>
  bool Watch(Judge judge) {
    Tell(request_, Stage::Waiting);
    if (!session().Ignore(kActSeconds, cancel())) return false;
    WatchTime time;
    time.end = kActSeconds + request_.timeout;
    for (time.roundStart = kActSeconds; time.roundStart < time.end; time.roundStart = time.roundEnd) {
      const double round = std::min(kRoundSeconds, time.end - time.roundStart);
      time.roundEnd = time.roundStart + round;
      std::vector<Sighting> heard;
      if (!session().Round(round, cancel(), &heard, nullptr)) return false;
      const Next next = judge(AddressesOf(heard, request_.serial), time);
      if (next == Next::Done) return true;
      if (next == Next::SendAgain && SendAgain()) {
        if (!session().Ignore(kActSeconds, cancel())) return false;
        time.lastSent = time.roundEnd;
        time.roundEnd += kActSeconds;
      }
    }
    return true;
  }

  SetOutcome Static() {
    const uint32_t address = request_.setting.address;
    outcome_.address = address;
    if (picked_ == address) return AgainAtItsAddress();
    if (!request_.offLink && OutOfReach(session().HostInterfaces(), request_.setting))
      return Ended(outcome_, SetResult::Refused, Why::OffLink);
    // A tracker that drops echo requests still answers a discovery.
    for (const Sighting& seen : heard_) {
      if (seen.address != address) continue;
      outcome_.otherSerial = seen.serial;
      return Ended(outcome_, SetResult::InUse, Why::TakenByTracker);
    }
    // This host's own address answers every check as some device would; it
    // is said for what it is.
    if (Holds(session().OwnAddresses(), address)) return Ended(outcome_, SetResult::InUse, Why::HostAddress);
    if (!request_.noCheck && !CheckAddressIsFree()) return outcome_;
    if (!Send()) return outcome_;
    bool moved = false;
    const bool watched = Watch([&](const std::vector<uint32_t>& seen, const WatchTime& time) {
      outcome_.stayed = outcome_.stayed || Holds(seen, picked_);
      moved = Holds(seen, address) && SameTracker(seen, address);
      if (moved) return Next::Done;
      // Still at the old address and not at the new one: not acted on. Sent
      // again while the tracker would still have its time to act.
      const bool unheeded = Holds(seen, picked_) && !Holds(seen, address);
      return unheeded && outcome_.sends < kMostSends && time.end - time.roundEnd > kActSeconds
                 ? Next::SendAgain
                 : Next::Look;
    });
    if (!watched) return Interrupted();
    if (moved) return Ended(outcome_, SetResult::Confirmed, Why::None);
    return Ended(outcome_, SetResult::Unconfirmed, Why::NotConfirmed);
  }

  // The tracker has the address already. Its mask and gateway cannot be
  // read back, so the whole setting is sent again; what can be seen is that
  // it answers there after the command.
  SetOutcome AgainAtItsAddress() {
    const uint32_t address = request_.setting.address;
    if (!Send()) return outcome_;
    bool seen = false;
    const bool watched = Watch([&](const std::vector<uint32_t>& heard, const WatchTime&) {
      seen = Holds(heard, address);
      return seen ? Next::Done : Next::Look;
    });
    if (!watched) return Interrupted();
    if (!seen) return Ended(outcome_, SetResult::Unconfirmed, Why::NotConfirmed);
    outcome_.seenAtNew = true;
    outcome_.seenAt = address;
    return Ended(outcome_, SetResult::Confirmed, Why::SettingUnseen);
  }

  SetOutcome Dhcp() {
    outcome_.address = 0;
    if (!Send()) return outcome_;
    // A new address is one the serial did not answer from before the command;
    // the other trackers of the serial keep theirs.
    SetResult result = SetResult::Unconfirmed;
    const bool watched = Watch([&](const std::vector<uint32_t>& seen, const WatchTime& time) {
      bool fresh = false;
      for (uint32_t where : seen) {
        if (Holds(addresses_, where)) continue;
        fresh = true;
        if (!SameTracker(seen, where)) continue;
        result = SetResult::Confirmed;
        outcome_.address = where;
        return Next::Done;
      }
      if (!Holds(seen, picked_)) return Next::Look;
      outcome_.stayed = true;
      if (fresh) return Next::Look;
      // The round's answers came no sooner than its start.
      switch (JudgeDhcpStay(kDhcpResends, outcome_.sends, time.roundEnd, time.roundStart - time.lastSent,
                            time.end)) {
        case DhcpStay::Wait: return Next::Look;
        case DhcpStay::SendAgain: return Next::SendAgain;
        case DhcpStay::KeptIt: break;
      }
      result = SetResult::SameAddress;
      outcome_.address = picked_;
      return Next::Done;
    });
    if (!watched) return Interrupted();
    return Ended(outcome_, result, result == SetResult::Unconfirmed ? Why::NotConfirmed : Why::None);
  }

  const SetRequest& request_;
  SetOutcome outcome_;
  TrackerSession own_;              // when the caller shares none
  TrackerSession* shared_;          // the caller's open session, or null
  std::vector<Sighting> heard_;     // everything the survey heard
  std::vector<uint32_t> addresses_; // the serial's addresses before the command
  uint32_t picked_ = 0;
  Hardware fromHardware_;
  std::unique_ptr<HeardHardware> heardHardware_;
  std::vector<platform::Neighbour> tableBefore_; // the neighbour table just before the command
  platform::ResolutionPrompt nudge_;
  bool nudged_ = false;
};

} // namespace

SetOutcome SetAddress(const SetRequest& request, TrackerSession* session) {
  return Flow(request, session).Run();
}

} // namespace netrova::config
