// Data exchange between a dialog's members and its controls, run by
// CWnd::UpdateData through the dialog's DoDataExchange.
#pragma once

#include <windows.h>

class CWnd;

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate)
      : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

  CWnd* m_pDlgWnd;         // the dialog whose controls are exchanged
  BOOL m_bSaveAndValidate; // TRUE: controls to members; FALSE: members to controls
};

// Binds `control` to the dialog's control `id` (again on every exchange, so
// a member follows the window the dialog has now).
void DDX_Control(CDataExchange* exchange, int id, CWnd& control);
