#include "dialogs/dialog_platform/dialog.h"

#include <commctrl.h>

#include "dialogs/dialog_platform/framework_state.h"

namespace {

// Templates name "msctls_progress32" and "SysIPAddress32": their window
// classes must be registered before the first dialog is created.
void RegisterCommonControls() {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS | ICC_INTERNET_CLASSES};
    return InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)registered;
}

} // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  RegisterCommonControls();
  LPCSTR name = MAKEINTRESOURCEA(templateId_);
  HINSTANCE resources = ::netrova::ui::FindResourceHandle(name, reinterpret_cast<LPCSTR>(RT_DIALOG));
  if (resources == nullptr) return -1;
  const INT_PTR result =
      DialogBoxParamA(resources, name, parent_ != nullptr ? parent_->GetSafeHwnd() : nullptr,
                      &CDialog::DialogProcedure, reinterpret_cast<LPARAM>(this));
  // 0 comes only from an invalid owner window: the dialog was never created.
  return result == 0 ? -1 : result;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

INT_PTR CALLBACK CDialog::DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The module's window procedure: every message is handled in the state of
  // the module that holds the dialogs, whoever runs the modal loop.
  ::netrova::platform::ModuleStateScope state;
  CDialog* dialog = nullptr;
  if (message == WM_INITDIALOG) {
    dialog = reinterpret_cast<CDialog*>(lParam);
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    dialog->m_hWnd = window;
  } else {
    dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrA(window, DWLP_USER));
  }
  // Messages before WM_INITDIALOG (WM_SETFONT, ...) have no object yet.
  if (dialog == nullptr) return FALSE;

  INT_PTR handled = FALSE;
  try {
    handled = dialog->Dispatch(message, wParam, lParam);
  } catch (...) {
    // Nothing crosses into the system: the dialog ends, DoModal reports -1,
    // and the object's destructor releases what the handler left behind.
    ::EndDialog(window, -1);
    handled = TRUE;
  }

  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(window, DWLP_USER, 0);
    dialog->m_hWnd = nullptr;
    try {
      dialog->PostNcDestroy();
    } catch (...) {
    }
  }
  return handled;
}

INT_PTR CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    RECT before{};
    ::GetWindowRect(m_hWnd, &before);
    const BOOL result = OnInitDialog();
    // As a framework dialog does: it opens centred on its owner, or on the
    // screen, unless OnInitDialog placed it itself.
    RECT after{};
    if (m_hWnd != nullptr && ::GetWindowRect(m_hWnd, &after) && ::EqualRect(&before, &after) &&
        (::GetWindowLongA(m_hWnd, GWL_STYLE) & WS_CHILD) == 0)
      CenterWindow();
    return result;
  }

  const ::netrova::ui::MessageMapEntry* entry = ::netrova::ui::FindEntry(GetMessageMap(), message, wParam);
  if (entry == nullptr) return FALSE;

  CurrentMessage record{message, wParam, lParam, false};
  CurrentMessage* outer = current_;
  current_ = &record;
  struct Restore {
    CWnd* window;
    CurrentMessage* outer;
    ~Restore() { window->current_ = outer; }
  } restore{this, outer};

  LRESULT result = 0;
  switch (entry->kind) {
    case ::netrova::ui::HandlerKind::Command: (this->*(entry->command))(); break;
    case ::netrova::ui::HandlerKind::Timer: (this->*(entry->timer))(wParam); break;
    case ::netrova::ui::HandlerKind::Message: result = (this->*(entry->handler))(wParam, lParam); break;
    case ::netrova::ui::HandlerKind::End: break;
  }
  if (record.passOn) return FALSE;
  if (m_hWnd != nullptr) SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, result);
  return TRUE;
}
