// A drawing on a terminal that is kept up to date in place: from what the
// terminal shows now and the lines to show next, what to write so that only
// the lines that differ are written again, each from its first difference.
// Pure: the terminal's size comes in from the caller, the bytes go out to it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace netrova {

// Lines as a terminal of `width` x `height` shows them: each cut to fit
// within one row (so that none wraps and the rows counted hold), and no more
// of them than fit on the screen. A width or height of 0 is one the terminal
// did not say.
struct DrawnScreen {
  int width = 0;
  int height = 0;
  std::vector<std::string> lines;
};

// `lines` laid out for a terminal of `width` x `height` (FitTerminalHeight
// with `tail`), each cut short of the last column, at a character boundary.
DrawnScreen LayOut(const std::vector<std::string>& lines, int width, int height, size_t tail);

// One line to write again: at `row` of the drawing, from `column` on (the
// bytes before it are the same), `text`, and the rest of the row blanked.
struct LineEdit {
  size_t row = 0;
  size_t column = 0;
  std::string text;
};

struct ScreenEdits {
  // The terminal changed its size: the old lines may stand elsewhere now (a
  // terminal may have wrapped them again), so every line is drawn anew
  // (ScreenBytes clears the screen and draws from its top).
  bool whole = false;
  std::vector<LineEdit> lines; // in the order of their rows
};

// What turns `before` (the drawing on the terminal; none when it has no
// lines) into `after`. Rows that `before` had beyond the end of `after` are
// blanked by the writer.
ScreenEdits EditsBetween(const DrawnScreen& before, const DrawnScreen& after);

// The bytes for a terminal that understands the common escape sequences,
// with its cursor at the start of the row below `before`'s last line, where
// they leave it below `after`'s. Nothing when nothing changed.
std::string ScreenBytes(const DrawnScreen& before, const DrawnScreen& after);

} // namespace netrova
