// What netrova watch makes of its rounds: which answers are a tracker that
// appeared, moved, changed its status or is gone, and what its row keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/netrova/watch_table.h"

namespace netrova {
namespace {

// "70010@192.168.0.170" (status 1) or "70010@192.168.0.170#3".
Sighting Seen(const std::string& text) {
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
  if (change.kind == ChangeKind::Moved) text += " from " + row.previous;
  if (change.kind == ChangeKind::Status) text += " " + std::to_string(row.status);
  return text;
}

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
      {"a second address of a serial that still answers at the first has appeared",
       {{{"1@10.0.0.1"}, {"appeared 1 10.0.0.1"}},
        {{"1@10.0.0.1", "1@10.0.0.2"}, {"appeared 1 10.0.0.2"}},
        {{"1@10.0.0.2"}, {}},
        {{"1@10.0.0.2"}, {}},
        {{"1@10.0.0.2"}, {"gone 1 10.0.0.1"}}}},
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

TEST(WatchTable, ARowKeepsWhenItWasFirstAndLastSeenWhereItWasAndItsHardware) {
  WatchTable table;
  Sighting seen = Seen("70010@192.168.0.170");
  seen.mac = "02:00:00:00:00:01";
  table.Round({seen}, 1000);
  table.Round({}, 2000);
  Sighting moved = Seen("70010@192.168.0.71");
  const std::vector<Change> changes = table.Round({moved}, 3000); // looked up nothing this time
  ASSERT_EQ(changes.size(), 1u);
  const WatchRow& row = changes[0].row;
  EXPECT_EQ(row.firstSeen, 1000);
  EXPECT_EQ(row.lastSeen, 3000);
  EXPECT_EQ(row.previous, "192.168.0.170");
  EXPECT_EQ(row.mac, "02:00:00:00:00:01");
  EXPECT_EQ(table.KnownMac(70010, "192.168.0.71"), "02:00:00:00:00:01");
  EXPECT_EQ(table.KnownMac(70010, "192.168.0.170"), "");

  moved.mac = "02:00:00:00:00:02"; // a row that has its hardware address keeps it
  table.Round({moved}, 4000);
  ASSERT_EQ(table.Rows().size(), 1u);
  EXPECT_EQ(table.Rows()[0].mac, "02:00:00:00:00:01");
  EXPECT_EQ(table.Rows()[0].lastSeen, 4000);

  for (int64_t now = 5000; now <= 7000; now += 1000) table.Round({}, now);
  EXPECT_TRUE(table.Rows().empty());
}

// On a lossy LAN a round misses a tracker now and then: it is gone only after
// as many rounds in a row without it as the table was given.
TEST(WatchTable, GoneComesAfterTheRoundsItIsGivenAndAnAnswerBetweenStartsThemAgain) {
  struct Case {
    int roundsToGone;
    const char* answers; // per round after the first: '+' answered, '-' missed
    int goneAfterRound;  // 0: never gone
  } cases[] = {
      {1, "-", 1},
      {3, "--", 0},
      {3, "---", 3},
      {3, "--+--", 0},
      {5, "----", 0},
      {5, "-----", 5},
      {0, "-", 1}, // less than one round counts as one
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

TEST(WatchTable, AHardwareAddressLearnedLaterFillsTheRow) {
  WatchTable table;
  table.Round({Seen("1@10.0.0.1")}, 1000);
  EXPECT_EQ(table.KnownMac(1, "10.0.0.1"), "");
  Sighting seen = Seen("1@10.0.0.1");
  seen.mac = "02:00:00:00:00:03";
  EXPECT_TRUE(table.Round({seen}, 2000).empty());
  EXPECT_EQ(table.KnownMac(1, "10.0.0.1"), "02:00:00:00:00:03");
}

} // namespace
} // namespace netrova
