#include "tools/netrova/screen_update.h"

#include <algorithm>

#include "tools/netrova/terminal.h"

namespace netrova {

namespace {

// "ESC [ count letter": a cursor move of `count` rows or columns.
std::string Sequence(size_t count, char letter) { return "\033[" + std::to_string(count) + letter; }

// How many bytes at the start of `a` and `b` are the same, up to the first
// byte that is not ASCII: up to there a byte is a column of the terminal.
size_t SameColumns(const std::string& a, const std::string& b) {
  size_t same = 0;
  while (same < a.size() && same < b.size() && a[same] == b[same] &&
         static_cast<unsigned char>(a[same]) < 0x80)
    ++same;
  return same;
}

// Moves the cursor from `*row` down or up to `target`. The rows up to
// `existing` (the one below the last line drawn) are on the screen, so the
// cursor moves to them; rows beyond are made by new lines, which scroll the
// terminal when the drawing reaches its bottom.
void MoveTo(size_t target, size_t existing, size_t* row, std::string* out) {
  if (target < *row) {
    *out += Sequence(*row - target, 'A');
  } else if (target > *row) {
    const size_t within = std::min(target, existing);
    if (within > *row) *out += Sequence(within - *row, 'B');
    out->append(target - std::max(within, *row), '\n');
  }
  *row = target;
}

} // namespace

DrawnScreen LayOut(const std::vector<std::string>& lines, int width, int height, size_t tail) {
  DrawnScreen screen;
  screen.width = width;
  screen.height = height;
  screen.lines = FitTerminalHeight(lines, height, tail);
  if (width <= 1) return screen;
  // Short of the last column: a line that filled it would leave the cursor
  // waiting to wrap, and some terminals wrap at once.
  const size_t room = size_t(width - 1);
  for (std::string& line : screen.lines) {
    if (line.size() <= room) continue;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut; // not inside a character
    line.resize(cut);
  }
  return screen;
}

ScreenEdits EditsBetween(const DrawnScreen& before, const DrawnScreen& after) {
  ScreenEdits edits;
  edits.whole = !before.lines.empty() && (before.width != after.width || before.height != after.height);
  for (size_t row = 0; row < after.lines.size(); ++row) {
    const std::string& line = after.lines[row];
    if (edits.whole || row >= before.lines.size()) {
      edits.lines.push_back({row, 0, line});
      continue;
    }
    const std::string& old = before.lines[row];
    if (old == line) continue;
    const size_t column = SameColumns(old, line);
    edits.lines.push_back({row, column, line.substr(column)});
  }
  return edits;
}

std::string ScreenBytes(const DrawnScreen& before, const DrawnScreen& after) {
  const ScreenEdits edits = EditsBetween(before, after);
  std::string out;
  size_t existing = before.lines.size();
  if (edits.whole) {
    out = "\033[H\033[J"; // to the top, and blank it all
    existing = 0;
  }
  size_t row = existing;
  for (const LineEdit& edit : edits.lines) {
    MoveTo(edit.row, existing, &row, &out);
    out += '\r';
    if (edit.column > 0) out += Sequence(edit.column, 'C');
    out += edit.text;
    out += "\033[K"; // what is left of the old line
  }
  if (out.empty() && after.lines.size() == existing) return out;
  MoveTo(after.lines.size(), existing, &row, &out);
  out += '\r';
  if (after.lines.size() < existing) out += "\033[J"; // the old lines below the new drawing
  return out;
}

} // namespace netrova
