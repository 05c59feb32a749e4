// Driving real dialogs from a second thread of the test host.
//
// A DialogWatch is made on the thread that will run the dialogs (the host's
// thread, which calls OpenDlg or DoModal). It hooks that thread, so that the
// driver thread learns without polling when a dialog is shown and destroyed,
// and sees every reset and row of list box 4000 in the order they happen.
// The driver then clicks, types keys and reads controls with messages, all of
// which the dialog's thread carries out in its modal loop.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_counts.h"

namespace netrova::test {

// Bound of every wait for the dialog; a dialog that does not come or go by
// then fails the test instead of hanging it.
constexpr DWORD kDialogWaitMs = 20000;

struct ListEvent {
  enum Kind { Reset, Add } kind;
  std::string text; // Add: the row
};

class DialogWatch {
 public:
  DialogWatch(); // hooks the calling thread; one watch per thread at a time
  ~DialogWatch();
  DialogWatch(const DialogWatch&) = delete;
  DialogWatch& operator=(const DialogWatch&) = delete;

  // A dialog with `caption` activated on the watched thread since the watch
  // began and now visible, once its thread is back in the modal loop; null
  // after the bound.
  HWND WaitShown(const char* caption, DWORD timeoutMs = kDialogWaitMs);
  // True once `window` has been destroyed (at once when it is gone already).
  bool WaitDestroyed(HWND window, DWORD timeoutMs = kDialogWaitMs);
  // Waits until the list has `rows` rows added since its last reset (and at
  // least `resets` resets have happened); false after the bound.
  bool WaitRows(size_t resets, size_t rows, DWORD timeoutMs = kDialogWaitMs);
  // Every reset and row of list box 4000 so far.
  std::vector<ListEvent> ListLog();
  // Captions of the dialogs shown so far (message boxes too).
  std::vector<std::string> Shown();

 private:
  static LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK CallHook(int code, WPARAM wParam, LPARAM lParam);

  HHOOK cbt_ = nullptr;
  HHOOK call_ = nullptr;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::pair<HWND, std::string>> shown_;
  std::vector<HWND> destroyed_;
  std::vector<ListEvent> list_;
};

// Runs `script` on a driver thread while `modal` runs on this thread; joins
// the driver before returning. When the script leaves the dialog open (a
// failed assertion), the driver cancels it so that `modal` returns.
template <typename Result>
Result RunWithDriver(DialogWatch& watch, const char* caption, const std::function<void(HWND)>& script,
                     const std::function<Result()>& modal);

// Sends BM_CLICK to control `id` of `dialog`; false when the dialog's thread
// did not answer within the bound (blocked, e.g. by a message box).
bool Click(HWND dialog, int id);
// A key press (down and up) posted to control `id`, as the keyboard would.
void PressKey(HWND dialog, int id, WPARAM key);
// The close box: WM_SYSCOMMAND with SC_CLOSE.
void PressCloseBox(HWND dialog);

struct Row {
  std::string text;
  DWORD_PTR value;
};
std::vector<Row> ListRows(HWND dialog, int id = 4000);
int ListSelection(HWND dialog, int id = 4000);
// Selects row `index` as the user would: the list changes, then notifies.
void SelectRow(HWND dialog, int index, int id = 4000);
// Adds a row (and its item value) to the list from outside.
void AddRow(HWND dialog, const std::string& text, DWORD_PTR value, int id = 4000);

// The window with the keyboard focus on the dialog's thread.
HWND FocusOf(HWND dialog);

std::string WindowText(HWND window);
std::string ClassName(HWND window);

// Lets the dialog's thread paint what the last message changed.
void Settle(HWND dialog);
// Copies the window's pixels off the screen into a 24-bit BMP file at
// `path`; false when the file could not be written.
bool SavePicture(HWND window, const std::string& path);

// The width an edit control's text takes in the control's font, and the
// width the control has for it (its formatting rectangle), in pixels.
struct TextRoom {
  int text;
  int room;
};
TextRoom MeasureText(HWND edit);

// ---- implementation of the template ---------------------------------------

void CancelIfOpen(DialogWatch& watch, HWND dialog);

template <typename Result>
Result RunWithDriver(DialogWatch& watch, const char* caption, const std::function<void(HWND)>& script,
                     const std::function<Result()>& modal) {
  std::thread driver([&] {
    HWND dialog = watch.WaitShown(caption);
    if (dialog == nullptr) return; // the test sees that the dialog never came
    script(dialog);
    CancelIfOpen(watch, dialog);
  });
  Result result = modal();
  driver.join();
  return result;
}

} // namespace netrova::test
