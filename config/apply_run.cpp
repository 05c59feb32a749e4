#include "config/apply_run.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "config/dhcp_resend.h"
#include "config/hardware.h"
#include "config/host_networks.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace netrova::config {

namespace {

constexpr double kWatchRoundSeconds = 0.3; // the shared rounds that confirm the commands in flight
constexpr double kResendAfterSeconds =
    2;                               // a tracker still at its old address this long after a command lost it
constexpr int kMostStaticSends = 10; // a lossy LAN loses one in five: ten in a row almost never
// DHCP: resent every 2 s while the tracker stays at its old address, up to 8
// commands; still there 5 s after the last one: it kept it.
constexpr DhcpResendRule kDhcpResends{8, 2, 5};
constexpr double kStopWatchSeconds = 30; // after a stop, the sent commands are watched this long at most

// A round's sightings by serial, each serial's addresses in order: a site's
// round is read once, not once for each command in flight.
using SerialAddresses = std::unordered_map<uint32_t, std::vector<uint32_t>>;

SerialAddresses BySerial(const std::vector<Sighting>& heard) {
  SerialAddresses by;
  for (const Sighting& seen : heard) {
    std::vector<uint32_t>& addresses = by[seen.serial];
    if (!Holds(addresses, seen.address)) addresses.push_back(seen.address);
  }
  for (auto& each : by) std::sort(each.second.begin(), each.second.end());
  return by;
}

double SecondsSince(uint64_t micros) { return double(platform::MonotonicMicros() - micros) / 1e6; }

// A step while the plan runs.
struct Running {
  enum State { Waiting, InFlight, Confirmed, Ended } state = Waiting;
  uint64_t firstSent = 0;
  uint64_t lastSent = 0;
  int sends = 0;
};

class StepRun {
 public:
  StepRun(const ApplyRequest& request, TrackerSession& session, ApplyOutcome* outcome,
          std::set<size_t>* ended)
      : request_(request), session_(session), outcome_(*outcome), ended_(*ended) {}

  void Go() {
    running_.assign(outcome_.steps.size(), Running());
    // The hardware address of every tracker that moves, where it is now.
    hardware_.assign(request_.rows.size(), Hardware());
    std::vector<size_t> movers;
    std::vector<uint32_t> froms;
    for (const ApplyStep& step : outcome_.steps) {
      if (step.toScratch || std::find(movers.begin(), movers.end(), step.row) != movers.end()) continue;
      movers.push_back(step.row);
      froms.push_back(row(step.row).from);
    }
    const std::vector<Hardware> found = HardwareOf(froms, session_.HostInterfaces());
    platform::ReadNeighbourTable(&tableBefore_);
    for (size_t k = 0; k < movers.size(); ++k) hardware_[movers[k]] = found[k];
    Tell();
    const size_t parallel = request_.parallel < 1 ? 1 : size_t(request_.parallel);
    bool stopped = false;
    uint64_t stoppedAt = 0;
    for (;;) {
      if (!stopped && request_.stop.Requested()) {
        stopped = true;
        stoppedAt = platform::MonotonicMicros();
      }
      size_t inFlight = 0;
      for (const Running& r : running_) inFlight += r.state == Running::InFlight;
      for (size_t s = 0; !stopped && s < running_.size() && inFlight < parallel; ++s) {
        if (!Ready(s)) continue;
        if (!Send(s)) {
          running_[s].state = Running::Ended;
          Finish(s, RowEnd::Failed, RowWhy::SendFailed);
          continue;
        }
        running_[s].state = Running::InFlight;
        ++inFlight;
      }
      if (inFlight == 0) break;
      std::vector<Sighting> heard;
      const bool watchOver = stopped && SecondsSince(stoppedAt) >= kStopWatchSeconds;
      if (watchOver || !session_.Round(kWatchRoundSeconds, request_.cutShort, &heard, nullptr)) {
        for (size_t s = 0; s < running_.size(); ++s)
          if (running_[s].state == Running::InFlight)
            Finish(s, RowEnd::Unconfirmed, watchOver ? RowWhy::WatchOver : RowWhy::CutShort);
        break;
      }
      const SerialAddresses bySerial = BySerial(heard);
      for (size_t s = 0; s < running_.size(); ++s)
        if (running_[s].state == Running::InFlight) Judge(s, bySerial, stopped);
      ConfirmArrivals();
      // A step that waits for one that ended will not go.
      for (size_t s = 0; s < running_.size(); ++s) SkipBehind(s, stopped);
    }
    for (size_t s = 0; s < running_.size(); ++s) SkipBehind(s, true);
  }

 private:
  const PlanEntry& entry(size_t row) const { return request_.rows[row]; }
  RowOutcome& row(size_t i) { return outcome_.rows[i]; }
  void End(size_t i, RowEnd end, RowWhy why) { EndRow(&outcome_, &ended_, i, end, why); }

  bool Direct(uint32_t address) const {
    return AimedDirectly(session_.OwnAddresses(), address) || OnLink(session_.HostInterfaces(), address);
  }

  // Sends step `s`'s command to where its tracker answers now; false with
  // the row's end when it could not be sent.
  bool Send(size_t s) {
    const ApplyStep& step = outcome_.steps[s];
    CSockServer& engine = session_.Engine();
    if (Direct(step.from) && !AimedDirectly(session_.OwnAddresses(), step.from)) {
      engine.AimAt(step.from);
    } else {
      (void)engine.SelectTarget(
          Ipv4Address(step.from)); // SO_BROADCAST again: the send says whether it mattered
    }
    const PlanEntry& e = entry(step.row);
    const LinkResult sent = e.dhcp
                                ? engine.SendDhcp(e.serial)
                                : engine.SendStaticIp(e.serial, step.to, e.setting.mask, e.setting.gateway);
    for (const LinkError& error : sent) {
      row(step.row).failure = error;
      return false;
    }
    Running& r = running_[s];
    const uint64_t now = platform::MonotonicMicros();
    if (r.sends == 0) r.firstSent = now;
    r.lastSent = now;
    ++r.sends;
    ++row(step.row).sends;
    return true;
  }

  bool Ready(size_t s) const {
    const ApplyStep& step = outcome_.steps[s];
    return running_[s].state == Running::Waiting &&
           (step.after == ApplyStep().after || running_[step.after].state == Running::Confirmed);
  }

  // The row of step `s` is over: confirmed with its last step, or ended.
  void Finish(size_t s, RowEnd end, RowWhy why) {
    running_[s].state = end == RowEnd::Confirmed ? Running::Confirmed : Running::Ended;
    if (outcome_.steps[s].toScratch && end == RowEnd::Confirmed) return; // half-way: its last step follows
    End(outcome_.steps[s].row, end, why);
    Tell();
  }

  void Tell() {
    if (!request_.progress) return;
    ApplyProgress now;
    now.done = ended_.size();
    now.total = request_.rows.size();
    for (size_t i : ended_) now.notAttempted += row(i).end == RowEnd::NotAttempted;
    for (const Running& r : running_) now.watching += r.state == Running::InFlight;
    request_.progress(now);
  }

  // What a round says of step `s` in flight.
  void Judge(size_t s, const SerialAddresses& bySerial, bool stopped) {
    const ApplyStep& step = outcome_.steps[s];
    Running& r = running_[s];
    RowOutcome& out = row(step.row);
    const auto found = bySerial.find(entry(step.row).serial);
    const std::vector<uint32_t> seen = found != bySerial.end() ? found->second : std::vector<uint32_t>();
    const bool atOld = Holds(seen, step.from);
    if (entry(step.row).dhcp) {
      for (uint32_t where : seen) {
        if (where == step.from || atOld) continue;
        Arrived(s, where);
        return;
      }
      if (atOld) {
        out.stayed = true;
        switch (JudgeDhcpStay(kDhcpResends, r.sends, SecondsSince(r.firstSent), SecondsSince(r.lastSent),
                              request_.timeout, !stopped)) {
          case DhcpStay::Wait: break;
          case DhcpStay::SendAgain:
            if (!Send(s)) Finish(s, RowEnd::Failed, RowWhy::SendFailed);
            return;
          case DhcpStay::KeptIt:
            out.to = step.from;
            Finish(s, RowEnd::SameAddress, RowWhy::None);
            return;
        }
      }
    } else if (step.from == step.to) {
      // The setting again at the tracker's own address: what can be seen is
      // that it answers there once it has had its time to act.
      if (Holds(seen, step.to) && SecondsSince(r.lastSent) >= kResendAfterSeconds) {
        Finish(s, RowEnd::Confirmed, RowWhy::SettingUnseen);
        return;
      }
    } else {
      if (Holds(seen, step.to) && !atOld) {
        Arrived(s, step.to);
        return;
      }
      if (atOld) out.stayed = true;
      if (atOld && !Holds(seen, step.to) && !stopped && r.sends < kMostStaticSends &&
          SecondsSince(r.lastSent) >= kResendAfterSeconds) {
        if (!Send(s)) Finish(s, RowEnd::Failed, RowWhy::SendFailed);
        return;
      }
    }
    if (SecondsSince(r.firstSent) >= request_.timeout) Finish(s, RowEnd::Unconfirmed, RowWhy::NotConfirmed);
  }

  // Step `s`'s tracker answered at `where` and no longer where it was:
  // confirmed once its hardware address is known to be the same (below).
  void Arrived(size_t s, uint32_t where) { arrived_.push_back({s, where}); }

  // Where both addresses are on-link, the tracker at the new one must have
  // the hardware address the one at the old had: another device that
  // answers there with the serial is no confirmation.
  void ConfirmArrivals() {
    std::vector<uint32_t> asked;
    std::vector<std::pair<size_t, uint32_t>> checked;
    const Interfaces& interfaces = session_.HostInterfaces();
    for (const auto& [s, where] : arrived_) {
      const size_t i = outcome_.steps[s].row;
      if (hardware_[i] && OnLink(interfaces, where) && OnLink(interfaces, row(i).from)) {
        checked.push_back({s, where});
        asked.push_back(where);
      } else {
        Confirm(s, where);
      }
    }
    arrived_.clear();
    if (checked.empty()) return;
    const std::vector<Hardware> now = HardwareOf(asked, interfaces);
    for (size_t k = 0; k < checked.size(); ++k) {
      const auto [s, where] = checked[k];
      RowOutcome& out = row(outcome_.steps[s].row);
      if (now[k] && *now[k] == *hardware_[outcome_.steps[s].row]) {
        Confirm(s, where);
        continue;
      }
      if (now[k] && HeldBefore(tableBefore_, where, *now[k])) {
        // The table's entry from before the run, of whoever had the address
        // then: traffic to it has the system verify it, and learn afresh.
        if (nudged_.insert(where).second) (void)nudge_.Send(where);
        if (SecondsSince(running_[s].firstSent) >= request_.timeout)
          Finish(s, RowEnd::Unconfirmed, RowWhy::NotConfirmed);
        continue;
      }
      out.hardwareDiffers = true;
      out.seenAt = where;
      out.hardware = now[k] ? *now[k] : platform::HardwareAddress{};
      out.fromHardware = *hardware_[outcome_.steps[s].row];
      if (SecondsSince(running_[s].firstSent) >= request_.timeout)
        Finish(s, RowEnd::Unconfirmed, RowWhy::NotConfirmed);
    }
  }

  void Confirm(size_t s, uint32_t where) {
    if (entry(outcome_.steps[s].row).dhcp) row(outcome_.steps[s].row).to = where;
    Finish(s, RowEnd::Confirmed, RowWhy::None);
  }

  // Step `s`, still waiting, when what it waits for can no longer come.
  void SkipBehind(size_t s, bool stopped) {
    const ApplyStep& step = outcome_.steps[s];
    if (running_[s].state != Running::Waiting) return;
    const bool behindEnded = step.after != ApplyStep().after && running_[step.after].state == Running::Ended;
    if (!behindEnded && !stopped) return;
    running_[s].state = Running::Ended;
    const size_t i = step.row;
    if (ended_.count(i) != 0) return;
    RowOutcome& out = row(i);
    const bool atScratch = out.viaScratch && !step.toScratch;
    if (step.after != ApplyStep().after) out.otherSerial = entry(outcome_.steps[step.after].row).serial;
    if (atScratch && out.sends > 0) {
      End(i, RowEnd::NotAttempted, RowWhy::AtScratch);
    } else if (behindEnded) {
      End(i, RowEnd::InUse, RowWhy::HolderStays);
    } else {
      End(i, RowEnd::NotAttempted, step.after != ApplyStep().after ? RowWhy::StoppedHolder : RowWhy::Stopped);
    }
    Tell();
  }

  const ApplyRequest& request_;
  TrackerSession& session_;
  ApplyOutcome& outcome_;
  std::set<size_t>& ended_; // rows with their end
  std::vector<Running> running_;
  std::vector<Hardware> hardware_;                   // by row: where it answered before the run
  std::vector<std::pair<size_t, uint32_t>> arrived_; // steps seen where they should be, this round
  std::vector<platform::Neighbour> tableBefore_;     // the neighbour table before the first command
  platform::ResolutionPrompt nudge_;
  std::set<uint32_t> nudged_;
};

} // namespace

void EndRow(ApplyOutcome* outcome, std::set<size_t>* ended, size_t i, RowEnd end, RowWhy why) {
  outcome->rows[i].end = end;
  outcome->rows[i].why = why;
  ended->insert(i);
}

void RunSteps(const ApplyRequest& request, TrackerSession& session, ApplyOutcome* outcome,
              std::set<size_t>* ended) {
  StepRun(request, session, outcome, ended).Go();
}

} // namespace netrova::config
