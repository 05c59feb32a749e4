// A write in steps for a front that paces them itself, a window message at
// a time, instead of handing the whole write to one blocking call: the
// requests of a survey and which answers are new, the checks of a new static
// address before its command, and where the tracker was seen after it. The
// verdicts are those of the rest of the core; the pacing is the caller's.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "config/address_checks.h"
#include "config/cancel_wait.h"
#include "config/dhcp_resend.h"
#include "config/host_networks.h"
#include "link/link_result.h"
#include "link/sock_server.h"

namespace netrova::config {

// --- the survey ------------------------------------------------------------

// The requests of one survey, as a discovery sends them (RequestListens):
// `requests` spread over the first half of `seconds`, as many again where
// the first ones show loss. The caller sends each request when told and
// hands over every answer; an answer is one for the list when its tracker
// (serial and address) answered the current request more often than any
// earlier one, so that the extra requests list nobody twice while a tracker
// that answers each request twice still shows so.
class SurveyPlan {
 public:
  static constexpr int kRequests = 3;     // as `netrova discover`
  static constexpr double kSeconds = 2.0; // its default round

  explicit SurveyPlan(int requests = kRequests, double seconds = kSeconds);

  // A request goes out now (the first one right at the start). How long it
  // listens, in milliseconds, before the next is due; Done() once the last
  // one has gone.
  uint32_t Sent();
  bool Done() const { return sent_ >= inRound_; }
  int SentCount() const { return sent_; }
  // An answer to the requests sent so far: true when it is new for the list.
  bool Heard(uint32_t serial, uint32_t address);

 private:
  struct Count {
    int listed = 0;        // rows given for it so far
    int inCurrent = 0;     // answers to the current request
    int lastRequest = -1;  // the request it was last counted for
    int earlyAnswered = 0; // how many of the requests before the last it answered
  };
  int requests_;
  double seconds_;
  int sent_ = 0;
  int inRound_;
  bool lossSeen_ = false;
  std::map<uint64_t, Count> counts_;
};

// --- before the command ------------------------------------------------------

// What this host is, as the checks need it: the interfaces that are up and
// every address of its own.
struct HostView {
  Interfaces interfaces;
  std::vector<uint32_t> own;
};
HostView ReadHostView();

// What the checks found at a new static address.
enum class NewAddressFinding {
  Free,
  OwnAddress,    // an address of this host
  ProbeAnswered, // a host answered the echo request
  ArpAnswered,   // a host answered ARP for it (one that drops echo requests)
  NeighbourHeld, // this host's neighbour table holds a hardware address for it
  CannotCheck,   // the probe or ARP could not run: no evidence either way
  Cancelled,
};

// Checks `address` (address number) as a write of the core does: this
// host's own addresses, then the probe (up to `probeWaitMs`), ARP and the
// neighbour table on the networks of `host`. Blocks for up to about the
// probe's wait; a cancel ends it early.
NewAddressFinding CheckNewAddress(uint32_t address, const HostView& host, uint32_t probeWaitMs,
                                  const Cancel& cancel);

// Whether the finding holds the address for another device: no command.
bool HeldByAnother(NewAddressFinding finding);

// --- after the command -------------------------------------------------------

// Where a tracker answered in the rounds after its command: at the address
// it was asked to take, at the one it had, or somewhere else; and when the
// command goes out again, as a write of the core sends it again.
class CommandWatch {
 public:
  static constexpr int kMostSends = 3;       // commands in all
  static constexpr double kActSeconds = 2.0; // answers within this of a command say nothing of it

  CommandWatch(uint32_t serial, uint32_t newAddress, uint32_t oldAddress);

  // An answer of a round after the command; others' answers are ignored.
  void Heard(uint32_t serial, uint32_t address);
  // A round ended that began `sinceLastSend` seconds after the latest
  // command: true when it shows the command unheeded (the tracker answered
  // at its old address and not at the new one, past its time to act) and
  // fewer than kMostSends went out; the caller then sends it once more.
  bool RoundEnded(double sinceLastSend);
  int Sends() const { return sends_; }

  // Seen where it should be: the write is confirmed.
  bool SeenAtNew() const { return atNew_; }
  // Where it answers, as far as the rounds show: the new address when seen
  // there, else the old one, else another it answered from; nothing when it
  // answered nowhere.
  std::optional<uint32_t> Answers() const;

 private:
  uint32_t serial_;
  uint32_t new_;
  uint32_t old_;
  bool atNew_ = false;
  bool atOld_ = false;
  bool atOldInRound_ = false;
  std::optional<uint32_t> elsewhere_;
  int sends_ = 1;
};

// Where a tracker answered in the rounds after its DHCP command. Where it
// should end up is not known beforehand: an address it did not answer from
// before the command (a lease, or its fallback) says it acted; answers only
// where it was are judged by the DHCP resend rule, which sends the command
// again and, once no more may go, takes them as an address kept.
class DhcpWatch {
 public:
  static constexpr DhcpResendRule kRule{CommandWatch::kMostSends, CommandWatch::kActSeconds, 5.0};

  enum class Verdict {
    Watching, // nothing seen that tells
    Moved,    // answered from an address it did not have: it acted
    Kept,     // answered only where it was, long enough after its last command
    Lost,     // answered nowhere in a closing round long after its last command
  };

  // `before`: the addresses the tracker answered from before the command.
  DhcpWatch(uint32_t serial, std::vector<uint32_t> before);

  // An answer of a round after the command; others' answers are ignored.
  void Heard(uint32_t serial, uint32_t address);
  // A round ended; it began `sinceLastSend` seconds after the latest
  // command and ends `sinceFirstSend` after the first. `closing`: nothing
  // waits for the tracker but this watch, so a round past the settling time
  // in which it answered nowhere ends it as lost. True when the command is to
  // go out once more (counted as sent).
  bool RoundEnded(double sinceFirstSend, double sinceLastSend, bool closing);

  Verdict Seen() const { return verdict_; }
  // Moved or kept: the tracker was seen where it should be.
  bool Confirmed() const { return verdict_ == Verdict::Moved || verdict_ == Verdict::Kept; }
  int Sends() const { return sends_; }
  // Where it answers, as far as the rounds show: a new address when seen at
  // one, else one it had; nothing when it answered nowhere.
  std::optional<uint32_t> Answers() const;

 private:
  uint32_t serial_;
  std::vector<uint32_t> before_;
  Verdict verdict_ = Verdict::Watching;
  std::optional<uint32_t> fresh_;  // first new address it answered from
  std::optional<uint32_t> stayed_; // an old one it answered from
  bool heardInRound_ = false;
  int sends_ = 1;
};

} // namespace netrova::config
