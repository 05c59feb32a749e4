#include "config/discovery.h"

#include <unordered_map>
#include <vector>

#include "config/session.h"
#include "link/address_rules.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace netrova::config {

namespace {

// Another program may hold the tracker port for a moment (`netrova watch`
// holds it up to a second per round): waited for as a set call does.
constexpr uint32_t kPortWaitMs = 3000;
// A miss in the neighbour table is looked up again at most this often: the
// table of a LAN of a thousand trackers is read a few times, not a thousand.
constexpr uint64_t kTableRereadMicros = 100000;
// How long the trackers prompted for their hardware address have to answer.
constexpr uint32_t kPromptWaitMs = 500;

// The interface that `through` names: an address this host holds, or a
// name. 0 when none has it.
uint32_t InterfaceNamed(const std::string& through, const Interfaces& interfaces) {
  if (const std::optional<Ipv4Address> address = Ipv4Address::Parse(through.c_str())) {
    for (const platform::InterfaceAddress& each : interfaces)
      if (each.address == address->Number()) return each.index;
    return 0;
  }
  const uint32_t index = platform::InterfaceIndexOfName(through.c_str());
  for (const platform::InterfaceAddress& each : interfaces)
    if (index != 0 && each.index == index) return index;
  return 0;
}

// The hardware addresses of the trackers as they come in.
class HardwareBook {
 public:
  explicit HardwareBook(const Interfaces& interfaces) : interfaces_(interfaces) { Read(); }

  // The tracker's hardware address when the table knows it; false when it
  // is on-link and unknown yet: prompted, to be asked again by Finish.
  bool Look(FoundTracker* tracker) {
    if (Lookup(tracker)) return true;
    if (platform::MonotonicMicros() - readAt_ >= kTableRereadMicros) {
      Read();
      if (Lookup(tracker)) return true;
    }
    if (!OnLink(interfaces_, tracker->address) || !prompt_.Send(tracker->address)) return true;
    promptedAt_ = platform::MonotonicMicros();
    return false;
  }

  // After the prompts had their time, counted from the last one sent (the
  // round itself mostly gave it them): what the table knows now.
  void Finish(std::vector<FoundTracker>* held, const Cancel& cancel) {
    if (held->empty()) return;
    const uint64_t due = promptedAt_ + uint64_t(kPromptWaitMs) * 1000;
    const uint64_t now = platform::MonotonicMicros();
    if (!cancel.Requested() && due > now) prompt_.AwaitAnswers(uint32_t((due - now + 999) / 1000));
    Read();
    for (FoundTracker& tracker : *held) Lookup(&tracker);
  }

 private:
  void Read() {
    table_.clear();
    platform::ReadNeighbourTable(&table_);
    readAt_ = platform::MonotonicMicros();
  }
  bool Lookup(FoundTracker* tracker) const {
    const platform::Neighbour* entry = platform::FindNeighbour(table_, tracker->address);
    if (entry == nullptr) return false;
    tracker->hardware = entry->hardware;
    return true;
  }

  const Interfaces& interfaces_;
  std::vector<platform::Neighbour> table_;
  uint64_t readAt_ = 0;
  uint64_t promptedAt_ = 0; // when the last prompt went out
  platform::ResolutionPrompt prompt_;
};

} // namespace

double RequestListens(double seconds, int requests, int index, bool lossSeen) {
  if (requests <= 1) return seconds;
  if (lossSeen && index >= requests - 1) {
    // The last of the first requests and as many again, evenly over the
    // third quarter; the last one listens through the fourth.
    if (index == 2 * requests - 1) return seconds / 4;
    return seconds / 4 / requests;
  }
  // The requests go out over the first half, evenly; the last one listens
  // through the second half, so that late answers to any of them still come.
  if (index == requests - 1) return seconds / 2;
  return seconds / 2 / (requests - 1);
}

int RequestsInRound(int requests, bool lossSeen) {
  if (requests <= 1) return 1;
  return lossSeen ? 2 * requests : requests;
}

bool AnswersShowLoss(const std::vector<int>& answers, int requests) {
  if (requests < 1) return false;
  // Nobody answered: every request lost, or nobody there. An empty LAN is
  // asked a few more times; nothing else costs that.
  if (answers.empty()) return true;
  for (const int each : answers)
    if (each < requests) return true;
  return false;
}

DiscoverReport Discover(const DiscoverRequest& request, const Cancel& cancel,
                        const std::function<void(const FoundTracker&)>& found) {
  DiscoverReport report;
  TrackerSession session;
  const TrackerSession::Opened opened = session.Open(kPortWaitMs, cancel);
  if (opened.cancelled) {
    report.end = DiscoverEnd::Cancelled;
    return report;
  }
  if (opened.takenHere) {
    report.end = DiscoverEnd::PortTaken;
    return report;
  }
  for (const LinkError& error : opened.failure) {
    report.end = error.step == LinkStep::Bind && error.code == platform::wsa::kAddressInUse
                     ? DiscoverEnd::PortTaken
                     : DiscoverEnd::System;
    report.failure = error;
    return report;
  }
  // No interface to broadcast on: nothing could be sent, and silence would say nothing.
  if (session.HostInterfaces().empty()) {
    report.end = DiscoverEnd::NoInterface;
    return report;
  }
  if (!request.through.empty()) {
    const uint32_t index = InterfaceNamed(request.through, session.HostInterfaces());
    if (index == 0 || !session.LimitDiscoveryTo(index)) {
      report.end = DiscoverEnd::NoInterface;
      return report;
    }
  }

  HardwareBook book(session.HostInterfaces());
  // Every distinct tracker (serial and address), and its place in `answers`:
  // how many of the requests before the last it answered.
  std::unordered_map<uint64_t, size_t> seen;
  std::vector<int> answers;
  std::vector<FoundTracker> held; // waiting for their hardware address
  const int requests = request.requests < 1 ? 1 : request.requests;
  bool lossSeen = false;
  int inRound = requests;
  bool anySent = false;
  LinkError lastFailure{LinkStep::Send, 0};
  for (int i = 0; i < inRound; ++i) {
    if (i == requests - 1 && requests > 1) {
      lossSeen = AnswersShowLoss(answers, requests - 1);
      inRound = RequestsInRound(requests, lossSeen);
    }
    const auto heard = [&](const Sighting& each) {
      const uint64_t key = uint64_t(each.serial) << 32 | each.address;
      const auto [place, isNew] = seen.emplace(key, answers.size());
      if (isNew) answers.push_back(0);
      if (i < requests - 1) ++answers[place->second];
      if (!isNew) return;
      FoundTracker tracker{each.serial, each.address, each.status, {}};
      if (book.Look(&tracker))
        found(tracker);
      else
        held.push_back(tracker);
    };
    LinkResult sent;
    const bool going =
        session.Round(RequestListens(request.seconds, requests, i, lossSeen), cancel, heard, &sent);
    // SO_BROADCAST and SO_REUSEADDR may fail while the request goes out.
    if (!sent.Failed(LinkStep::Send)) anySent = true;
    for (const LinkError& error : sent) {
      report.sendTrouble.Add(error.step, error.code);
      if (error.step == LinkStep::Send) lastFailure = error;
    }
    if (!going) break;
  }
  // Even a cancelled discovery hands over every tracker it heard, with what
  // the table knows of it by now.
  book.Finish(&held, cancel);
  for (const FoundTracker& tracker : held) found(tracker);
  if (cancel.Requested()) {
    report.end = DiscoverEnd::Cancelled;
  } else if (!anySent && seen.empty()) {
    // An answer is evidence enough that a request went out somewhere.
    report.end = DiscoverEnd::System;
    report.failure = lastFailure;
  }
  return report;
}

} // namespace netrova::config
