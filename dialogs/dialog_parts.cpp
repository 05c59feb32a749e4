#include "dialogs/dialog_parts.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dialog_platform/framework_state.h"
#include "dialogs/dialog_platform/wnd.h"
#include "resources/resource.h"

namespace netrova::dialogs {

void CopyText(char* out, size_t size, const char* text) {
  size_t n = text != nullptr ? std::strlen(text) : 0;
  // `size` must be at least 1, as 0 would wrap `size - 1`; with 52, a 60-character text keeps 51.
  if (n > size - 1) n = size - 1;
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

void FormatRow(char (&row)[kRowSize], uint32_t serial, const char* address) {
  std::snprintf(row, sizeof row, "%-12u%-20s", static_cast<unsigned>(serial),
                address != nullptr ? address : "");
}

HICON FindDialogIcon() {
  LPCSTR icon = MAKEINTRESOURCEA(IDI_NETROVA);
  HINSTANCE resources = ::netrova::ui::FindResourceHandle(icon, reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
  return resources != nullptr ? LoadIconW(resources, MAKEINTRESOURCEW(IDI_NETROVA)) : nullptr;
}

void ShowDialogIcons(CWnd& dialog, HICON icon) {
  dialog.SetIcon(icon, TRUE);
  dialog.SetIcon(icon, FALSE);
  HICON own = LoadIconA(::netrova::ui::CurrentModuleState().instance, MAKEINTRESOURCEA(IDI_NETROVA));
  // Without an icon of the module's own, the small icon set above stays.
  if (own != nullptr) dialog.SetIcon(own, FALSE);
}

} // namespace netrova::dialogs
