// The terminal: whether standard error or output is one (progress is shown
// only there, and `netrova watch` draws its table there), and lines that are
// drawn again in place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/netrova/screen_update.h"

bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();

// The lines as a terminal of `height` rows shows them all at once: when they
// are more, lines after the first ones give way to one line that says how
// many are left out, and the last `tail` lines (a footer) stay. A height
// under 3 (unknown) keeps every line.
std::vector<std::string> FitTerminalHeight(const std::vector<std::string>& lines, int height, size_t tail);

// Lines on standard output (a terminal) that each Show draws over the ones
// the last Show drew, from the same line down, writing again only the lines
// that differ, each from its first difference: escape sequences on POSIX,
// the console's cursor on Windows. Each line is cut to the width of the
// terminal, so that none wraps and the count of lines to go back holds, and
// more lines than the terminal has rows leave out the middle ones (the last
// `tail` stay), so that the drawing never scrolls away. A terminal that
// changed its size is drawn anew.
class LiveScreen {
 public:
  void Show(const std::vector<std::string>& lines, size_t tail = 1);

 private:
  netrova::DrawnScreen shown_; // what the last Show left on the terminal
};
