// What the three dialogs share: the size of their address texts, the pace of
// their runs, the list's row format, a flag held for a handler's length, and
// the icon every dialog shows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

class CWnd;

namespace netrova::dialogs {

// Address texts of the dialogs, terminator included: at most 51 characters.
constexpr size_t kAddressTextSize = 52;
// The timers of the DHCP and "Set IP" runs tick this often.
constexpr UINT kRunTickMs = 140;
// Room for one list row (at most 63 characters) and its terminator.
constexpr size_t kRowSize = 64;

// Copies at most `size` - 1 characters of `text` (null as empty) and a terminator.
void CopyText(char* out, size_t size, const char* text);

// A list row: the serial number as the unsigned number it is on the wire, in
// 12 columns, then the address in 20, both left-aligned ("%-12u%-20s"), cut
// to kRowSize - 1.
void FormatRow(char (&row)[kRowSize], uint32_t serial, const char* address);

// Sets a flag for as long as it lives: a handler that a message box or a
// probe holds open is not entered again by the messages its loop delivers.
class BusyScope {
 public:
  explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyScope() { flag_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
};

// Icon group 5, found among the resources in force (a dialog's constructor
// runs where the caller pointed them); null when none holds it.
HICON FindDialogIcon();

// Shows `icon` as the dialog's big and small icon, then the module's own icon
// 5 as the small one (OnInitDialog).
void ShowDialogIcons(CWnd& dialog, HICON icon);

} // namespace netrova::dialogs
