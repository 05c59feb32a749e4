// The live drawing of netrova watch on a terminal: what is written to turn
// one drawing into the next, played on a small terminal of the test's own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/netrova/screen_update.h"

namespace netrova {
namespace {

// A terminal of fixed size that plays the sequences a drawing uses (cursor
// up, down, forward, home, blank to the end of the line or the screen) and
// new lines that scroll at its bottom; it notes the rows that were written
// and how many characters.
class Terminal {
 public:
  Terminal(int width, int height) : width_(width), rows_(size_t(height), std::string(size_t(width), ' ')) {}

  void Write(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        if (++row_ == int(rows_.size())) { // scrolls
          rows_.erase(rows_.begin());
          rows_.push_back(std::string(size_t(width_), ' '));
          --row_;
          ++scrolled_;
          std::set<int> moved; // the rows written move up with the rest
          for (int row : written_)
            if (row > 0) moved.insert(row - 1);
          written_ = moved;
        }
      } else if (c == '\033') {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[++i], '[');
        int count = 0;
        bool counted = false;
        while (i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '9') {
          count = count * 10 + (bytes[++i] - '0');
          counted = true;
        }
        ASSERT_LT(i + 1, bytes.size());
        if (!counted) count = 1;
        Sequence(bytes[++i], count);
      } else {
        ASSERT_LT(column_, width_ - 1) << "a line reached the last column";
        rows_[size_t(row_)][size_t(column_++)] = c;
        written_.insert(row_);
        ++characters_;
      }
    }
  }

  // A new size, as a terminal that keeps its rows and cuts or pads them.
  void Resize(int width, int height) {
    width_ = width;
    for (std::string& row : rows_) row.resize(size_t(width), ' ');
    rows_.resize(size_t(height), std::string(size_t(width), ' '));
    if (row_ >= height) row_ = height - 1;
  }

  // The rows from `from` on, without their trailing blanks.
  std::vector<std::string> Shown(int from) const {
    std::vector<std::string> shown;
    for (size_t r = size_t(from); r < rows_.size(); ++r)
      shown.push_back(rows_[r].substr(0, rows_[r].find_last_not_of(' ') + 1));
    return shown;
  }

  int row() const { return row_; }
  int column() const { return column_; }
  int scrolled() const { return scrolled_; }
  const std::set<int>& written() const { return written_; }
  int characters() const { return characters_; }
  void Forget() {
    written_.clear();
    characters_ = 0;
    scrolled_ = 0;
  }

 private:
  void Sequence(char letter, int count) {
    switch (letter) {
      case 'A': row_ = std::max(0, row_ - count); break;
      case 'B': row_ = std::min(int(rows_.size()) - 1, row_ + count); break;
      case 'C': column_ = std::min(width_ - 1, column_ + count); break;
      case 'H': row_ = column_ = 0; break;
      case 'K':
        rows_[size_t(row_)].replace(size_t(column_), std::string::npos, size_t(width_ - column_), ' ');
        break;
      case 'J':
        Sequence('K', 1);
        for (size_t r = size_t(row_) + 1; r < rows_.size(); ++r) rows_[r].assign(size_t(width_), ' ');
        break;
      default: ADD_FAILURE() << "a sequence the drawing does not use: " << letter;
    }
  }

  int width_;
  std::vector<std::string> rows_;
  int row_ = 0, column_ = 0;
  int scrolled_ = 0;
  std::set<int> written_;
  int characters_ = 0;
};

const std::string kHeader = "serial address      last seen";

TEST(ScreenBytes, OnlyTheRowsThatDifferAreWrittenAndTheScreenShowsTheNewDrawing) {
  const std::vector<std::string> table = {
      kHeader, "1 10.0.0.1   12:00:00", "2 10.0.0.2   12:00:00", "3 10.0.0.3   12:00:00", "", "round 1"};
  const struct {
    const char* what;
    std::vector<std::string> before, after;
    int width, height;  // the terminal's size for `after`; 0: as for `before` (40 x 12)
    std::set<int> rows; // written, counted from the drawing's first row
  } cases[] = {
      {"nothing changes: nothing is written", table, table, 0, 0, {}},
      {"a row changes, and the round's line",
       table,
       {kHeader, "1 10.0.0.1   12:00:00", "2 10.0.0.2   12:00:02", "3 10.0.0.3   12:00:00", "", "round 2"},
       0,
       0,
       {2, 5}},
      {"a row appears in the middle: it, and each row that it moved down",
       table,
       {kHeader, "1 10.0.0.1   12:00:00", "4 10.0.0.20  12:00:02", "2 10.0.0.2   12:00:00",
        "3 10.0.0.3   12:00:00", "", "round 2"},
       0,
       0,
       {2, 3, 4, 6}}, // the blank row is blanked, nothing written
      {"a row goes: each row that moved up, and the last old one is blanked",
       table,
       {kHeader, "1 10.0.0.1   12:00:00", "3 10.0.0.3   12:00:00", "", "round 1"},
       0,
       0,
       {2, 4}},
      {"the last rows go: nothing is written, they are blanked",
       table,
       {kHeader, "1 10.0.0.1   12:00:00"},
       0,
       0,
       {}},
      {"a drawing that grows past the terminal's bottom scrolls it",
       table,
       {kHeader, "1 10.0.0.1   12:00:00", "2 10.0.0.2   12:00:00", "3 10.0.0.3   12:00:00",
        "4 10.0.0.4   12:00:00", "5 10.0.0.5   12:00:00", "6 10.0.0.6   12:00:00", "7 10.0.0.7   12:00:00",
        "", "round 1"},
       0,
       0,
       {4, 5, 6, 7, 9}},
      {"the terminal grows wider: all is drawn anew from its top", table, table, 60, 12, {0, 1, 2, 3, 5}},
      {"the terminal grows shorter: all is drawn anew from its top", table, table, 40, 9, {0, 1, 2, 3, 5}},
  };
  for (const auto& c : cases) {
    Terminal terminal(40, 12);
    terminal.Write("$ netrova watch\r\n$ netrova watch\r\n"); // what was on the terminal before
    const DrawnScreen before = LayOut(c.before, 40, 12, 1);
    terminal.Write(ScreenBytes(DrawnScreen(), before));
    ASSERT_EQ(terminal.Shown(2).size(), 10u);
    terminal.Forget();

    const bool resized = c.width != 0;
    if (resized) terminal.Resize(c.width, c.height);
    const DrawnScreen after = LayOut(c.after, resized ? c.width : 40, resized ? c.height : 12, 1);
    const std::string bytes = ScreenBytes(before, after);
    terminal.Write(bytes);

    // The cursor stands below the new drawing, which is on the screen, and
    // only blank rows below it.
    EXPECT_EQ(terminal.column(), 0) << c.what;
    const int top = terminal.row() - int(after.lines.size());
    ASSERT_GE(top, 0) << c.what;
    std::vector<std::string> expected = after.lines;
    expected.resize(terminal.Shown(top).size());
    EXPECT_EQ(terminal.Shown(top), expected) << c.what;
    // Above it, what was there (the lines scrolled away aside), unless a new
    // size cleared the screen.
    if (!resized) {
      EXPECT_EQ(top, 2 - terminal.scrolled()) << c.what;
    }
    if (!resized && top > 0) {
      EXPECT_EQ(terminal.Shown(top - 1)[0], "$ netrova watch") << c.what;
    }
    std::set<int> rows;
    for (int row : terminal.written()) rows.insert(row - top);
    EXPECT_EQ(rows, c.rows) << c.what;
    if (c.rows.empty() && c.before.size() == c.after.size()) {
      EXPECT_EQ(bytes, "") << c.what;
    }
  }
}

// A row whose time changed is written from its first difference: the rest
// of the row stays as it is on the terminal.
TEST(ScreenBytes, ARowIsWrittenFromItsFirstDifference) {
  const DrawnScreen before = LayOut({kHeader, "1 10.0.0.1   12:00:00", "round 1"}, 40, 12, 1);
  const DrawnScreen after = LayOut({kHeader, "1 10.0.0.1   12:00:04", "round 1"}, 40, 12, 1);
  // Up two rows, 20 columns on, the new "4", the rest of the row blanked,
  // and back down below the drawing.
  EXPECT_EQ(ScreenBytes(before, after), "\033[2A\r\033[20C4\033[K\033[2B\r");
  // A line that is now shorter: blanked from where it ends.
  const DrawnScreen shorter = LayOut({kHeader, "1 10.0.0.1", "round 1"}, 40, 12, 1);
  EXPECT_EQ(ScreenBytes(before, shorter), "\033[2A\r\033[10C\033[K\033[2B\r");
  // Past a character that is not ASCII the bytes are no longer columns: the
  // line is written from there.
  const DrawnScreen accented = LayOut({"d\xc3\xa9j\xc3\xa0 1"}, 40, 12, 1);
  const DrawnScreen next = LayOut({"d\xc3\xa9j\xc3\xa0 2"}, 40, 12, 1);
  EXPECT_EQ(ScreenBytes(accented, next), "\033[1A\r\033[1C\xc3\xa9j\xc3\xa0 2\033[K\033[1B\r");
}

TEST(LayOut, ALineIsCutShortOfTheLastColumnAndNotInsideACharacter) {
  const struct {
    int width;
    std::string line, shown;
  } cases[] = {
      {11, "0123456789", "0123456789"},
      {10, "0123456789", "012345678"},
      {10, "01234567\xc3\xa9", "01234567"}, // the two bytes of one character would not fit
      {10,
       "0123456\xc3\xa9"
       "9",
       "0123456\xc3\xa9"},             // they fit
      {0, "0123456789", "0123456789"}, // a width the terminal did not say
  };
  for (const auto& c : cases) {
    const DrawnScreen screen = LayOut({c.line}, c.width, 0, 1);
    ASSERT_EQ(screen.lines.size(), 1u);
    EXPECT_EQ(screen.lines[0], c.shown) << c.width << " " << c.line;
  }
  // More lines than the terminal's rows: as FitTerminalHeight leaves them.
  EXPECT_EQ(LayOut({"a", "b", "c", "d", "e"}, 60, 4, 1).lines,
            std::vector<std::string>({"a", "... 3 more lines than the terminal holds", "e"}));
}

} // namespace
} // namespace netrova
