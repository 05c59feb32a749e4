#include "dialogs/dialog_platform/wnd.h"

#include <commctrl.h>

#include <cstring>
#include <optional>

#include "dialogs/dialog_platform/data_exchange.h"
#include "dialogs/dialog_platform/placement.h"
#include "ipv4/ipv4.h"

void CWnd::CenterWindow() {
  RECT window;
  if (!::GetWindowRect(m_hWnd, &window)) return;
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  const bool onOwner = owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // A usable owner picks the monitor, so the dialog opens on the owner's screen even if it was
  // created on another.
  if (!::GetMonitorInfoA(::MonitorFromWindow(onOwner ? owner : m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
    return;
  RECT reference = monitor.rcWork;
  if (onOwner && !::GetWindowRect(owner, &reference)) return;
  // The owner only sets the centre; the work area still bounds the result. An owner spanning 100
  // to 500 and a dialog 200 wide give x = (100 + 500 - 200) / 2 = 200.
  const POINT at = ::netrova::ui::CentredPosition(window, reference, monitor.rcWork);
  ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CWnd CWnd::GetDlgItem(int id) const { return CWnd(::GetDlgItem(m_hWnd, id)); }

BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }

BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }

namespace {

// Dotted text "a.b.c.d" with every part 0-255, read strictly; false for
// anything else.
bool ParseDotted(const char* text, BYTE parts[4]) {
  const std::optional<netrova::Ipv4Address> address = netrova::Ipv4Address::Parse(text);
  if (!address) return false;
  for (int i = 0; i < 4; ++i) parts[i] = BYTE(address->Octet(i));
  return true;
}

} // namespace

void CWnd::SetDlgItemTextA(int id, const char* text) {
  HWND item = ::GetDlgItem(m_hWnd, id);
  char className[32] = {};
  if (item != nullptr && text != nullptr && ::GetClassNameA(item, className, sizeof className) > 0 &&
      std::strcmp(className, WC_IPADDRESSA) == 0) {
    // An address control shows what it is given through its own messages;
    // some systems only store WM_SETTEXT's text and leave the fields empty.
    BYTE parts[4];
    if (ParseDotted(text, parts))
      ::SendMessageA(item, IPM_SETADDRESS, 0, MAKEIPADDRESS(parts[0], parts[1], parts[2], parts[3]));
    else if (text[0] == '\0')
      ::SendMessageA(item, IPM_CLEARADDRESS, 0, 0);
    else
      ::SetWindowTextA(item, text);
    return;
  }
  ::SetDlgItemTextA(m_hWnd, id, text);
}

int CWnd::GetWindowTextA(char* buffer, int maxCount) const {
  if (buffer == nullptr || maxCount <= 0) return 0;
  // Terminated up front, so the caller reads empty text even when the call fails without writing.
  buffer[0] = '\0';
  return ::GetWindowTextA(m_hWnd, buffer, maxCount);
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
}

LRESULT CWnd::SendMessageA(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessageA(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR timerNumber, UINT elapseMs) {
  return ::SetTimer(m_hWnd, timerNumber, elapseMs, nullptr);
}

BOOL CWnd::KillTimer(UINT_PTR timerNumber) { return ::KillTimer(m_hWnd, timerNumber); }

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      SendMessageA(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  // The exchange object lives on this stack frame, so DoDataExchange must not keep its address.
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

LRESULT CWnd::Default() {
  // Only sets a flag: Dispatch reads it after the handler returns and then reports the message as
  // unhandled. Outside a mapped handler current_ is null and the call does nothing.
  if (current_ != nullptr) current_->passOn = true;
  return 0;
}

void CWnd::EndWaitCursor() { ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW))); }

void CWnd::DoDataExchange(CDataExchange*) {}

void CWnd::PostNcDestroy() {}

const ::netrova::ui::MessageMap* CWnd::GetThisMessageMap() {
  static const ::netrova::ui::MessageMapEntry entries[] = {
      {0, 0, 0, ::netrova::ui::HandlerKind::End, nullptr, nullptr, nullptr}};
  // The null base ends FindEntry's walk; each derived map links towards this one.
  static const ::netrova::ui::MessageMap map = {nullptr, &entries[0]};
  return &map;
}

const ::netrova::ui::MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }
