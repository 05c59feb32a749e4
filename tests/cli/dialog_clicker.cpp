// Plays the user of `netrova dialog` from another process: finds "Tracker
// Connection", then either closes it or discovers and connects the newest row.
//
//   dialog_clicker close|connect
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

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dialog_clicker close|connect\n");
    return 2;
  }
  // Found once it is shown: before that it may still be initialising.
  HWND dialog = nullptr;
  if (!Within([&] {
        dialog = FindWindowA(nullptr, "Tracker Connection");
        return dialog != nullptr && IsWindowVisible(dialog);
      })) {
    std::fprintf(stderr, "dialog_clicker: no \"Tracker Connection\" window\n");
    return 1;
  }
  if (std::strcmp(argv[1], "close") == 0) {
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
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
