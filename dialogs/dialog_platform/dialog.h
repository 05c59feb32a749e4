// CDialog: a modal dialog made from a template of the module's resources.
// Every dialog's messages go through one static dialog procedure, which finds
// the object, dispatches through its message map and keeps exceptions from
// crossing into the system.
#pragma once

#include <windows.h>

#include "dialogs/dialog_platform/wnd.h"

class CDialog : public CWnd {
 public:
  // `templateId`: the dialog template, looked up in the resource handle of
  // the module state in force when DoModal runs. `parent` may be null.
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Runs the dialog modally on the calling thread: IDOK (1), IDCANCEL (2),
  // another code given to EndDialog, or -1 when it cannot be created (or a
  // handler threw, which ends it at once).
  virtual INT_PTR DoModal();

 protected:
  // Called once the controls exist, before the dialog shows; binds the
  // controls (UpdateData(FALSE)). TRUE lets the system set the focus.
  virtual BOOL OnInitDialog();
  // The OK command (control 1, the Enter key): ends the modal loop with IDOK.
  virtual void OnOK();
  // The cancel command (control 2, Escape, the close box): ends it with IDCANCEL.
  virtual void OnCancel();

  // Ends the modal loop with `result` once the current message is handled.
  void EndDialog(INT_PTR result);

  DECLARE_MESSAGE_MAP()

 private:
  static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Handles one message; TRUE when it is handled here.
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  UINT templateId_;
  CWnd* parent_;
};
