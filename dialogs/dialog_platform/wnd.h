// CWnd: a window handle and the operations the dialogs perform on a window.
// It does not own the window; a CWnd for a child control (GetDlgItem) is a
// plain value made on the spot.
#pragma once

#include <windows.h>

#include "dialogs/dialog_platform/message_map.h"
#include "platform/object.h"

class CDataExchange;

class CWnd : public CObject {
 public:
  CWnd() = default;
  explicit CWnd(HWND window) : m_hWnd(window) {}

  HWND GetSafeHwnd() const { return m_hWnd; }

  // The child with control number `id`; its handle is null when there is none.
  CWnd GetDlgItem(int id) const;

  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;

  // 8-bit text in and out; also dotted text of "SysIPAddress32" controls.
  void SetDlgItemTextA(int id, const char* text);
  // Copies at most `maxCount` - 1 characters and a terminator; the length copied.
  int GetWindowTextA(char* buffer, int maxCount) const;

  // A number in an edit control, signed unless told otherwise.
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  // `translated`, when given, tells whether the text was a number.
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;

  LRESULT SendMessageA(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessageA(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

  // WM_TIMER every `elapseMs` with `timerNumber`; setting a running timer again restarts it.
  UINT_PTR SetTimer(UINT_PTR timerNumber, UINT elapseMs);
  BOOL KillTimer(UINT_PTR timerNumber);

  // Centres the window on its owner, or on the screen's work area when it
  // has no owner or the owner is hidden or minimised; keeps it on the screen.
  void CenterWindow();

  // WM_SETICON; the icon set before.
  HICON SetIcon(HICON icon, BOOL bigIcon);

  // Runs DoDataExchange; FALSE puts data into the controls (and binds them).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // Hands the message being handled to the window's default processing once
  // the handler returns.
  LRESULT Default();

  // Puts the normal arrow cursor back.
  void EndWaitCursor();

  HWND m_hWnd = nullptr;

 protected:
  // Called by UpdateData: binds and fills the controls of the window.
  virtual void DoDataExchange(CDataExchange* exchange);
  // Called after the window has received its last message.
  virtual void PostNcDestroy();

  // Called for WM_CLOSE when the map names it: default processing.
  void OnClose() { Default(); }
  // Called for WM_TIMER when the map names it: default processing.
  void OnTimer(UINT_PTR) { Default(); }

  static const ::netrova::ui::MessageMap* GetThisMessageMap();
  virtual const ::netrova::ui::MessageMap* GetMessageMap() const;

  // The message the dialog procedure is handling, for Default().
  struct CurrentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool passOn; // set by Default(): the default processing runs after the handler
  };
  CurrentMessage* current_ = nullptr;

  friend class CDialog;
};
