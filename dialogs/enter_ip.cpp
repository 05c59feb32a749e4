#include "dialogs/enter_ip.h"

// commctrl.h needs windows.h first (enter_ip.h)
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "dialogs/connection_link.h"
#include "ipv4/ipv4.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_platform/framework_state.h"
#include "resources/address_dialogs.h"
#include "resources/resource.h"

namespace {

constexpr const char kFtpInfoKey[] = "Software\\Tolvane\\Sondrel\\FTPInfo";
constexpr const char kDefaultAddress[] = "192.168.0.168";

// A registry key opened for queries only; closed with the object.
class QueryKey {
 public:
  QueryKey(HKEY root, const char* path) {
    if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~QueryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  QueryKey(const QueryKey&) = delete;
  QueryKey& operator=(const QueryKey&) = delete;

  bool IsOpen() const { return key_ != nullptr; }

  // Reads value `name` into `out` (kValueSize + 1 bytes) as 8-bit text: true
  // when its data fit in kValueSize bytes. The text ends at the first NUL
  // among the bytes read, or after the last of them when they hold none
  // (string data are often stored without a terminator); an empty value is
  // empty text. Nothing past the bytes read is ever looked at.
  bool ReadText(const char* name, char* out) const {
    DWORD size = CEnterIP::kValueSize;
    if (RegQueryValueExA(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS)
      return false;
    if (size > CEnterIP::kValueSize) return false;
    out[size] = '\0';
    return true;
  }

 private:
  HKEY key_ = nullptr;
};

// A buffer for a value that must not outlive its use: wiped when it goes,
// whatever the outcome (a query that fails may have written part of it).
struct WipedText {
  char text[CEnterIP::kValueSize + 1] = {};
  WipedText() = default;
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() { SecureZeroMemory(text, sizeof text); }
};

// The form in which an address control shows `text`, into `shown` (16
// bytes): four decimal parts of one to three digits, each 0-255, joined by
// single dots and nothing else, which is all the control's four fields can
// hold. False for any other text, which the control cannot show.
bool ShownForm(const char* text, char* shown) {
  const std::optional<netrova::Ipv4Address> address = netrova::Ipv4Address::Parse(text);
  if (address) address->WriteText(shown);
  return address.has_value();
}

constexpr const char kCaption[] = "Tracker IP";
// The refusals, in the words "Set IP" refuses an address with.
constexpr const char kIncomplete[] = "IP Address Is Incomplete";
constexpr const char kInvalid[] = "IP Address %s Is Invalid";

} // namespace

CEnterIP::CEnterIP(CWnd* parent, netrova::ConnectionLink* connection)
    : CDialog(kTemplate, parent), connection_(connection) {
  icon_ = netrova::dialogs::FindDialogIcon();
}

CEnterIP::~CEnterIP() = default;

BEGIN_MESSAGE_MAP(CEnterIP, CDialog)
  ON_BN_CLICKED(IDOK, OnOK)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

bool CEnterIP::ReadFTPInfo() {
  QueryKey key(HKEY_CURRENT_USER, kFtpInfoKey);
  if (!key.IsOpen()) return false;
  {
    // The account values decide only whether the preset is used.
    WipedText password;
    if (!key.ReadText("PassWd", password.text)) return false;
    WipedText user;
    if (!key.ReadText("UsrName", user.text)) return false;
  }
  char name[16];
  std::snprintf(name, sizeof name, "%s%d", "IPAddr", 0);
  WipedText address;
  if (!key.ReadText(name, address.text)) return false;
  std::memcpy(registryAddress_, address.text, sizeof registryAddress_);
  return true;
}

BOOL CEnterIP::OnInitDialog() {
  // The base initialisation is not run: there is no data exchange here.
  // A registry address the control cannot show is no preset: the field would
  // look empty while OK handed the hidden text on.
  char preset[16];
  if (!ReadFTPInfo() || !ShownForm(registryAddress_, preset)) std::strcpy(preset, kDefaultAddress);
  SetDlgItemTextA(IDC_ENTERIP_ADDRESS, preset);
  netrova::dialogs::ShowDialogIcons(*this, icon_);
  // The user came to type an address: the keys go to its field at once.
  ::SetFocus(GetDlgItem(IDC_ENTERIP_ADDRESS).m_hWnd);
  return FALSE;
}

void CEnterIP::OnOK() {
  char typed[kTypedSize] = {};
  HWND field = GetDlgItem(IDC_ENTERIP_ADDRESS).m_hWnd;
  GetDlgItem(IDC_ENTERIP_ADDRESS).GetWindowTextA(typed, sizeof typed);
  // The control reads a blank field as 0: it says itself how many it holds.
  DWORD number = 0;
  const LRESULT filled = ::SendMessageA(field, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&number));
  // Decimal, as typed: "010" is ten, as the host's own parser would not read it.
  const std::optional<netrova::Ipv4Address> address = netrova::Ipv4Address::Parse(typed);
  const char* refusal = filled < 4 || !address ? kIncomplete : address->Octet(0) == 0 ? kInvalid : nullptr;
  if (refusal != nullptr) {
    char shown[netrova::kIpv4TextSize] = {};
    if (refusal == kInvalid) address->WriteText(shown);
    char text[128];
    std::snprintf(text, sizeof text, refusal, shown);
    ::MessageBoxA(m_hWnd, text, kCaption, MB_OK | MB_ICONWARNING);
    ::SetFocus(field);
    return;
  }
  char plain[netrova::kIpv4TextSize];
  address->WriteText(plain);
  if (connection_ != nullptr) {
    connection_->GiveButtonsBack();
    connection_->SetAddressText(plain);
  }
  CDialog::OnOK();
}

void CEnterIP::OnCancel() {
  if (connection_ != nullptr) connection_->GiveButtonsBack();
  CDialog::OnCancel();
}
