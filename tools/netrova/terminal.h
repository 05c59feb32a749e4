// The terminal: whether standard error or output is one (progress is shown
// only there, and `netrova watch` draws its table there), and lines that are
// drawn again in place.
#pragma once

#include <string>
#include <vector>

bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();

// Lines on standard output (a terminal) that each Show draws anew over the
// ones the last Show drew, from the same line down: escape sequences on
// POSIX, the console's cursor on Windows. Each line is cut to the width of
// the terminal, so that none wraps and the count of lines to go back holds.
class LiveScreen {
 public:
  void Show(const std::vector<std::string>& lines);

 private:
  int shown_ = 0; // lines drawn by the last Show
};
