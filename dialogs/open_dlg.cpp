#include "dialogs/open_dlg.h"

#include <windows.h>

#include <memory>

#include "dialogs/connection_dialog.h"
#include "dialogs/dialog_platform/framework_state.h"

extern "C" NETROVA_DIALOGS_API bool OpenDlg(unsigned long* serial, char* address, unsigned long* status) {
  // Nowhere to hand the tracker to: refused before anything is shown, rather
  // than a connected tracker reported as true and never written.
  if (serial == nullptr || address == nullptr) return false;
  ::netrova::ui::ModuleState& state = ::netrova::ui::CurrentModuleState();
  const HINSTANCE noted = state.resources;
  HMODULE library = GetModuleHandleA("Kestor_Netrova.dll");
  state.resources = library != nullptr ? library : state.instance;
  bool result = false;
  std::unique_ptr<CDlgNetrova> dialog;
  try {
    dialog = std::make_unique<CDlgNetrova>(nullptr);
    if (dialog->DoModal() == IDOK) {
      dialog->GetSelIP(serial, address, status);
      result = true;
    }
  } catch (...) {
    result = false; // nothing crosses into the host
  }
  state.resources = noted;
  dialog.reset();
  return result;
}
