#include "tests/dialogs/address_dialog_support.h"

#include <gtest/gtest.h>
// commctrl.h needs windows.h first (address_dialog_support.h)
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "dialogs/open_dlg.h"
#include "tests/dialogs/template_reader.h"

namespace netrova::test {
namespace {

constexpr DWORD kDialogStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// Hook procedures are static and receive no user pointer, so they reach the log through this. It
// is null while no log exists, and the hooks then only pass messages on.
SetIpLog* currentLog = nullptr;

// "#32770" is the system's window class for dialogs, so the caption is what tells this one from
// the others. Null is accepted because GetParent may return it.
bool IsSetIp(HWND window) {
  return window != nullptr && ClassName(window) == "#32770" && WindowText(window) == kSetIpCaption;
}

} // namespace

OpenDlgOutcome RunOpenDlg(DialogWatch& watch, const std::function<void(HWND)>& script) {
  return RunWithDriver<OpenDlgOutcome>(watch, kConnectionCaption, script, [] {
    OpenDlgOutcome o;
    o.result = OpenDlg(&o.serial, o.address, &o.status);
    return o;
  });
}

// The message carries the control's handle as a real button click does.
void PostClick(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void ExpectTemplate(const ExpectedDialog& want) {
  const DialogTemplate t = ReadDialogTemplate(GetModuleHandleA("Kestor_Netrova.dll"), want.templateId);
  ASSERT_TRUE(t.valid) << "no extended template " << want.templateId << " in the library";
  EXPECT_EQ(t.caption, want.caption);
  EXPECT_EQ(t.cx, want.cx);
  EXPECT_EQ(t.cy, want.cy);
  // DS_SETFONT only says that font fields follow in the template; the font itself is checked
  // below.
  EXPECT_EQ(t.style & ~DWORD(DS_SETFONT), kDialogStyle);
  EXPECT_EQ(t.exStyle, 0u);
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.typeface, "MS Sans Serif");
  // Ends the check on a mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(t.items.size(), want.controls.size());
  for (size_t i = 0; i < t.items.size(); ++i) {
    const TemplateItem& item = t.items[i];
    const ExpectedControl& c = want.controls[i];
    SCOPED_TRACE("control " + std::to_string(i) + " (" + c.text + ")");
    EXPECT_EQ(item.id, c.id);
    EXPECT_STRCASEEQ(item.className.c_str(), c.className);
    EXPECT_EQ(item.text, c.text);
    EXPECT_EQ(item.style, c.style | WS_CHILD);
    EXPECT_EQ(item.exStyle, 0u);
    EXPECT_EQ(item.x, c.x);
    EXPECT_EQ(item.y, c.y);
    EXPECT_EQ(item.cx, c.cx);
    EXPECT_EQ(item.cy, c.cy);
  }
}

void ExpectShownControls(HWND dialog, const std::vector<ExpectedControl>& controls) {
  HWND child = GetWindow(dialog, GW_CHILD);
  for (const ExpectedControl& c : controls) {
    SCOPED_TRACE(c.text);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetDlgCtrlID(child), c.id);
    EXPECT_STRCASEEQ(ClassName(child).c_str(), c.className);
    EXPECT_EQ(WindowText(child), c.text);
    EXPECT_EQ(IsWindowVisible(child) != FALSE, (c.style & WS_VISIBLE) != 0);
    EXPECT_EQ(IsWindowEnabled(child) != FALSE, (c.style & WS_DISABLED) == 0);
    // Right and bottom hold the width and height here, not edges. MapDialogRect scales each field
    // by itself, so with a base unit 6 pixels wide a cx of 50 becomes 50 * 6 / 4 = 75, to be
    // compared with right minus left.
    RECT expected{c.x, c.y, c.cx, c.cy};
    MapDialogRect(dialog, &expected);
    RECT actual{};
    GetWindowRect(child, &actual);
    // From screen to client coordinates of the dialog, taking the rectangle as two points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right - actual.left, expected.right);
    EXPECT_EQ(actual.bottom - actual.top, expected.bottom);
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr) << "more windows than the template has controls";
}

std::vector<std::string> AllTexts(HWND dialog) {
  std::vector<std::string> texts{WindowText(dialog)};
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM out) -> BOOL {
        reinterpret_cast<std::vector<std::string>*>(out)->push_back(WindowText(child));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

SetIpLog::SetIpLog() {
  // Set before the hooks go in, so that they find the log from their first message.
  currentLog = this;
  get_ = SetWindowsHookExA(WH_GETMESSAGE, &SetIpLog::GetHook, nullptr, GetCurrentThreadId());
  call_ = SetWindowsHookExA(WH_CALLWNDPROC, &SetIpLog::CallHook, nullptr, GetCurrentThreadId());
}

SetIpLog::~SetIpLog() {
  if (call_ != nullptr) UnhookWindowsHookEx(call_);
  if (get_ != nullptr) UnhookWindowsHookEx(get_);
  currentLog = nullptr;
}

// Ticks of the dialog's own timer, taken from the queue: dropped.
LRESULT CALLBACK SetIpLog::GetHook(int code, WPARAM wParam, LPARAM lParam) {
  MSG* msg = reinterpret_cast<MSG*>(lParam);
  // PM_REMOVE leaves out messages that are merely peeked at, which would otherwise be counted
  // again when they are taken.
  if (currentLog != nullptr && code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_TIMER &&
      IsSetIp(msg->hwnd)) {
    // This hook cannot withhold a message, but it may change it: WM_NULL is dispatched without
    // effect.
    msg->message = WM_NULL;
    currentLog->Drop();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Ticks sent by a test, and the status texts.
LRESULT CALLBACK SetIpLog::CallHook(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (currentLog != nullptr && code == HC_ACTION) {
    if (call->message == WM_TIMER && IsSetIp(call->hwnd)) {
      // The hook runs before the window procedure, so a tick's entry stands ahead of the status
      // texts it causes.
      currentLog->Tick();
    } else if (call->message == WM_SETTEXT && GetDlgCtrlID(call->hwnd) == 4019 &&
               IsSetIp(GetParent(call->hwnd))) {
      currentLog->Status(reinterpret_cast<const char*>(call->lParam));
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void SetIpLog::Tick() {
  std::lock_guard<std::mutex> hold(lock_);
  entries_.push_back({true, {}});
  ++ticks_;
  changed_.notify_all();
}

void SetIpLog::Drop() {
  std::lock_guard<std::mutex> hold(lock_);
  ++dropped_;
}

void SetIpLog::Status(const char* text) {
  std::lock_guard<std::mutex> hold(lock_);
  entries_.push_back({false, text != nullptr ? text : ""});
  changed_.notify_all();
}

// The count of dropped ticks is kept. Entry positions taken earlier no longer fit after this.
void SetIpLog::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  entries_.clear();
  ticks_ = 0;
}

std::vector<SetIpLog::Entry> SetIpLog::Entries() {
  std::lock_guard<std::mutex> hold(lock_);
  return entries_;
}

size_t SetIpLog::Ticks() {
  std::lock_guard<std::mutex> hold(lock_);
  return ticks_;
}

std::vector<std::string> SetIpLog::Statuses() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> texts;
  for (const Entry& e : entries_)
    if (!e.tick) texts.push_back(e.status);
  return texts;
}

// The predicate runs with the lock held, so it must not call back into the log. Texts already
// logged count too, and then there is no wait.
bool SetIpLog::WaitStatus(const std::function<bool(const std::string&)>& done, DWORD timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    for (const Entry& e : entries_)
      if (!e.tick && done(e.status)) return true;
    return false;
  });
}

// With 4 entries before a step, its tick becomes entry 4 and is passed over; a status at entry 5
// ends the wait.
bool SetIpLog::WaitStatusAfter(size_t entries, DWORD timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    for (size_t i = entries; i < entries_.size(); ++i)
      if (!entries_[i].tick) return true;
    return false;
  });
}

size_t SetIpLog::Dropped() {
  std::lock_guard<std::mutex> hold(lock_);
  return dropped_;
}

bool StepOnly(HWND setIp) {
  DWORD_PTR answer = 0;
  // Zero means the send failed or timed out; the dialog's own answer is not looked at.
  return SendMessageTimeoutA(setIp, WM_TIMER, 1, 0, SMTO_NORMAL, kDialogWaitMs, &answer) != 0;
}

bool Step(HWND setIp) {
  const size_t before = currentLog != nullptr ? currentLog->Entries().size() : 0;
  if (!StepOnly(setIp)) return false;
  // A tick that leaves "Check  New  IP  Address" standing has started the
  // probe of the new address (or waits for it): its answer brings the next
  // status, "Start  IP  Configuration" or a refusal.
  if (currentLog == nullptr) return true;
  const std::string status = WindowText(GetDlgItem(setIp, 4019));
  if (status == "Check  New  IP  Address") return currentLog->WaitStatusAfter(before);
  // A tick that brings the bar to its end with the command out waits for the
  // last round of discovery that looks for the tracker: the outcome follows.
  const LRESULT end = SendMessageA(GetDlgItem(setIp, 4016), PBM_GETRANGE, FALSE, 0);
  const LRESULT position = SendMessageA(GetDlgItem(setIp, 4016), PBM_GETPOS, 0, 0);
  if (status == "Start  IP  Configuration" && position >= end) return currentLog->WaitStatusAfter(before);
  return true;
}

// The outcome is looked for before each tick, so one already logged gives 0. A failed step ends
// the loop uncounted, and a result equal to the bound does not by itself tell whether an outcome
// came.
size_t StepUntilOutcome(SetIpLog& log, HWND setIp, size_t bound) {
  auto outcome = [&] {
    for (const std::string& s : log.Statuses())
      if (s != "Check  New  IP  Address" && s != "Start  IP  Configuration") return true;
    return false;
  };
  size_t sent = 0;
  while (!outcome() && sent < bound && Step(setIp)) ++sent;
  return sent;
}

std::vector<unsigned long> ThreadsSince(const std::vector<unsigned long>& before) {
  std::vector<unsigned long> started;
  const std::vector<unsigned long> now = ProcessThreadIds();
  // Both lists must be in ascending order: {4, 8} before and {4, 12} now give {12}.
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(started));
  return started;
}

std::vector<unsigned long> StillRunning(const std::vector<unsigned long>& threads) {
  std::vector<unsigned long> running;
  const std::vector<unsigned long> now = ProcessThreadIds();
  for (unsigned long id : threads)
    if (std::binary_search(now.begin(), now.end(), id)) running.push_back(id);
  return running;
}

void ExpectStatusFits(HWND dialog, int id, const char* name) {
  const TextRoom room = SaveStatusPicture(dialog, id, name);
  EXPECT_LE(room.text, room.room) << "\"" << WindowText(GetDlgItem(dialog, id)) << "\" takes " << room.text
                                  << " pixels of " << room.room;
}

TextRoom SaveStatusPicture(HWND dialog, int id, const char* name) {
  HWND line = GetDlgItem(dialog, id);
  const TextRoom room = MeasureText(line);
  Settle(dialog);
  const std::string path = std::string(name) + ".bmp";
  char full[MAX_PATH] = {};
  GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  EXPECT_TRUE(SavePicture(dialog, path)) << full;
  std::printf("picture: %s (\"%s\", %d of %d pixels)\n", full, WindowText(line).c_str(), room.text,
              room.room);
  return room;
}

} // namespace netrova::test
