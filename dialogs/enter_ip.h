// "Tracker IP" (template 4003): the user types a tracker's address by hand
// when "Tracker Connection" has no listed tracker to connect to. The field is
// preset from the current user's FTP settings in the registry, read only,
// else with 192.168.0.168. OK hands the typed address to the connection
// dialog.
#pragma once

#include <windows.h>

#include "dialogs/dialog_platform/dialog.h"

namespace netrova {
class ConnectionLink;
}

class CEnterIP : public CDialog {
 public:
  static constexpr UINT kTemplate = 4003;
  // Each registry value must fit in this many bytes; a larger one counts as missing.
  static constexpr DWORD kValueSize = 100;
  // Room for what OK reads from the address field, terminator included.
  static constexpr int kTypedSize = 50;

  // `parent` is the owner window; `connection` receives the typed address
  // (null: nobody). Loads icon group 5 from the resources in force.
  CEnterIP(CWnd* parent, netrova::ConnectionLink* connection);
  ~CEnterIP() override;

  // True when the key holds all three values ("PassWd", "UsrName" and
  // IPAddr0), each within kValueSize bytes of any type, taken as 8-bit text
  // up to its first NUL or its end; the address value then becomes the
  // registry address text. The key is only queried, never created or
  // written; the two account values only decide the outcome and are wiped
  // from memory before this returns.
  bool ReadFTPInfo();

  // The address value of the last successful ReadFTPInfo; empty before.
  const char* RegistryAddress() const { return registryAddress_; }

 protected:
  // Presets the address field (the registry address when the control can
  // show it, else 192.168.0.168) and the icons, and puts the focus in the
  // address field (so FALSE: the system sets none).
  BOOL OnInitDialog() override;
  // Hands the typed address, in its plain decimal form, to the connection
  // dialog and ends with IDOK; refuses, in a box, an address with a blank
  // field or in 0.0.0.0/8, and stays open.
  void OnOK() override;
  // Escape and the close box: the connection dialog's buttons come back
  // first, then the dialog ends with IDCANCEL.
  void OnCancel() override;

  DECLARE_MESSAGE_MAP()

 private:
  char registryAddress_[kValueSize + 1] = {}; // the registry's address value, terminated
  netrova::ConnectionLink* connection_;       // receives the typed address; may be null
  HICON icon_ = nullptr;                      // icon group 5
};
