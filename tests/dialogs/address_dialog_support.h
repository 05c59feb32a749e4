// What the tests of "Tracker IP" and "Set IP" share: opening them from
// "Tracker Connection", reading a template and its shown controls against a
// table, and a log of the ticks and status texts of "Set IP".
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/dialogs/dialog_driver.h"

namespace netrova::test {

// What OpenDlg hands back; the outputs start as marks that show a write.
struct OpenDlgOutcome {
  bool result = false;
  unsigned long serial = 0xDEADBEEF;
  char address[52] = "untouched";
  unsigned long status = 0xDEADBEEF;
};

// Runs OpenDlg on this thread and `script` on a driver thread once
// "Tracker Connection" is shown.
OpenDlgOutcome RunOpenDlg(DialogWatch& watch, const std::function<void(HWND)>& script);

// A click whose handler runs a modal dialog: posted, so that the driver does
// not wait for that dialog to end.
void PostClick(HWND dialog, int id);

struct ExpectedControl {
  int id;
  const char* className; // as the template names it
  const char* text;
  DWORD style; // besides WS_CHILD
  short x, y, cx, cy;
};

struct ExpectedDialog {
  int templateId;
  const char* caption;
  short cx, cy;
  std::vector<ExpectedControl> controls; // in template order
};

// The template in the library against `want`: header and every control.
void ExpectTemplate(const ExpectedDialog& want);
// The dialog as shown: its child windows in order, their class, text,
// visibility, enabled state and place (each converted from dialog units, as
// the dialog manager does).
void ExpectShownControls(HWND dialog, const std::vector<ExpectedControl>& controls);

// The status line `id` of `dialog`, showing its text now: the text fits in
// the line (as the dialog's font draws it), and a picture of the dialog is
// saved as `name`.bmp in the working folder for a person to look at.
void ExpectStatusFits(HWND dialog, int id, const char* name);
// The picture and the measure alone, printed, for a line whose text is known
// not to fit yet.
TextRoom SaveStatusPicture(HWND dialog, int id, const char* name);

// The threads of this process that were not among `before` (a snapshot of
// ProcessThreadIds) and run now; with `before` empty, those of `threads`
// that still run.
std::vector<unsigned long> ThreadsSince(const std::vector<unsigned long>& before);
std::vector<unsigned long> StillRunning(const std::vector<unsigned long>& threads);

// Every text of `dialog` and its children, for looking for what must not show.
std::vector<std::string> AllTexts(HWND dialog);

// Ticks and status texts of "Set IP" (caption kSetIpCaption), in the order
// the dialog's thread handles them. The test owns the ticks: those of the
// dialog's own timer are taken from the queue and dropped (counted apart), so
// that only the ticks a test sends (Step) reach the dialog. Made on the
// thread that runs the dialogs; one log at a time.
class SetIpLog {
 public:
  struct Entry {
    bool tick;          // false: a status text
    std::string status; // the text shown in 4019
  };

  SetIpLog();
  ~SetIpLog();
  SetIpLog(const SetIpLog&) = delete;
  SetIpLog& operator=(const SetIpLog&) = delete;

  // Forgets what was logged (a new dialog starts).
  void Clear();
  std::vector<Entry> Entries();
  size_t Ticks();
  // Status texts since the last Clear.
  std::vector<std::string> Statuses();
  // Waits until a status text satisfying `done` has been logged; false after
  // the bound.
  bool WaitStatus(const std::function<bool(const std::string&)>& done, DWORD timeoutMs = kDialogWaitMs);
  // Waits until a status text has been logged after the first `entries`
  // entries; false after the bound.
  bool WaitStatusAfter(size_t entries, DWORD timeoutMs = kDialogWaitMs);
  // Timer messages of the dialog's own timer dropped so far.
  size_t Dropped();

 private:
  static LRESULT CALLBACK GetHook(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK CallHook(int code, WPARAM wParam, LPARAM lParam);
  void Tick();
  void Drop();
  void Status(const char* text);

  HHOOK get_ = nullptr;
  HHOOK call_ = nullptr;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  size_t ticks_ = 0;
  size_t dropped_ = 0;
};

// One tick sent to "Set IP", handled before this returns.
bool StepOnly(HWND setIp);
// The same, and when the tick has started the probe of the new address, its
// answer handled too (the status after "Check  New  IP  Address" shown).
bool Step(HWND setIp);
// Sends ticks until a status text other than the press's and the send's
// shows (at most `bound`); the number of ticks sent.
size_t StepUntilOutcome(SetIpLog& log, HWND setIp, size_t bound = 300);

constexpr char kConnectionCaption[] = "Tracker Connection";
constexpr char kSetIpCaption[] = "Set IP";
constexpr char kEnterIpCaption[] = "Tracker IP";

} // namespace netrova::test
