#include "tests/dialogs/dialog_driver.h"

#include <tlhelp32.h>

#include <cstdio>

#include <chrono>

namespace netrova::test {
namespace {

// The watch made on this thread: its hooks run on this thread, so two
// dialogs on two threads each report to their own watch.
thread_local DialogWatch* current = nullptr;

bool IsListOfInterest(HWND window) { return GetDlgCtrlID(window) == 4000 && ClassName(window) == "ListBox"; }

} // namespace

// The pointer is set before the hooks go in, so the first callback already finds its watch. The
// thread id limits both hooks to the calling thread.
DialogWatch::DialogWatch() {
  current = this;
  cbt_ = SetWindowsHookExA(WH_CBT, &DialogWatch::CbtHook, nullptr, GetCurrentThreadId());
  call_ = SetWindowsHookExA(WH_CALLWNDPROC, &DialogWatch::CallHook, nullptr, GetCurrentThreadId());
}

// The hooks go first and the pointer last, so no callback is left that still needs the watch. A
// null handle means that installing failed.
DialogWatch::~DialogWatch() {
  if (call_ != nullptr) UnhookWindowsHookEx(call_);
  if (cbt_ != nullptr) UnhookWindowsHookEx(cbt_);
  current = nullptr;
}

// HCBT_ACTIVATE arrives before the activation is complete, so the window may still be invisible;
// WaitShown therefore checks visibility itself. Class #32770 is the system's dialog class, which
// message boxes share. A dialog activated twice is logged twice.
LRESULT CALLBACK DialogWatch::CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  DialogWatch* watch = current;
  if (watch != nullptr && code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    if (ClassName(window) == "#32770") {
      std::lock_guard<std::mutex> hold(watch->lock_);
      // Reading the caption can send WM_GETTEXT, which re-enters CallHook while the lock is held.
      // CallHook must not lock for that message, or this thread would deadlock.
      watch->shown_.emplace_back(window, WindowText(window));
      watch->changed_.notify_all();
    }
  } else if (watch != nullptr && code == HCBT_DESTROYWND) {
    std::lock_guard<std::mutex> hold(watch->lock_);
    watch->destroyed_.push_back(reinterpret_cast<HWND>(wParam));
    watch->changed_.notify_all();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// This hook runs before the window procedure and sees sent messages, not posted ones. An added row
// is thus logged just before the list box holds it.
LRESULT CALLBACK DialogWatch::CallHook(int code, WPARAM wParam, LPARAM lParam) {
  DialogWatch* watch = current;
  const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (watch != nullptr && code == HC_ACTION && call->message == WM_WINDOWPOSCHANGED &&
      (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_SHOWWINDOW)) {
    // Shown now: WaitShown looks again.
    std::lock_guard<std::mutex> hold(watch->lock_);
    watch->changed_.notify_all();
  } else if (watch != nullptr && code == HC_ACTION &&
             (call->message == LB_RESETCONTENT || call->message == LB_ADDSTRING) &&
             IsListOfInterest(call->hwnd)) {
    std::lock_guard<std::mutex> hold(watch->lock_);
    // The text is copied into the event because the sender's pointer need only hold for the
    // duration of the message.
    if (call->message == LB_RESETCONTENT)
      watch->list_.push_back({ListEvent::Reset, {}});
    else
      watch->list_.push_back({ListEvent::Add, reinterpret_cast<const char*>(call->lParam)});
    watch->changed_.notify_all();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

HWND DialogWatch::WaitShown(const char* caption, DWORD timeoutMs) {
  HWND found = nullptr;
  {
    std::unique_lock<std::mutex> hold(lock_);
    // The condition is tested before the first sleep, so a dialog already shown is found at once.
    // The loop runs to the end, so among visible windows with the same caption the latest
    // activation wins.
    changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
      for (const auto& [window, text] : shown_)
        if (text == caption && IsWindowVisible(window)) found = window;
      return found != nullptr;
    });
  }
  // Visible; a sent message is answered once the dialog's thread is back in
  // its modal loop, with showing and focusing done.
  DWORD_PTR answer = 0;
  // The lock is released by now: the dialog's thread may need it in a hook before it can answer.
  // Each of the two waits gets the full timeoutMs.
  if (found != nullptr && !SendMessageTimeoutA(found, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &answer))
    return nullptr;
  return found;
}

bool DialogWatch::WaitDestroyed(HWND window, DWORD timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  // The log is needed besides IsWindow: the hook notifies while the window still exists, and no
  // later notice comes once it is gone. IsWindow covers windows destroyed before the watch began.
  return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    for (HWND gone : destroyed_)
      if (gone == window) return true;
    return !IsWindow(window);
  });
}

bool DialogWatch::WaitRows(size_t resets, size_t rows, DWORD timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    size_t seenResets = 0;
    size_t added = 0;
    // A reset discards the rows counted before it. Reset, Add, Add, Reset, Add gives two resets
    // and one row, so a wait for two rows goes on.
    for (const ListEvent& e : list_) {
      if (e.kind == ListEvent::Reset) {
        ++seenResets;
        added = 0;
      } else {
        ++added;
      }
    }
    return seenResets >= resets && added >= rows;
  });
}

std::vector<ListEvent> DialogWatch::ListLog() {
  std::lock_guard<std::mutex> hold(lock_);
  return list_;
}

std::vector<std::string> DialogWatch::Shown() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> captions;
  for (const auto& entry : shown_) captions.push_back(entry.second);
  return captions;
}

void CancelIfOpen(DialogWatch& watch, HWND dialog) {
  // The script's last act may be a posted close that is still under way, so it gets two seconds
  // before the cancel.
  if (watch.WaitDestroyed(dialog, 2000)) return;
  // The script left it open: end it so that the host's call returns.
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  watch.WaitDestroyed(dialog);
}

// The button's handler runs inside this call. A button that opens a modal dialog would hold the
// call until that dialog ends, so such commands are posted instead.
bool Click(HWND dialog, int id) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_NORMAL, kDialogWaitMs, &answer) !=
         0;
}

// Posting takes the keys through the modal loop, where Enter, Escape and Tab get their dialog
// meaning; a sent message would bypass it. The key-up value carries repeat count 1 and the two top
// bits that mark a release.
void PressKey(HWND dialog, int id, WPARAM key) {
  HWND target = GetDlgItem(dialog, id);
  PostMessageA(target, WM_KEYDOWN, key, 1);
  PostMessageA(target, WM_KEYUP, key, 0xC0000001);
}

void PressCloseBox(HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

std::vector<Row> ListRows(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  std::vector<Row> rows;
  const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const int length = static_cast<int>(SendMessageA(list, LB_GETTEXTLEN, i, 0));
    // LB_GETTEXTLEN leaves out the terminator, which LB_GETTEXT writes into the string's own
    // closing null. An error length of -1 gives an empty text.
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
    rows.push_back({text, static_cast<DWORD_PTR>(SendMessageA(list, LB_GETITEMDATA, i, 0))});
  }
  return rows;
}

int ListSelection(HWND dialog, int id) {
  return static_cast<int>(SendMessageA(GetDlgItem(dialog, id), LB_GETCURSEL, 0, 0));
}

void SelectRow(HWND dialog, int index, int id) {
  HWND list = GetDlgItem(dialog, id);
  SendMessageA(list, LB_SETCURSEL, index, 0);
  // LB_SETCURSEL does not raise LBN_SELCHANGE, so the dialog would not learn of the selection
  // without this.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void AddRow(HWND dialog, const std::string& text, DWORD_PTR value, int id) {
  HWND list = GetDlgItem(dialog, id);
  const LRESULT index = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // A sorted list may insert the row anywhere, so the value goes to the index that the insertion
  // returned.
  SendMessageA(list, LB_SETITEMDATA, index, static_cast<LPARAM>(value));
}

// GetFocus would answer for the calling thread's queue, not the dialog's.
HWND FocusOf(HWND dialog) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

std::string WindowText(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string ClassName(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

void Settle(HWND dialog) {
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  DWORD_PTR ignored;
  SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_BLOCK, kDialogWaitMs, &ignored);
}

bool SavePicture(HWND window, const std::string& path) {
  RECT r;
  GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height; // bottom-up, as BMP files store rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // GDI may batch the copy; without the flush, the pixels read directly from memory could be
  // incomplete.
  GdiFlush();
  // BMP rows are padded to a multiple of four bytes: width 101 gives 303 bytes, rounded up to 304.
  const DWORD rowBytes = DWORD((width * 3 + 3) & ~3);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // At 24 bits there is no colour table, so the pixels follow the two headers at 14 + 40 = 54.
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + rowBytes * DWORD(height);
  bool written = false;
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
              std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
              std::fwrite(bits, rowBytes, size_t(height), out) == size_t(height);
    // fclose stands first so that the file is closed even after a failed write, and a failed final
    // flush also counts.
    written = std::fclose(out) == 0 && written;
  }
  // A bitmap cannot be deleted while it is selected into a device context.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}

TextRoom MeasureText(HWND edit) {
  const std::string text = WindowText(edit);
  RECT format{};
  SendMessageA(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  HDC dc = GetDC(edit);
  // A fresh device context has the system font, so the control's font must be selected before
  // measuring. A null font means that the control uses the system font, which then stays in place.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(edit, dc);
  return {size.cx, format.right - format.left};
}

} // namespace netrova::test
