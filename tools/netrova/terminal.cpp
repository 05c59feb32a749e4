#include "tools/netrova/terminal.h"

#include <cstdio>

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

#ifdef _WIN32

void LiveScreen::Show(const std::vector<std::string>& lines) {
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
  WriteCut(lines, info.dwSize.X, "");
  shown_ = int(lines.size());
}

#else

void LiveScreen::Show(const std::vector<std::string>& lines) {
  winsize size{};
  const int width =
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : kAssumedWidth;
  // Up to the first line of the last drawing; each line blanks what is left
  // of the old one, and what the old drawing had below the new one goes last.
  // (Blanking the whole screen at once would put it in some terminals'
  // scroll-back, a copy per drawing.)
  if (shown_ > 0) std::printf("\033[%dA\r", shown_);
  WriteCut(lines, width, "\033[K");
  std::fputs("\033[J", stdout);
  std::fflush(stdout);
  shown_ = int(lines.size());
}

#endif
