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

namespace {

constexpr int kAssumedWidth = 80; // when the terminal does not say

// Each line cut to `width`, followed by `lineEnd` (what blanks the rest of
// a line drawn before) and a new line.
void WriteCut(const std::vector<std::string>& lines, int width, const char* lineEnd) {
  for (const std::string& line : lines) {
    const size_t room = width > 1 ? size_t(width - 1) : line.size();
    std::fwrite(line.data(), 1, line.size() < room ? line.size() : room, stdout);
    std::fputs(lineEnd, stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

} // namespace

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

void LiveScreen::Show(const std::vector<std::string>& lines, size_t tail) {
  std::fflush(stdout);
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) {
    WriteCut(lines, kAssumedWidth, "");
    return;
  }
  if (shown_ > 0) {
    // Back to where the last drawing began, and blank from there down.
    COORD top = {0, SHORT(info.dwCursorPosition.Y > shown_ ? info.dwCursorPosition.Y - shown_ : 0)};
    DWORD written = 0;
    FillConsoleOutputCharacterA(console, ' ', DWORD(info.dwSize.X) * DWORD(info.dwSize.Y - top.Y), top,
                                &written);
    SetConsoleCursorPosition(console, top);
  }
  const std::vector<std::string> fitted =
      FitTerminalHeight(lines, info.srWindow.Bottom - info.srWindow.Top + 1, tail);
  WriteCut(fitted, info.dwSize.X, "");
  shown_ = int(fitted.size());
}

#else

void LiveScreen::Show(const std::vector<std::string>& lines, size_t tail) {
  winsize size{};
  const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0;
  const int width = sized && size.ws_col > 0 ? size.ws_col : kAssumedWidth;
  const std::vector<std::string> fitted = FitTerminalHeight(lines, sized ? size.ws_row : 0, tail);
  // Up to the first line of the last drawing; each line blanks what is left
  // of the old one, and what the old drawing had below the new one goes last.
  // (Blanking the whole screen at once would put it in some terminals'
  // scroll-back, a copy per drawing.)
  if (shown_ > 0) std::printf("\033[%dA\r", shown_);
  WriteCut(fitted, width, "\033[K");
  std::fputs("\033[J", stdout);
  std::fflush(stdout);
  shown_ = int(fitted.size());
}

#endif
