// What netrova watch makes of its rounds: which answers are a tracker that
// appeared, moved, changed its status or is gone, and what its row keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tools/netrova/terminal.h"
#include "tools/netrova/wall_clock.h"
#include "tools/netrova/watch_table.h"

namespace netrova {
namespace {

// "70010@192.168.0.170" (status 1) or "70010@192.168.0.170#3".
Sighting Seen(const std::string& text) {
  // Without a '#' the status stays at whatever a new Sighting holds, which the comment above gives
  // as 1. The hardware address is not set here; tests that need one assign it afterwards.
  Sighting seen;
  const size_t at = text.find('@'), hash = text.find('#');
  seen.serial = uint32_t(std::stoul(text.substr(0, at)));
  seen.address = text.substr(at + 1, hash == std::string::npos ? std::string::npos : hash - at - 1);
  if (hash != std::string::npos) seen.status = uint32_t(std::stoul(text.substr(hash + 1)));
  return seen;
}

// "moved 70010 192.168.0.71 from 192.168.0.170", "status 70010 192.168.0.170 3".
std::string Describe(const Change& change) {
  const WatchRow& row = change.row;
  std::string text =
      std::string(ChangeWord(change.kind)) + " " + std::to_string(row.serial) + " " + row.address;
  // The old address is added for a move only and the status word for a status change only, so an
  // "appeared" line stays the same whatever status came with it.
  if (change.kind == ChangeKind::Moved) text += " from " + row.previous;
  if (change.kind == ChangeKind::Status) text += " " + std::to_string(row.status);
  return text;
}

// One step of a case: the answers fed to the table and the changes expected back, in order. An
// empty second list means that the round must report nothing.
struct Round {
  std::vector<std::string> heard;
  std::vector<std::string> changes;
};

TEST(WatchTable, EachRoundGivesTheChangesItBrings) {
  const struct {
    const char* what;
    std::vector<Round> rounds;
  } cases[] = {
      {"a tracker that starts, moves and stops",
       {{{}, {}},
        {{"70010@192.168.0.170"}, {"appeared 70010 192.168.0.170"}},
        {{"70010@192.168.0.170"}, {}},
        {{"70010@192.168.0.71"}, {"moved 70010 192.168.0.71 from 192.168.0.170"}},
        {{}, {}},
        {{}, {}},
        {{}, {"gone 70010 192.168.0.71"}},
        {{}, {}}}},
      {"two missed rounds are not three: an answer starts the count again",
       {{{"1@10.0.0.1"}, {"appeared 1 10.0.0.1"}},
        {{}, {}},
        {{}, {}},
        {{"1@10.0.0.1"}, {}},
        {{}, {}},
        {{}, {}},
        {{}, {"gone 1 10.0.0.1"}}}},
      {"a new status word",
       {{{"1@10.0.0.1"}, {"appeared 1 10.0.0.1"}},
        {{"1@10.0.0.1#3"}, {"status 1 10.0.0.1 3"}},
        {{"1@10.0.0.1#3"}, {}}}},
      {"a tracker that moves after missing a round",
       {{{"1@10.0.0.1"}, {"appeared 1 10.0.0.1"}},
        {{}, {}},
        {{"1@10.0.0.9"}, {"moved 1 10.0.0.9 from 10.0.0.1"}}}},
      {"a second address of a serial that still answers at the first has appeared; answering there alone, it "
       "has moved there at once",
       {{{"1@10.0.0.1"}, {"appeared 1 10.0.0.1"}},
        {{"1@10.0.0.1", "1@10.0.0.2"}, {"appeared 1 10.0.0.2"}},
        {{"1@10.0.0.2"}, {"moved 1 10.0.0.2 from 10.0.0.1"}},
        {{"1@10.0.0.2"}, {}},
        {{"1@10.0.0.2"}, {}},
        {{}, {}},
        {{}, {}},
        {{}, {"gone 1 10.0.0.2"}}}},
      {"two addresses of a serial known together: a lost answer of one is no move",
       {{{"1@10.0.0.1", "1@10.0.0.2"}, {"appeared 1 10.0.0.1", "appeared 1 10.0.0.2"}},
        {{"1@10.0.0.2"}, {}},
        {{"1@10.0.0.1"}, {}},
        {{"1@10.0.0.1", "1@10.0.0.2"}, {}}}},
      {"another serial at the address of a missing one appears; the missing one goes",
       {{{"1@10.0.0.1"}, {"appeared 1 10.0.0.1"}},
        {{"2@10.0.0.1"}, {"appeared 2 10.0.0.1"}},
        {{"2@10.0.0.1"}, {}},
        {{"2@10.0.0.1"}, {"gone 1 10.0.0.1"}}}},
      {"of two addresses of a serial, the unanswered one moved",
       {{{"1@10.0.0.1", "1@10.0.0.2"}, {"appeared 1 10.0.0.1", "appeared 1 10.0.0.2"}},
        {{"1@10.0.0.2", "1@10.0.0.3"}, {"moved 1 10.0.0.3 from 10.0.0.1"}}}},
      {"changes come in the order heard, the gone ones last",
       {{{"1@10.0.0.1", "2@10.0.0.2"}, {"appeared 1 10.0.0.1", "appeared 2 10.0.0.2"}},
        {{"3@10.0.0.3", "2@10.0.0.2#7"}, {"status 2 10.0.0.2 7", "appeared 3 10.0.0.3"}},
        {{"3@10.0.0.3", "2@10.0.0.2#7"}, {}},
        {{"4@10.0.0.4", "3@10.0.0.3#5", "2@10.0.0.2#7"},
         {"status 3 10.0.0.3 5", "appeared 4 10.0.0.4", "gone 1 10.0.0.1"}}}},
  };
  for (const auto& c : cases) {
    WatchTable table;
    int64_t now = 0;
    for (size_t r = 0; r < c.rounds.size(); ++r) {
      std::vector<Sighting> heard;
      for (const std::string& text : c.rounds[r].heard) heard.push_back(Seen(text));
      std::vector<std::string> changes;
      for (const Change& change : table.Round(heard, now += 1000)) changes.push_back(Describe(change));
      EXPECT_EQ(changes, c.rounds[r].changes) << c.what << ", round " << r + 1;
    }
  }
}

// A long watch under churn: gone trackers are forgotten after their time,
// so that the table holds about what answers, not every serial ever heard.
TEST(WatchTable, AGoneTrackerIsForgottenAfterItsTimeAndTheTableStaysSmall) {
  WatchTable table(1, 10000);
  table.Round({Seen("1@10.0.0.1")}, 1000);
  table.Round({}, 2000); // gone at 2000
  table.Round({}, 11000);
  ASSERT_EQ(table.Rows().size(), 1u);
  EXPECT_TRUE(table.Rows()[0].gone);
  table.Round({}, 12000);
  EXPECT_TRUE(table.Rows().empty());
  // Back after it was forgotten: it has appeared, as a tracker never seen.
  std::vector<std::string> changes;
  for (const Change& change : table.Round({Seen("1@10.0.0.1")}, 13000)) changes.push_back(Describe(change));
  EXPECT_EQ(changes, std::vector<std::string>{"appeared 1 10.0.0.1"});

  // A device that answers with new serials every round, and one tracker
  // that changes its address every round: the table does not grow.
  WatchTable churned(3, 60000);
  size_t most = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<Sighting> heard = {Seen("7@10.0.1." + std::to_string(round % 250 + 1))};
    for (int n = 0; n < 50; ++n) heard.push_back(Seen(std::to_string(100000 + round * 50 + n) + "@10.0.0.9"));
    churned.Round(heard, int64_t(round) * 2000);
    if (churned.Rows().size() > most) most = churned.Rows().size();
  }
  // 50 new serials a round, kept while missing (3 rounds) and gone (30 rounds of 2 s).
  EXPECT_LE(most, size_t(50 * 34 + 1));
}

// Follows one row through a missed round, a move, a second hardware address and its going,
// checking at each stage which fields are carried over and which are renewed.
TEST(WatchTable, ARowKeepsWhenItWasFirstAndLastSeenWhereItWasAndItsHardware) {
  WatchTable table;
  Sighting seen = Seen("70010@192.168.0.170");
  seen.mac = "02:00:00:00:00:01";
  table.Round({seen}, 1000);
  table.Round({}, 2000);
  Sighting moved = Seen("70010@192.168.0.71");
  const std::vector<Change> changes = table.Round({moved}, 3000); // looked up nothing this time
  // An assertion that ends the test, because the next line reads the first element.
  ASSERT_EQ(changes.size(), 1u);
  const WatchRow& row = changes[0].row;
  // The move continues the old row: first seen stays at 1000 from the old address, while last seen
  // becomes 3000. The missed round at 2000 leaves no trace in either.
  EXPECT_EQ(row.firstSeen, 1000);
  EXPECT_EQ(row.lastSeen, 3000);
  EXPECT_EQ(row.previous, "192.168.0.170");
  EXPECT_EQ(row.mac, "02:00:00:00:00:01");
  // The lookup goes by serial and present address together. After the move the address learned at
  // .170 is found under .71, and the old pair gives an empty string.
  EXPECT_EQ(table.KnownMac(70010, "192.168.0.71"), "02:00:00:00:00:01");
  EXPECT_EQ(table.KnownMac(70010, "192.168.0.170"), "");

  moved.mac = "02:00:00:00:00:02"; // a row that has its hardware address keeps it
  table.Round({moved}, 4000);
  ASSERT_EQ(table.Rows().size(), 1u);
  EXPECT_EQ(table.Rows()[0].mac, "02:00:00:00:00:01");
  // The same sighting whose hardware address was passed over still counts as an answer and renews
  // the time.
  EXPECT_EQ(table.Rows()[0].lastSeen, 4000);

  // Three silent rounds, at 5000, 6000 and 7000, reach the default limit. The time of going is
  // that of the round that decided it, 7000, while last seen stays at the last answer, 4000.
  for (int64_t now = 5000; now <= 7000; now += 1000) table.Round({}, now);
  ASSERT_EQ(table.Rows().size(), 1u); // gone, and still there with when it went
  EXPECT_TRUE(table.Rows()[0].gone);
  EXPECT_EQ(table.Rows()[0].goneAt, 7000);
  EXPECT_EQ(table.Rows()[0].lastSeen, 4000);
}

// "1 10.0.0.1 live", "1 10.0.0.1 gone at 4000": a row as the tests read it.
std::string DescribeRow(const WatchRow& row) {
  return std::to_string(row.serial) + " " + row.address +
         (row.gone ? " gone at " + std::to_string(row.goneAt) : std::string(" live"));
}

TEST(WatchTable, AGoneTrackerStaysMarkedWithItsTimeAndIsLiveAgainWhenItAnswers) {
  struct Step {
    std::vector<std::string> heard;
    std::vector<std::string> changes;
    std::vector<std::string> rows; // after the round
  };
  const struct {
    const char* what;
    int roundsToGone;
    std::vector<Step> rounds; // at 1000, 2000, ...
  } cases[] = {
      {"gone stays, with when it went, and goes only once",
       3,
       {{{"1@10.0.0.1"}, {"appeared 1 10.0.0.1"}, {"1 10.0.0.1 live"}},
        {{}, {}, {"1 10.0.0.1 live"}},
        {{}, {}, {"1 10.0.0.1 live"}},
        {{}, {"gone 1 10.0.0.1"}, {"1 10.0.0.1 gone at 4000"}},
        {{}, {}, {"1 10.0.0.1 gone at 4000"}},
        {{}, {}, {"1 10.0.0.1 gone at 4000"}}}},
      {"back again at its address: appeared, in its own row, live",
       3,
       {{{"1@10.0.0.1"}, {"appeared 1 10.0.0.1"}, {"1 10.0.0.1 live"}},
        {{}, {}, {"1 10.0.0.1 live"}},
        {{}, {}, {"1 10.0.0.1 live"}},
        {{}, {"gone 1 10.0.0.1"}, {"1 10.0.0.1 gone at 4000"}},
        {{"1@10.0.0.1#4"}, {"appeared 1 10.0.0.1"}, {"1 10.0.0.1 live"}},
        {{}, {}, {"1 10.0.0.1 live"}},
        {{}, {}, {"1 10.0.0.1 live"}},
        {{}, {"gone 1 10.0.0.1"}, {"1 10.0.0.1 gone at 8000"}}}},
      {"back at another address: appeared there; the gone row stays",
       1,
       {{{"1@10.0.0.1"}, {"appeared 1 10.0.0.1"}, {"1 10.0.0.1 live"}},
        {{}, {"gone 1 10.0.0.1"}, {"1 10.0.0.1 gone at 2000"}},
        {{"1@10.0.0.9"}, {"appeared 1 10.0.0.9"}, {"1 10.0.0.1 gone at 2000", "1 10.0.0.9 live"}}}},
      {"the others go on beside a gone one, in the order they appeared",
       1,
       {{{"1@10.0.0.1", "2@10.0.0.2"},
         {"appeared 1 10.0.0.1", "appeared 2 10.0.0.2"},
         {"1 10.0.0.1 live", "2 10.0.0.2 live"}},
        {{"2@10.0.0.2"}, {"gone 1 10.0.0.1"}, {"1 10.0.0.1 gone at 2000", "2 10.0.0.2 live"}},
        {{"2@10.0.0.7"},
         {"moved 2 10.0.0.7 from 10.0.0.2"},
         {"1 10.0.0.1 gone at 2000", "2 10.0.0.7 live"}}}},
  };
  for (const auto& c : cases) {
    WatchTable table(c.roundsToGone);
    int64_t now = 0;
    for (size_t r = 0; r < c.rounds.size(); ++r) {
      std::vector<Sighting> heard;
      for (const std::string& text : c.rounds[r].heard) heard.push_back(Seen(text));
      std::vector<std::string> changes, rows;
      for (const Change& change : table.Round(heard, now += 1000)) changes.push_back(Describe(change));
      for (const WatchRow& row : table.Rows()) rows.push_back(DescribeRow(row));
      EXPECT_EQ(changes, c.rounds[r].changes) << c.what << ", round " << r + 1;
      EXPECT_EQ(rows, c.rounds[r].rows) << c.what << ", round " << r + 1;
    }
  }
}

// On a lossy LAN a round misses a tracker now and then: it is gone only after
// as many rounds in a row without it as the table was given.
TEST(WatchTable, GoneComesAfterTheRoundsItIsGivenAndAnAnswerBetweenStartsThemAgain) {
  struct Case {
    int roundsToGone;
    const char* answers; // per round after the first: '+' answered, '-' missed
    int goneAfterRound;  // 0: never gone
  } cases[] = {
      {1, "-", 1},    {3, "--", 0},    {3, "---", 3}, {3, "--+--", 0},
      {5, "----", 0}, {5, "-----", 5}, {0, "-", 1}, // less than one round counts as one
  };
  for (const Case& c : cases) {
    WatchTable table(c.roundsToGone);
    table.Round({Seen("1@10.0.0.1")}, 0);
    int gone = 0;
    for (int r = 0; c.answers[r] != '\0'; ++r) {
      std::vector<Sighting> heard;
      if (c.answers[r] == '+') heard.push_back(Seen("1@10.0.0.1"));
      for (const Change& change : table.Round(heard, 1000 * (r + 1)))
        if (change.kind == ChangeKind::Gone) gone = r + 1;
    }
    EXPECT_EQ(gone, c.goneAfterRound) << c.roundsToGone << " rounds, " << c.answers;
  }
}

// Learning the address fills the existing row without counting as a change: the second round
// differs from the first only in that and reports nothing.
TEST(WatchTable, AHardwareAddressLearnedLaterFillsTheRow) {
  WatchTable table;
  table.Round({Seen("1@10.0.0.1")}, 1000);
  EXPECT_EQ(table.KnownMac(1, "10.0.0.1"), "");
  Sighting seen = Seen("1@10.0.0.1");
  seen.mac = "02:00:00:00:00:03";
  EXPECT_TRUE(table.Round({seen}, 2000).empty());
  EXPECT_EQ(table.KnownMac(1, "10.0.0.1"), "02:00:00:00:00:03");
}

// "A x3 1000-3000": a warning line as the tests read it.
std::string DescribeLine(const WarningLine& line) {
  return line.text + " x" + std::to_string(line.count) + " " + std::to_string(line.first) + "-" +
         std::to_string(line.last);
}

TEST(WarningLog, RepeatedWarningsCountOnTheirLineAndADifferentOneStartsANewLine) {
  const std::string A = "UDP port 40975 is already in use by another program; trying again at the next round";
  const std::string B = "Qev: Unknown error. (sending: Winsock error 10051, the network is unreachable)";
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> rounds; // at 1000, 2000, ...
    std::vector<std::string> lines;
  } cases[] = {
      {"one warning", {{A}}, {A + " x1 1000-1000"}},
      {"the same warning three rounds in a row", {{A}, {A}, {A}}, {A + " x3 1000-3000"}},
      {"quiet rounds between do not part them", {{A}, {}, {}, {A}}, {A + " x2 1000-4000"}},
      {"a different warning starts a new line", {{A}, {A}, {B}}, {A + " x2 1000-2000", B + " x1 3000-3000"}},
      {"and the first one again another",
       {{A}, {B}, {A}},
       {A + " x1 1000-1000", B + " x1 2000-2000", A + " x1 3000-3000"}},
      {"a round of two warnings, again", {{B, A}, {B, A}}, {B + " x2 1000-2000", A + " x2 1000-2000"}},
      {"part of the last round's warnings is a new round of its own",
       {{B, A}, {A}},
       {B + " x1 1000-1000", A + " x1 1000-1000", A + " x1 2000-2000"}},
      {"the latest five lines are kept",
       {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"7"}},
       {"3 x1 3000-3000", "4 x1 4000-4000", "5 x1 5000-5000", "6 x1 6000-6000", "7 x2 7000-8000"}},
  };
  for (const auto& c : cases) {
    WarningLog log;
    int64_t now = 0;
    for (const std::vector<std::string>& round : c.rounds) log.Round(round, now += 1000);
    std::vector<std::string> lines;
    for (const WarningLine& line : log.Lines()) lines.push_back(DescribeLine(line));
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

// The drawing, with its times in the zone it is given: a moved tracker says
// where it was, a gone one when it went, a repeated warning how often.
TEST(WatchScreen, DrawsGoneAndMovedTrackersAndCountedWarningsInTheZoneGiven) {
  WatchTable table(1);
  const int64_t t0 = 1700000000000; // 2023-11-14T22:13:20Z
  Sighting a = Seen("70001@192.168.0.168"), b = Seen("70011@192.168.0.171");
  a.mac = "06:7f:a0:96:e0:52";
  table.Round({a, b}, t0);
  table.Round({Seen("70001@192.168.0.72")}, t0 + 2000);
  WarningLog warnings;
  const std::string taken =
      "UDP port 40975 is already in use by another program; trying again at the next round";
  warnings.Round({taken}, t0 + 2000);
  warnings.Round({taken}, t0 + 4000);
  const std::vector<std::string> expected = {
      "serial     address         status     mac                first seen  last seen",
      "70001      192.168.0.72    1          06:7f:a0:96:e0:52  23:43:20    23:43:22",
      "           moved from 192.168.0.168",
      "70011      192.168.0.171   1          -                  23:43:20    23:43:20",
      "           gone at 23:43:22",
      "",
      "the footer",
      "23:43:24  2 times since 23:43:22: " + taken,
  };
  EXPECT_EQ(ScreenLines(table, warnings, "the footer", 90), expected);

  // Rows by address as numbers, whatever order they appeared in.
  WatchTable sorted;
  sorted.Round({Seen("3@192.168.0.100"), Seen("1@192.168.0.9"), Seen("4@10.0.0.1"), Seen("2@192.168.0.10")},
               t0);
  std::vector<std::string> addresses;
  for (const std::string& line : ScreenLines(sorted, WarningLog(), "", 0))
    if (line.size() > 11 && line[0] != 's' && line[0] != ' ') addresses.push_back(line.substr(11, 15));
  EXPECT_EQ(addresses, std::vector<std::string>(
                           {"10.0.0.1       ", "192.168.0.9    ", "192.168.0.10   ", "192.168.0.100  "}));

  const std::vector<std::string> empty = {
      "serial     address         status     mac                first seen  last seen", "(no tracker)", "",
      "the footer"};
  EXPECT_EQ(ScreenLines(WatchTable(), WarningLog(), "the footer", 0), empty);
}

TEST(WallClock, TimesOfDayInAZoneAndTheZonesName) {
  const struct {
    int64_t millis;
    int offsetMinutes;
    const char* time;
    const char* zone;
  } cases[] = {
      {0, 0, "00:00:00", "UTC"},
      {1700000000999, 0, "22:13:20", "UTC"},
      {1700000000000, 60, "23:13:20", "UTC+01:00"},
      {1700000000000, 120, "00:13:20", "UTC+02:00"}, // the next day
      {1700000000000, -210, "18:43:20", "UTC-03:30"},
      {1700000000000, 345, "03:58:20", "UTC+05:45"},
      {1700000000000, -23 * 60, "23:13:20", "UTC-23:00"}, // the day before
      {-1, 0, "23:59:59", "UTC"},                         // before 1970
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeOfDayText(c.millis, c.offsetMinutes), c.time) << c.millis << " " << c.offsetMinutes;
    EXPECT_EQ(ZoneText(c.offsetMinutes), c.zone) << c.offsetMinutes;
  }
}

#ifndef _WIN32
// The local zone's offset, with TZ set as a field engineer's machine has it.
TEST(WallClock, TheLocalOffsetIsTheZonesOwn) {
  const char* before = std::getenv("TZ");
  const std::string kept = before != nullptr ? before : "";
  const struct {
    const char* tz;
    int64_t millis;
    int offset;
  } cases[] = {
      {"UTC0", 1700000000000, 0},     {"XST-5:30", 1700000000000, 330}, {"XST3", 1700000000000, -180},
      {"XST-13", 1703980800000, 780}, // 2023-12-31T00:00:00Z: already 2024 there
      {"XST11", 1704067200000, -660}, // 2024-01-01T00:00:00Z: still 2023 there
  };
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(LocalOffsetMinutes(c.millis), c.offset) << c.tz;
  }
  if (before != nullptr)
    setenv("TZ", kept.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
#endif

// A drawing taller than the terminal would scroll, and the next drawing in
// place would land below its start: the middle gives way, the footer stays.
TEST(LiveScreen, ADrawingKeepsWithinTheTerminalsRows) {
  // One row is left for the cursor, so height 7 shows six lines. With a tail of 2 that is three
  // from the top, the notice and the last two, hiding "c" and "d". Height 4 shows three: the
  // notice takes one, the tail is cut from 5 to 2 and nothing remains for the top.
  const std::vector<std::string> seven = {"header", "a", "b", "c", "d", "footer", "warning"};
  const struct {
    int height;
    size_t tail;
    std::vector<std::string> shown;
  } cases[] = {
      {0, 2, seven}, // the terminal does not say
      {8, 2, seven}, // room for every line and the cursor below them
      {7, 2, {"header", "a", "b", "... 2 more lines than the terminal holds", "footer", "warning"}},
      {7, 1, {"header", "a", "b", "c", "... 2 more lines than the terminal holds", "warning"}},
      {4, 5, {"... 5 more lines than the terminal holds", "footer", "warning"}}, // the tail itself gives way
  };
  for (const auto& c : cases) EXPECT_EQ(FitTerminalHeight(seven, c.height, c.tail), c.shown) << c.height;
}

} // namespace
} // namespace netrova
