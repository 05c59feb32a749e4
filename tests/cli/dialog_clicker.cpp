// Plays the user of `netrova dialog` from another process: finds "Tracker
// Connection", then either closes it, or discovers and connects the newest
// row, or connects without a tracker listed and types ADDRESS in "Tracker IP",
// or presses Enter at once (the list has the focus, so that is OK).
//
//   dialog_clicker close|connect|enter|type ADDRESS
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kBoundMs = 60000; // a loaded machine starts Wine programs slowly
constexpr int kStepMs = 50;

// Bounded polling: the window belongs to another process, whose events we cannot wait on.
template <typename Condition>
bool Within(Condition condition) {
  for (int waited = 0; waited < kBoundMs; waited += kStepMs) {
    if (condition()) return true;
    Sleep(kStepMs);
  }
  return condition();
}

// The button's command, as its click sends it to the dialog.
void Press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

// The shown window with this caption; null when none shows within the bound.
HWND Shown(const char* caption) {
  HWND window = nullptr;
  Within([&] {
    window = FindWindowA(nullptr, caption);
    return window != nullptr && IsWindowVisible(window);
  });
  return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

} // namespace

int main(int argc, char** argv) {
  const bool typing = argc == 3 && std::strcmp(argv[1], "type") == 0;
  if (argc != 2 && !typing) {
    std::fprintf(stderr, "usage: dialog_clicker close|connect|enter|type ADDRESS\n");
    return 2;
  }
  // Found once it is shown: before that it may still be initialising.
  HWND dialog = Shown("Tracker Connection");
  if (dialog == nullptr) {
    std::fprintf(stderr, "dialog_clicker: no \"Tracker Connection\" window\n");
    return 1;
  }
  if (std::strcmp(argv[1], "close") == 0) {
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  if (std::strcmp(argv[1], "enter") == 0) {
    // The key as the keyboard gives it to the control with the focus, the list.
    HWND list = GetDlgItem(dialog, 4000);
    PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageA(list, WM_KEYUP, VK_RETURN, 0xC01C0001);
    return 0;
  }
  if (typing) {
    Press(dialog, 4004); // "Connect Tracker" with no tracker listed opens "Tracker IP"
    HWND enter = Shown("Tracker IP");
    if (enter == nullptr) {
      std::fprintf(stderr, "dialog_clicker: no \"Tracker IP\" window\n");
      return 1;
    }
    // Shown means initialised, so the preset is in and this text replaces it.
    SendMessageA(GetDlgItem(enter, 4021), WM_SETTEXT, 0, LPARAM(argv[2]));
    Press(enter, IDOK);
    return 0;
  }
  Press(dialog, 4001); // "IP Discovery"
  HWND list = GetDlgItem(dialog, 4000);
  if (!Within([&] { return SendMessageA(list, LB_GETCOUNT, 0, 0) > 0; })) {
    std::fprintf(stderr, "dialog_clicker: no tracker listed\n");
    return 1;
  }
  Press(dialog, 4004); // "Connect Tracker"
  return 0;
}
