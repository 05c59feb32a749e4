// What `netrova watch` keeps from round to round: one row per tracker (a
// serial at an address), and the changes that each round of answers brings.
// Pure: times come in from the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netrova {

// One answer of a round.
struct Sighting {
  uint32_t serial = 0;
  std::string address;
  uint32_t status = 1;
  std::string mac; // empty when unknown
};

struct WatchRow {
  uint32_t serial = 0;
  std::string address;
  std::string previous; // the address it answered from before it moved; empty when it never did
  uint32_t status = 1;
  std::string mac;
  int64_t firstSeen = 0; // milliseconds, as the caller counts them
  int64_t lastSeen = 0;
  int missed = 0; // rounds in a row without an answer
};

enum class ChangeKind {
  Appeared, // a serial at an address not seen before
  Moved,    // a serial seen before, now at a new address instead of an old one
  Status,   // a new status word
  Gone,     // no answer in as many rounds in a row as the table is given
};

const char* ChangeWord(ChangeKind kind); // "appeared", "moved", "status", "gone"

struct Change {
  ChangeKind kind = ChangeKind::Appeared;
  WatchRow row; // as it is after the change; for Gone, as it was last seen
};

class WatchTable {
 public:
  static constexpr int kRoundsToGone = 3;

  // A tracker is gone after `roundsToGone` rounds in a row without it (at
  // least 1): on a lossy LAN one round in a few misses a tracker that is there.
  explicit WatchTable(int roundsToGone = kRoundsToGone) : roundsToGone_(roundsToGone < 1 ? 1 : roundsToGone) {}

  // One round's answers (distinct addresses), heard at `now`. The changes,
  // in the order of the answers, then every Gone in the order of the rows.
  // A serial heard at a new address while one of its old addresses went
  // unanswered has moved from there; otherwise it has appeared there.
  std::vector<Change> Round(const std::vector<Sighting>& heard, int64_t now);

  // The trackers not gone, in the order they appeared.
  const std::vector<WatchRow>& Rows() const { return rows_; }

  // The hardware address a row holds for `serial` at `address`; empty when
  // it has none, so that a caller looks it up only then.
  std::string KnownMac(uint32_t serial, const std::string& address) const;

 private:
  int roundsToGone_;
  std::vector<WatchRow> rows_;
};

} // namespace netrova
