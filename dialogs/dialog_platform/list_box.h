// CListBox: a list box control, one message per operation.
#pragma once

#include "dialogs/dialog_platform/wnd.h"

class CListBox : public CWnd {
 public:
  explicit CListBox(const CWnd& window) : CWnd(window.m_hWnd) {}

  void ResetContent() { SendMessageA(LB_RESETCONTENT); }
  // Appends in an unsorted list; the new row's index, or LB_ERR / LB_ERRSPACE.
  int AddString(const char* text) {
    return static_cast<int>(SendMessageA(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  }
  // Removes a row; the rows left, or LB_ERR.
  int DeleteString(int index) {
    return static_cast<int>(SendMessageA(LB_DELETESTRING, static_cast<WPARAM>(index)));
  }
  int GetCount() const { return static_cast<int>(SendMessageA(LB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessageA(LB_GETCURSEL)); }
  // Selects a row without a selection-change notification.
  int SetCurSel(int index) {
    return static_cast<int>(SendMessageA(LB_SETCURSEL, static_cast<WPARAM>(index)));
  }
  int GetTextLen(int index) const {
    return static_cast<int>(SendMessageA(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
  }
  // `buffer` must hold GetTextLen(index) + 1 characters.
  int GetText(int index, char* buffer) const {
    return static_cast<int>(
        SendMessageA(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  int SetItemData(int index, DWORD_PTR value) {
    return static_cast<int>(
        SendMessageA(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(value)));
  }
  DWORD_PTR GetItemData(int index) const {
    return static_cast<DWORD_PTR>(SendMessageA(LB_GETITEMDATA, static_cast<WPARAM>(index)));
  }
};
