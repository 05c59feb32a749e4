// A plan judged before anything is sent: its rules, the survey of its
// serials, the checks of its addresses, and the order of its moves with
// scratch addresses for the rings; the run of the steps is apply_run.cpp.
#include "config/apply.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "config/address_checks.h"
#include "config/apply_run.h"
#include "config/host_networks.h"
#include "config/move_order.h"
#include "config/session.h"
#include "config/survey.h"
#include "platform/sockets.h"

namespace netrova::config {

namespace {

constexpr uint32_t kPortWaitMs = 3000; // as set-ip: a watch elsewhere holds the port up to a second per round
// The survey: requests 0.3 s apart (a LAN answers within milliseconds; a big
// site's answers that drain later count in the next request's), at least 8
// of them and one after every serial of the plan has answered, so that a
// second tracker of a serial, at 20 % loss each way, hides behind lost
// datagrams in all of them about 3 times in 10 000 (0.36^8); 16 once an
// answerer misses one.
constexpr SurveyRule kSurveyRule{8, 16, 0.3};
// The checks of all the planned addresses share one wait; this many threads
// serve what an address's check may block on alone (ARP's word, the echo service).
constexpr size_t kChecksAtOnce = 64;
constexpr size_t kScratchCandidates = 64; // addresses tried per ring when a scratch address is searched

// Every serial's addresses, in address order: a site's survey is read once
// per round, not once per row.
std::map<uint32_t, std::vector<uint32_t>> AddressesBySerial(const std::vector<Sighting>& heard) {
  std::map<uint32_t, std::vector<uint32_t>> by;
  for (const Sighting& seen : heard) {
    std::vector<uint32_t>& addresses = by[seen.serial];
    if (!Holds(addresses, seen.address)) addresses.push_back(seen.address);
  }
  for (auto& each : by) std::sort(each.second.begin(), each.second.end());
  return by;
}

PlanField FieldOf(SettingFault fault) {
  switch (fault) {
    case SettingFault::None: return PlanField::None;
    case SettingFault::MaskNotContiguous: return PlanField::Mask;
    case SettingFault::AddressInZeroNetwork:
    case SettingFault::AddressIsLoopback:
    case SettingFault::AddressIsMulticastOrReserved:
    case SettingFault::AddressIsSubnetNetwork:
    case SettingFault::AddressIsSubnetBroadcast:
    case SettingFault::AddressEndsInOneOr255: return PlanField::Address;
    case SettingFault::GatewayOutsideSubnet:
    case SettingFault::GatewayIsAddress:
    case SettingFault::GatewayIsSubnetNetwork:
    case SettingFault::GatewayIsSubnetBroadcast:
    case SettingFault::GatewayNotAHost: return PlanField::Gateway;
  }
  return PlanField::None;
}

// A taken address as a row's end.
void TakenBy(const AddressCheck& check, RowOutcome* row) {
  row->probe = check.probe;
  switch (check.freedom) {
    case Freedom::Free: return;
    case Freedom::ProbeAnswered: row->end = RowEnd::InUse, row->why = RowWhy::ProbeAnswered; return;
    case Freedom::ArpAnswered:
      row->end = RowEnd::InUse, row->why = RowWhy::ArpAnswered, row->hardware = check.arp.hardware;
      return;
    case Freedom::NeighbourHeld:
      row->end = RowEnd::InUse, row->why = RowWhy::NeighbourHeld, row->hardware = check.arp.hardware;
      return;
    case Freedom::ProbeCannotRun: row->end = RowEnd::Failed, row->why = RowWhy::ProbeCannotRun; return;
    case Freedom::ArpCannotRun:
      row->end = RowEnd::Failed, row->why = RowWhy::ArpCannotRun, row->arpTrouble = check.arp.trouble;
      return;
    case Freedom::Cancelled: return; // the run ends as cancelled, before any row has its end
  }
}

class Run {
 public:
  explicit Run(const ApplyRequest& request) : request_(request) {
    outcome_.rows.resize(request.rows.size());
    for (size_t i = 0; i < request.rows.size(); ++i) {
      RowOutcome& row = outcome_.rows[i];
      row.end = RowEnd::NotAttempted;
      row.why = RowWhy::None;
      if (!request.rows[i].dhcp) row.to = request.rows[i].setting.address;
    }
  }

  ApplyOutcome Go() {
    // Every error of the plan is found before it is refused: the rules, then the serials.
    const bool settingsClean = JudgeRules();
    if (!Open()) return outcome_;
    StartChecks();
    if (!Survey()) return outcome_;
    const bool serialsClean = JudgeSerials();
    const bool reachClean = JudgeReach();
    if (!settingsClean || !serialsClean || !reachClean) return Refused();
    JudgeAddresses();
    if (cancelled_) return Cancelled();
    const std::vector<size_t> moving = Moving();
    if (!Order(moving)) return cancelled_ ? Cancelled() : Refused();
    if (request_.dryRun) return outcome_;
    RunSteps(request_, session_, &outcome_, &ended_);
    return outcome_;
  }

 private:
  const PlanEntry& entry(size_t row) const { return request_.rows[row]; }
  RowOutcome& row(size_t i) { return outcome_.rows[i]; }

  ApplyOutcome Refused() {
    outcome_.end = ApplyEnd::PlanRefused;
    outcome_.steps.clear();
    return outcome_;
  }

  // Stopped while the addresses were checked: nothing is known of some of
  // them, and nothing has been sent.
  ApplyOutcome Cancelled() {
    outcome_.end = ApplyEnd::Cancelled;
    outcome_.steps.clear();
    return outcome_;
  }

  // The hardware addresses of the trackers the survey heard, for the checks.
  HeardHardware* Heard() {
    if (!heardHardware_) {
      std::vector<uint32_t> heard;
      for (const Sighting& seen : heard_) heard.push_back(seen.address);
      heardHardware_ = std::make_unique<HeardHardware>(heard, session_.HostInterfaces());
    }
    return heardHardware_.get();
  }

  // The probes of the planned addresses that may need checking wait while
  // the survey runs: those of rows that turn out not to need them (their
  // tracker is there already, or another of the plan holds the address)
  // are not read. No address the plan could not go to is probed.
  void StartChecks() {
    std::vector<uint32_t> addresses;
    for (size_t i = 0; i < request_.rows.size(); ++i) {
      if (entry(i).dhcp || ended_.count(i) != 0) continue;
      const StaticSetting& setting = entry(i).setting;
      if (Holds(session_.OwnAddresses(), setting.address)) continue;
      if (!request_.offLink && OutOfReach(session_.HostInterfaces(), setting)) continue;
      addresses.push_back(setting.address);
    }
    begun_ = std::make_unique<StartedChecks>(addresses, session_.HostInterfaces(), request_.probeWaitMs,
                                             kChecksAtOnce, request_.stop);
  }

  // The checks of `addresses`: those begun with the survey, and the others
  // begun now, so that their waits overlap.
  std::vector<AddressCheck> CheckWithBegun(const std::vector<uint32_t>& addresses) {
    const std::set<uint32_t> begun(begun_->Addresses().begin(), begun_->Addresses().end());
    std::vector<uint32_t> rest;
    for (uint32_t a : addresses)
      if (begun.count(a) == 0) rest.push_back(a);
    StartedChecks later(rest, session_.HostInterfaces(), request_.probeWaitMs, kChecksAtOnce, request_.stop);
    std::map<uint32_t, AddressCheck> found;
    const std::vector<AddressCheck> first = begun_->Finish(Heard());
    for (size_t k = 0; k < first.size(); ++k) found[begun_->Addresses()[k]] = first[k];
    const std::vector<AddressCheck> second = later.Finish(Heard());
    for (size_t k = 0; k < second.size(); ++k) found[rest[k]] = second[k];
    std::vector<AddressCheck> checks;
    for (uint32_t a : addresses) checks.push_back(found[a]);
    for (const AddressCheck& check : checks) cancelled_ = cancelled_ || check.freedom == Freedom::Cancelled;
    return checks;
  }

  // The checks of the planned and scratch addresses, cut short by a stop.
  std::vector<AddressCheck> Check(const std::vector<uint32_t>& addresses, size_t atOnce) {
    std::vector<AddressCheck> checks = CheckAddressesFree(
        addresses, session_.HostInterfaces(), request_.probeWaitMs, atOnce, request_.stop, Heard());
    for (const AddressCheck& check : checks) cancelled_ = cancelled_ || check.freedom == Freedom::Cancelled;
    return checks;
  }

  void End(size_t i, RowEnd end, RowWhy why) { EndRow(&outcome_, &ended_, i, end, why); }

  bool JudgeRules() {
    bool clean = true;
    // One row per tracker and per address: two commands for one tracker, or
    // two trackers for one address, have no order that ends well.
    std::map<uint32_t, size_t> serialRow, addressRow;
    for (size_t i = 0; i < request_.rows.size(); ++i) {
      const auto serial = serialRow.emplace(entry(i).serial, i);
      const auto address = entry(i).dhcp ? std::make_pair(addressRow.end(), true)
                                         : addressRow.emplace(entry(i).setting.address, i);
      if (serial.second && address.second) continue;
      End(i, RowEnd::Refused, serial.second ? RowWhy::AddressTwice : RowWhy::SerialTwice);
      row(i).otherRow = serial.second ? address.first->second : serial.first->second;
      row(i).planError = true;
      row(i).field = serial.second ? PlanField::Address : PlanField::Serial;
      clean = false;
    }
    for (size_t i = 0; i < request_.rows.size(); ++i) {
      if (entry(i).dhcp || ended_.count(i) != 0) continue;
      const SettingFault fault = FirstFault(entry(i).setting, CommandLineRules());
      if (fault == SettingFault::None) continue;
      End(i, RowEnd::Refused, RowWhy::Setting);
      row(i).fault = fault;
      row(i).planError = true;
      row(i).field = FieldOf(fault);
      clean = false;
    }
    return clean;
  }

  bool Open() {
    const TrackerSession::Opened opened = session_.Open(kPortWaitMs, request_.stop);
    if (opened.cancelled) {
      outcome_.end = ApplyEnd::Cancelled;
      return false;
    }
    for (const LinkError& error : opened.failure) {
      outcome_.failure = error;
      outcome_.end = error.step == LinkStep::Bind && error.code == platform::wsa::kAddressInUse
                         ? ApplyEnd::PortTaken
                         : ApplyEnd::PortFailed;
      return false;
    }
    return true;
  }

  // Requests until every serial of the plan has answered, and once more;
  // their answers united, so that a serial heard from two addresses in any
  // of them is refused.
  bool Survey() {
    SurveyTally tally;
    std::optional<LinkError> failure;
    const bool surveyed = RunSurvey(
        session_, kSurveyRule, request_.stop,
        [&](const std::vector<Sighting>& heard) {
          const std::map<uint32_t, std::vector<uint32_t>> by = AddressesBySerial(heard);
          for (const PlanEntry& each : request_.rows)
            if (by.count(each.serial) == 0) return false;
          return true;
        },
        &tally, &failure);
    if (!surveyed) {
      outcome_.end = ApplyEnd::Cancelled;
      return false;
    }
    heard_ = tally.Heard();
    if (failure) outcome_.failure = *failure;
    // No request left this host: a silent serial says nothing of the tracker.
    if (tally.Count().sent == 0) {
      outcome_.end = ApplyEnd::PortFailed;
      return false;
    }
    return true;
  }

  bool InPlan(uint32_t serial) const {
    if (planSerials_.empty())
      for (const PlanEntry& each : request_.rows) planSerials_.insert(each.serial);
    return planSerials_.count(serial) != 0;
  }

  // A static row that would leave its tracker out of this host's reach is a
  // plan error, unless asked for.
  bool JudgeReach() {
    if (request_.offLink) return true;
    bool clean = true;
    for (size_t i = 0; i < request_.rows.size(); ++i) {
      if (entry(i).dhcp || ended_.count(i) != 0) continue;
      if (!OutOfReach(session_.HostInterfaces(), entry(i).setting)) continue;
      row(i).planError = true;
      row(i).field = PlanField::Address;
      End(i, RowEnd::Refused, RowWhy::OffLink);
      clean = false;
    }
    return clean;
  }

  bool JudgeSerials() {
    bool clean = true;
    const std::map<uint32_t, std::vector<uint32_t>> by = AddressesBySerial(heard_);
    for (size_t i = 0; i < request_.rows.size(); ++i) {
      if (ended_.count(i) != 0) continue; // refused by the rules already
      const auto found = by.find(entry(i).serial);
      const std::vector<uint32_t> addresses = found != by.end() ? found->second : std::vector<uint32_t>();
      if (addresses.size() == 1) {
        row(i).from = addresses[0];
        continue;
      }
      if (addresses.empty() && request_.skipMissing) {
        End(i, RowEnd::NotFound, RowWhy::DoesNotAnswer); // a row of its own: the rest goes ahead
        continue;
      }
      row(i).planError = true;
      row(i).field = PlanField::Serial;
      if (addresses.empty()) {
        End(i, RowEnd::NotFound, RowWhy::DoesNotAnswer);
      } else {
        End(i, RowEnd::Refused, RowWhy::SeveralAddresses);
        row(i).addresses = addresses;
      }
      clean = false;
    }
    return clean;
  }

  // The planned addresses: already there, this host's, another tracker's,
  // held by a tracker of the plan (fine if it moves first), or checked.
  void JudgeAddresses() {
    std::map<uint32_t, size_t> holder; // the plan's trackers by where they answer
    for (size_t i = 0; i < request_.rows.size(); ++i)
      if (ended_.count(i) == 0) holder[row(i).from] = i;
    std::map<uint32_t, uint32_t> strangers; // trackers not in the plan, by address
    for (const Sighting& seen : heard_)
      if (!InPlan(seen.serial)) strangers.emplace(seen.address, seen.serial);
    std::vector<size_t> toCheck;
    std::vector<uint32_t> addresses;
    for (size_t i = 0; i < request_.rows.size(); ++i) {
      if (ended_.count(i) != 0) continue; // a tracker that does not answer (skipped)
      const PlanEntry& e = entry(i);
      if (e.dhcp) {
        if (e.dhcpSeenAt != 0 && e.dhcpSeenAt == row(i).from) {
          row(i).to = row(i).from;
          End(i, RowEnd::Already, RowWhy::AtLeaseAddress);
        }
        continue;
      }
      const uint32_t address = e.setting.address;
      if (row(i).from == address) {
        // Its own address: nothing to check. Done only when the mask and
        // gateway are known to be in place too; else the setting goes again.
        if (e.settingSeen) End(i, RowEnd::Already, RowWhy::AtPlannedAddress);
        continue;
      }
      if (Holds(session_.OwnAddresses(), address)) {
        End(i, RowEnd::InUse, RowWhy::OwnAddress);
        continue;
      }
      if (holder.count(address) != 0) continue; // a tracker of the plan: it answers every check
      const auto other = strangers.find(address);
      if (other != strangers.end()) {
        End(i, RowEnd::InUse, RowWhy::TakenByTracker);
        row(i).otherSerial = other->second;
        continue;
      }
      toCheck.push_back(i);
      addresses.push_back(address);
    }
    // The scratch addresses the rings will want are checked in the same
    // batch: the rings are known already, since every member's planned
    // address is held by another member, which no check can end.
    const std::vector<uint32_t> scratch = ScratchCandidates();
    addresses.insert(addresses.end(), scratch.begin(), scratch.end());
    const std::vector<AddressCheck> checks = CheckWithBegun(addresses);
    if (cancelled_) return;
    for (size_t k = 0; k < toCheck.size(); ++k) {
      RowOutcome& r = row(toCheck[k]);
      TakenBy(checks[k], &r);
      if (checks[k].freedom != Freedom::Free) ended_.insert(toCheck[k]);
    }
    for (size_t k = toCheck.size(); k < addresses.size(); ++k) checked_[addresses[k]] = checks[k];
  }

  // The rings of the moves of the rows still going: the planned setting of
  // each ring's first member.
  std::vector<StaticSetting> RingSettings(const std::vector<size_t>& moving) const {
    std::vector<Move> moves;
    for (size_t i : moving)
      moves.push_back({outcome_.rows[i].from, entry(i).dhcp ? 0 : entry(i).setting.address});
    std::vector<uint32_t> standIns;
    for (size_t k = 0; k < moves.size(); ++k) standIns.push_back(uint32_t(k + 1));
    std::vector<StaticSetting> settings;
    for (const Step& step : OrderMoves(moves, standIns).steps)
      if (step.toScratch) settings.push_back(entry(moving[step.move]).setting);
    return settings;
  }

  // The addresses a scratch search would try first, or the one asked for.
  std::vector<uint32_t> ScratchCandidates() const {
    std::vector<size_t> going;
    for (size_t i = 0; i < request_.rows.size(); ++i)
      if (ended_.count(i) == 0) going.push_back(i);
    const std::vector<StaticSetting> rings = RingSettings(going);
    if (rings.empty()) return {};
    if (request_.scratch) return {*request_.scratch};
    std::set<uint32_t> spoken = Spoken();
    std::vector<uint32_t> candidates;
    constexpr size_t kSpare = 4; // for the ones that turn out taken
    for (size_t r = 0; r < rings.size(); ++r) {
      if (r > 0 && NetworkOf(Ipv4Address(rings[r].address), rings[r].mask) ==
                       NetworkOf(Ipv4Address(rings[r - 1].address), rings[r - 1].mask))
        continue;
      size_t want = kSpare;
      for (const StaticSetting& other : rings)
        want += NetworkOf(Ipv4Address(other.address), other.mask) ==
                NetworkOf(Ipv4Address(rings[r].address), rings[r].mask);
      for (uint32_t a : Candidates(rings[r], spoken)) {
        if (want-- == 0) break;
        candidates.push_back(a);
        spoken.insert(a);
      }
    }
    return candidates;
  }

  // Addresses of the subnet of `planned` that no one speaks for, from the top down.
  static std::vector<uint32_t> Candidates(const StaticSetting& planned, const std::set<uint32_t>& spoken) {
    const uint32_t network = SubnetNetworkAddress(planned.address, planned.mask);
    const uint32_t broadcast = SubnetBroadcastAddress(planned.address, planned.mask);
    std::vector<uint32_t> candidates;
    for (uint32_t a = broadcast - 1; a > network && candidates.size() < kScratchCandidates; --a) {
      if (spoken.count(a) != 0) continue;
      StaticSetting setting = planned;
      setting.address = a;
      if (FirstFault(setting, CommandLineRules()) != SettingFault::None) continue;
      candidates.push_back(a);
    }
    return candidates;
  }

  // The check of `address`: from the batch when it was in it.
  AddressCheck CheckOf(uint32_t address) {
    const auto known = checked_.find(address);
    if (known != checked_.end()) return known->second;
    const AddressCheck check = Check({address}, 1)[0];
    if (check.freedom != Freedom::Cancelled) checked_[address] = check;
    return check;
  }

  // The rows that move. A row whose planned address is held by a tracker of
  // the plan that does not move cannot go either.
  std::vector<size_t> Moving() {
    // Who waits for whom: a static row for the tracker of the plan on its address.
    std::map<uint32_t, size_t> holder;
    for (size_t i = 0; i < request_.rows.size(); ++i) holder[row(i).from] = i;
    std::map<size_t, std::vector<size_t>> waiters;
    for (size_t i = 0; i < request_.rows.size(); ++i) {
      if (entry(i).dhcp) continue;
      const auto it = holder.find(entry(i).setting.address);
      if (it != holder.end() && it->second != i) waiters[it->second].push_back(i);
    }
    // From every row that does not move, to those that wait for it, and on.
    std::vector<size_t> stuck(ended_.begin(), ended_.end());
    while (!stuck.empty()) {
      const size_t j = stuck.back();
      stuck.pop_back();
      for (size_t i : waiters[j]) {
        if (ended_.count(i) != 0) continue;
        End(i, RowEnd::InUse, RowWhy::HolderWillNotMove);
        row(i).otherSerial = entry(j).serial;
        stuck.push_back(i);
      }
    }
    std::vector<size_t> moving;
    for (size_t i = 0; i < request_.rows.size(); ++i)
      if (ended_.count(i) == 0) moving.push_back(i);
    return moving;
  }

  // Every address that must not be a scratch address.
  std::set<uint32_t> Spoken() const {
    std::set<uint32_t> spoken(session_.OwnAddresses().begin(), session_.OwnAddresses().end());
    for (const Sighting& seen : heard_) spoken.insert(seen.address);
    for (const PlanEntry& e : request_.rows) {
      if (e.dhcp) continue;
      spoken.insert(e.setting.address);
      if (e.setting.gateway != 0) spoken.insert(e.setting.gateway);
    }
    return spoken;
  }

  // A free address in the subnet of `planned`, none of `spoken`: those
  // checked already first, then the others a batch at a time.
  std::optional<uint32_t> SearchScratch(const StaticSetting& planned, std::set<uint32_t>* spoken) {
    std::vector<uint32_t> unchecked;
    for (uint32_t a : Candidates(planned, *spoken)) {
      const auto known = checked_.find(a);
      if (known == checked_.end()) {
        unchecked.push_back(a);
      } else if (known->second.freedom == Freedom::Free) {
        spoken->insert(a);
        return a;
      }
    }
    for (size_t first = 0; first < unchecked.size(); first += 8) {
      const std::vector<uint32_t> batch(unchecked.begin() + first,
                                        unchecked.begin() + std::min(unchecked.size(), first + 8));
      const std::vector<AddressCheck> checks = Check(batch, batch.size());
      if (cancelled_) return std::nullopt;
      for (size_t k = 0; k < batch.size(); ++k) checked_[batch[k]] = checks[k];
      for (size_t k = 0; k < batch.size(); ++k) {
        if (checks[k].freedom != Freedom::Free) continue;
        spoken->insert(batch[k]);
        return batch[k];
      }
      if (request_.stop.Requested()) {
        cancelled_ = true;
        break;
      }
    }
    return std::nullopt;
  }

  // The scratch address asked for: free by the same checks, in the subnet
  // of every ring's planned addresses, on a network of this host.
  bool CheckGivenScratch(uint32_t scratch, const std::vector<StaticSetting>& ringSettings) {
    outcome_.scratch = scratch;
    for (const StaticSetting& planned : ringSettings) {
      StaticSetting setting = planned;
      setting.address = scratch;
      if (!InSameSubnet(scratch, planned.address, planned.mask) ||
          !OnLink(session_.HostInterfaces(), scratch)) {
        outcome_.scratchTrouble = ScratchTrouble::NotOnLink;
        return false;
      }
      // A host of the subnet that the rules refuse with the ring's setting
      // (its gateway, say): said in the rules' words.
      const SettingFault fault = FirstFault(setting, CommandLineRules());
      if (fault != SettingFault::None) {
        outcome_.scratchTrouble = ScratchTrouble::Refused;
        outcome_.scratchFault = fault;
        outcome_.scratchSetting = setting;
        return false;
      }
    }
    const std::set<uint32_t> spoken = Spoken();
    if (spoken.count(scratch) != 0) {
      outcome_.scratchTrouble = ScratchTrouble::Taken;
      outcome_.scratchWhy =
          Holds(session_.OwnAddresses(), scratch) ? RowWhy::OwnAddress : RowWhy::TakenByTracker;
      for (const Sighting& seen : heard_)
        if (seen.address == scratch) outcome_.scratchSerial = seen.serial;
      if (outcome_.scratchWhy == RowWhy::TakenByTracker && outcome_.scratchSerial == 0)
        outcome_.scratchWhy = RowWhy::None;
      return false;
    }
    const AddressCheck check = CheckOf(scratch);
    if (check.freedom == Freedom::Free) return true;
    if (check.freedom == Freedom::Cancelled) return false;
    RowOutcome taken;
    TakenBy(check, &taken);
    outcome_.scratchTrouble = ScratchTrouble::Taken;
    outcome_.scratchWhy = taken.why;
    return false;
  }

  bool Order(const std::vector<size_t>& moving) {
    std::vector<Move> moves;
    for (size_t i : moving) moves.push_back({row(i).from, entry(i).dhcp ? 0 : entry(i).setting.address});
    const std::vector<StaticSetting> ringSettings = RingSettings(moving);
    outcome_.rings = ringSettings.size();
    std::vector<uint32_t> scratch;
    if (!ringSettings.empty()) {
      if (request_.scratch) {
        if (!CheckGivenScratch(*request_.scratch, ringSettings)) return false;
        scratch.push_back(*request_.scratch);
      } else {
        std::set<uint32_t> spoken = Spoken();
        for (const StaticSetting& planned : ringSettings) {
          const std::optional<uint32_t> found = SearchScratch(planned, &spoken);
          if (!found) {
            outcome_.scratchTrouble = ScratchTrouble::NoneFree;
            outcome_.scratch = planned.address & planned.mask;
            return false;
          }
          scratch.push_back(*found);
        }
        outcome_.scratch = scratch[0];
      }
    }
    const MoveOrder order = OrderMoves(moves, scratch);
    for (const Step& step : order.steps) {
      const size_t i = moving[step.move];
      ApplyStep out;
      out.row = i;
      out.from = step.from;
      out.to = step.to;
      out.toScratch = step.toScratch;
      out.after = step.after == Step::kNone ? ApplyStep().after : step.after;
      const PlanEntry& e = entry(i);
      out.datagramSize = e.dhcp ? BuildDhcpCommand(out.datagram, sizeof out.datagram, e.serial)
                                : BuildStaticCommand(out.datagram, sizeof out.datagram, e.serial, step.to,
                                                     e.setting.mask, e.setting.gateway);
      if (step.toScratch) {
        row(i).viaScratch = true;
        row(i).scratchAddress = step.to;
      }
      outcome_.steps.push_back(out);
    }
    return true;
  }

  const ApplyRequest& request_;
  ApplyOutcome outcome_;
  TrackerSession session_;
  std::vector<Sighting> heard_; // everything the survey heard
  std::set<size_t> ended_;      // rows with their end
  mutable std::set<uint32_t> planSerials_;
  std::map<uint32_t, AddressCheck> checked_;     // scratch candidates checked so far
  std::unique_ptr<HeardHardware> heardHardware_; // of the trackers the survey heard, for the checks
  std::unique_ptr<StartedChecks> begun_;         // the checks begun with the survey
  bool cancelled_ = false;                       // a stop cut the checks of the addresses short
};

} // namespace

ApplyOutcome ApplyPlan(const ApplyRequest& request) { return Run(request).Go(); }

} // namespace netrova::config
