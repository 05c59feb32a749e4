#include "tools/netrova/terminal.h"

#include <algorithm>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
#else
#include <sys/ioctl.h>
#include <unistd.h>
bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }
#endif

std::vector<std::string> FitTerminalHeight(const std::vector<std::string>& lines, int height, size_t tail) {
  if (height < 3 || lines.size() < size_t(height)) return lines;
  // Room for height - 1 lines (the cursor ends below them): the first ones,
  // the count, and the tail.
  tail = std::min(tail, std::min(lines.size(), size_t(height) - 2));
  const size_t kept = size_t(height) - 2 - tail;
  std::vector<std::string> fitted(lines.begin(), lines.begin() + kept);
  fitted.push_back("... " + std::to_string(lines.size() - kept - tail) +
                   " more lines than the terminal holds");
  fitted.insert(fitted.end(), lines.end() - tail, lines.end());
  return fitted;
}

#ifdef _WIN32

namespace {

constexpr int kAssumedWidth = 80; // when the console does not say

// Each line cut to `width`, followed by a new line: where the output is no
// console after all.
void WriteCut(const std::vector<std::string>& lines, int width) {
  for (const std::string& line : lines) {
    const size_t room = width > 1 ? size_t(width - 1) : line.size();
    std::fwrite(line.data(), 1, line.size() < room ? line.size() : room, stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

} // namespace

void LiveScreen::Show(const std::vector<std::string>& lines, size_t tail) {
  std::fflush(stdout);
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) {
    WriteCut(lines, kAssumedWidth);
    return;
  }
  const netrova::DrawnScreen next =
      netrova::LayOut(lines, info.dwSize.X, info.srWindow.Bottom - info.srWindow.Top + 1, tail);
  const netrova::ScreenEdits edits = netrova::EditsBetween(shown_, next);
  const int width = info.dwSize.X;
  // Blanks from `from` to the end of the buffer.
  const auto blankDown = [&](SHORT from) {
    DWORD written = 0;
    if (from < info.dwSize.Y)
      FillConsoleOutputCharacterA(console, ' ', DWORD(width) * DWORD(info.dwSize.Y - from), COORD{0, from},
                                  &written);
  };
  // The row where the last drawing began.
  const SHORT top = SHORT(std::max(0, int(info.dwCursorPosition.Y) - int(shown_.lines.size())));
  size_t existing = shown_.lines.size();
  if (edits.whole) existing = 0; // back to where the last drawing began, and drawn anew from there
  bool below = false;            // writing the rows below the old drawing, one after another
  for (const netrova::LineEdit& edit : edits.lines) {
    if (edit.row < existing) {
      const COORD at = {SHORT(edit.column), SHORT(top + edit.row)};
      SetConsoleCursorPosition(console, at);
      std::fwrite(edit.text.data(), 1, edit.text.size(), stdout);
      std::fflush(stdout);
      // What is left of the old line.
      const COORD rest = {SHORT(edit.column + edit.text.size()), at.Y};
      DWORD written = 0;
      if (rest.X < width) FillConsoleOutputCharacterA(console, ' ', DWORD(width - rest.X), rest, &written);
      continue;
    }
    if (!below) {
      blankDown(SHORT(top + existing));
      SetConsoleCursorPosition(console, COORD{0, SHORT(top + existing)});
      below = true;
    }
    std::fwrite(edit.text.data(), 1, edit.text.size(), stdout);
    std::fputc('\n', stdout); // scrolls the buffer when the drawing reaches its end
  }
  std::fflush(stdout);
  if (!below && (!edits.lines.empty() || next.lines.size() != existing)) {
    // Below the new drawing: the old lines that it no longer has go.
    const SHORT end = SHORT(top + next.lines.size());
    if (next.lines.size() < existing) blankDown(end);
    SetConsoleCursorPosition(console, COORD{0, end});
  }
  shown_ = next;
}

#else

namespace {

constexpr int kAssumedWidth = 80; // when the terminal does not say

} // namespace

void LiveScreen::Show(const std::vector<std::string>& lines, size_t tail) {
  winsize size{};
  const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0;
  const int width = sized && size.ws_col > 0 ? size.ws_col : kAssumedWidth;
  const netrova::DrawnScreen next = netrova::LayOut(lines, width, sized ? size.ws_row : 0, tail);
  // Only what differs from the last drawing: a table whose rows change one
  // at a time is not written again whole every round. (Blanking the whole
  // screen instead would also put it in some terminals' scroll-back, a copy
  // per drawing.)
  const std::string bytes = netrova::ScreenBytes(shown_, next);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
  shown_ = next;
}

#endif
