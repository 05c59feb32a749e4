// What `netrova watch` keeps from round to round: one row per tracker (a
// serial at an address), the changes that each round of answers brings, the
// warnings of the rounds, and the drawing of it all on a terminal. Pure:
// times come in from the caller.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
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
  int missed = 0;     // rounds in a row without an answer
  bool gone = false;  // no answer in as many rounds in a row as the table is given
  int64_t goneAt = 0; // when it was found gone
};

enum class ChangeKind {
  Appeared, // a serial at an address not seen before
  Moved,    // a serial seen before, now at a new address instead of an old one
  Status,   // a new status word
  Gone,     // no answer in as many rounds in a row as the table is given
};
// A gone tracker that answers again at its address has appeared again.

const char* ChangeWord(ChangeKind kind); // "appeared", "moved", "status", "gone"

struct Change {
  ChangeKind kind = ChangeKind::Appeared;
  WatchRow row; // as it is after the change; for Gone, as it was last seen
};

class WatchTable {
 public:
  static constexpr int kRoundsToGone = 3;
  static constexpr int64_t kForgetAfterMs = 10 * 60 * 1000;

  // A tracker is gone after `roundsToGone` rounds in a row without it (at
  // least 1): on a lossy LAN one round in a few misses a tracker that is there.
  // A gone one is forgotten `forgetAfterMs` after it went, so that the table
  // of a long watch holds what is there, not every serial ever heard.
  explicit WatchTable(int roundsToGone = kRoundsToGone, int64_t forgetAfterMs = kForgetAfterMs)
      : roundsToGone_(roundsToGone < 1 ? 1 : roundsToGone), forgetAfterMs_(forgetAfterMs) {}

  // One round's answers (distinct addresses), heard at `now`. The changes,
  // in the order of the answers, then every Gone in the order of the rows.
  // A serial heard at a new address while one of its old addresses (not
  // gone) went unanswered has moved from there; otherwise it has appeared
  // there. A second address of a serial that came up while the first still
  // answered, and now answers while the first is silent, is where the
  // tracker moved: at once, without waiting for the first to be gone.
  std::vector<Change> Round(const std::vector<Sighting>& heard, int64_t now);

  // Every tracker seen, in the order they first appeared; a gone one stays,
  // marked, until it answers again or is forgotten.
  const std::vector<WatchRow>& Rows() const { return rows_; }

  // The hardware address a row holds for `serial` at `address`; empty when
  // it has none, so that a caller looks it up only then.
  std::string KnownMac(uint32_t serial, const std::string& address) const;

 private:
  // The rows that a move left (not answered, not gone), each with a Moved
  // change of the row it moved to.
  std::vector<bool> MovesFromSilentAddresses(const std::vector<bool>& answered, int64_t now,
                                             std::vector<Change>* changes);
  // Drops the rows moved from, and the gone ones past their time.
  void Forget(const std::vector<bool>& moved, int64_t now);
  // The row of `serial` at `address`, or rows_.size().
  size_t Find(uint32_t serial, const std::string& address) const;
  // Each row's serial and place, sorted: a serial's rows are together, in
  // the order of rows_.
  using SerialRows = std::vector<std::pair<uint32_t, size_t>>;
  // The entries of bySerial_ for `serial`: its rows as the last round left them.
  std::pair<SerialRows::const_iterator, SerialRows::const_iterator> RowsOf(uint32_t serial) const;
  // Indexes the rows as they are after a round: a round at a big site looks
  // up each answer, and must not walk every row for each.
  void IndexRows();

  int roundsToGone_;
  int64_t forgetAfterMs_;
  std::vector<WatchRow> rows_;
  SerialRows bySerial_; // one array, rebuilt in place each round
};

// The rows sorted by address, as numbers (then by serial).
std::vector<const WatchRow*> RowsByAddress(const WatchTable& table);

// The warnings of the rounds, as a terminal shows them: a round whose
// warnings are those of the last round that had any counts again on their
// lines instead of adding new ones; other warnings start lines of their own.
// The latest kLinesKept lines are kept.
struct WarningLine {
  std::string text;
  int64_t first = 0; // when it was first said
  int64_t last = 0;  // and last
  int count = 1;     // how many rounds said it
};

class WarningLog {
 public:
  static constexpr size_t kLinesKept = 5;

  // The warnings of one round at `now`, in the order said; none: nothing changes.
  void Round(const std::vector<std::string>& warnings, int64_t now);

  const std::vector<WarningLine>& Lines() const { return lines_; }

 private:
  std::vector<WarningLine> lines_;
  size_t lastRound_ = 0; // how many of the lines, at the end, the last round with warnings said
};

// The drawing of a watch on a terminal: the table (a moved tracker with
// where it was, a gone one with when it went), a blank line, `footer`, then
// the warnings. Times are of day, in the zone `offsetMinutes` east of UTC.
std::vector<std::string> ScreenLines(const WatchTable& table, const WarningLog& warnings,
                                     const std::string& footer, int offsetMinutes);

} // namespace netrova
