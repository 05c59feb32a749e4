#include "dialogs/static_ip_set.h"

#include <cstdio>
#include <cstring>

#include "dialogs/connection_link.h"
#include "dialogs/dialog_parts.h"
#include "detect/link_error_box.h"
#include "link/address_rules.h"
#include "link/datagram.h"
#include "dialogs/dialog_platform/data_exchange.h"
#include "dialogs/dialog_platform/module_state.h"
#include "resources/address_dialogs.h"
#include "resources/resource.h"

using netrova::SetIpFlow;

namespace {

constexpr const char kChecking[] = "Check  New  IP  Address";
constexpr const char kStarting[] = "Start  IP  Configuration";
constexpr const char kDone[] = "IP Configuration  Is  Done";
constexpr const char kUsed[] = "IP %s Is Used By Other Device";
constexpr const char kInvalid[] = "IP Address %s Is Invalid";
constexpr const char kNotSent[] = "Sending IP %s Failed";
constexpr const char kBadMask[] = "SubMask %s Is Invalid";
constexpr const char kBadGateway[] = "GateWay %s Is Not In The Subnet";
constexpr const char kBadSerial[] = "Serial Num %s Is Invalid";

// The status text for the first rule the setting breaks: the dialog's own
// refusals of the address, and a mask or gateway that would leave the tracker
// unreachable; null when it breaks none.
const char* RefusalFor(netrova::SettingFault fault) {
  switch (fault) {
    case netrova::SettingFault::None: return nullptr;
    case netrova::SettingFault::MaskNotContiguous: return kBadMask;
    case netrova::SettingFault::GatewayOutsideSubnet: return kBadGateway;
    default: return kInvalid;
  }
}

} // namespace

CStaticIPSet::CStaticIPSet(CWnd* parent) : CDialog(kTemplate, parent) {
  icon_ = netrova::dialogs::FindDialogIcon();
}

CStaticIPSet::~CStaticIPSet() = default;

namespace {
// Posted by the new address's probe with its answer.
constexpr UINT kProbeAnswered = WM_APP + 1;
} // namespace

BEGIN_MESSAGE_MAP(CStaticIPSet, CDialog)
  ON_WM_TIMER()
  ON_BN_CLICKED(IDOK, OnBnClickedSetIp)
  ON_MESSAGE(kProbeAnswered, OnProbeAnswered)
END_MESSAGE_MAP()

void CStaticIPSet::SetIPInfo(int serial, const char* address, netrova::ConnectionLink* connection) {
  serial_ = serial;
  netrova::dialogs::CopyText(newAddress_, sizeof newAddress_, address != nullptr ? address : "");
  netrova::dialogs::CopyText(knownAddress_, sizeof knownAddress_, newAddress_);
  aim_.Open(static_cast<uint32_t>(serial), newAddress_);
  connection_ = connection;
}

void CStaticIPSet::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_SETIP_PROGRESS, progress_);
}

BOOL CStaticIPSet::OnInitDialog() {
  netrova::dialogs::ShowDialogIcons(*this, icon_);
  CDialog::OnInitDialog();

  // Unsigned, as on the wire and in the list: 3000000000, not -1294967296.
  SetDlgItemInt(IDC_SETIP_SERIAL, static_cast<UINT>(serial_), FALSE);
  SetDlgItemTextA(IDC_SETIP_ADDRESS, newAddress_);
  SetDlgItemTextA(IDC_SETIP_MASK, "255.255.255.0");
  // The proposed gateway: .1 of the address's /24 network.
  int a = 0, b = 0, c = 0, d = 0;
  std::sscanf(newAddress_, "%d.%d.%d.%d", &a, &b, &c, &d);
  char gateway[64];
  std::snprintf(gateway, sizeof gateway, "%d.%d.%d.%d", a, b, c, 1);
  SetDlgItemTextA(IDC_SETIP_GATEWAY, gateway);

  progress_.SetRange(0, SetIpFlow::kTicksPerRun);
  address_ = 0;
  mask_ = 0;
  gateway_ = 0;
  return TRUE;
}

void CStaticIPSet::OnBnClickedSetIp() {
  Setting typed;
  GetDlgItem(IDC_SETIP_SERIAL).GetWindowTextA(typed.serial, kFieldSize);
  GetDlgItem(IDC_SETIP_ADDRESS).GetWindowTextA(typed.address, kFieldSize);
  GetDlgItem(IDC_SETIP_MASK).GetWindowTextA(typed.mask, kFieldSize);
  GetDlgItem(IDC_SETIP_GATEWAY).GetWindowTextA(typed.gateway, kFieldSize);
  // The setting of the run that is ticking, pressed again (a double click,
  // Enter twice): that run goes on. As a new run it would find its address
  // unchanged, compared with itself, and refuse it as used.
  if (runTicking_ && typed.SameAs(pressed_)) return;
  pressed_ = typed;
  probe_.Drop(); // a run still probing gives way to the new one

  // Read strictly: the platform's reading stops at the first stray
  // character, so a typo would name another tracker (or serial 0).
  uint32_t serial = 0;
  serialRead_ = netrova::ParseSerialText(typed.serial, &serial);
  if (serialRead_) serial_ = static_cast<int>(serial);
  SetIpFlow::Shared().Press();

  // The platform's reading, as the rules expect: text that is no address
  // reads as 255.255.255.255, which they refuse.
  address_ = netrova::Ipv4Address::ParseAsPlatform(typed.address).Number();
  netrova::dialogs::CopyText(newAddress_, sizeof newAddress_, typed.address);
  mask_ = netrova::Ipv4Address::ParseAsPlatform(typed.mask).Number();
  gateway_ = netrova::Ipv4Address::ParseAsPlatform(typed.gateway).Number();

  ShowStatus(kChecking);
  SetTimer(kRunTimer, netrova::dialogs::kRunTickMs); // restarts a run that is ticking
  runTicking_ = true;
}

bool CStaticIPSet::Setting::SameAs(const Setting& other) const {
  return std::strcmp(serial, other.serial) == 0 && std::strcmp(address, other.address) == 0 &&
         std::strcmp(mask, other.mask) == 0 && std::strcmp(gateway, other.gateway) == 0;
}

void CStaticIPSet::OnTimer(UINT_PTR) {
  // The engine's message box (a failed send) runs a message loop inside this
  // handler; a tick arriving meanwhile must not probe and send once more.
  if (inTick_) return;
  // While the probe runs the ticks wait for it, as they did when it held
  // this thread; only now the dialog paints and takes input meanwhile.
  if (probe_.Pending()) return;
  netrova::dialogs::BusyScope busy(inTick_);

  SetIpFlow& flow = SetIpFlow::Shared();
  progress_.SetPos(flow.Ticks() + 1);
  Default();
  flow.Tick();

  if (std::strcmp(newAddress_, knownAddress_) == 0) return StopWith(kUsed);
  const netrova::SettingFault fault =
      netrova::FirstFault({address_, mask_, gateway_}, netrova::DialogRules());
  if (const char* refusal = RefusalFor(fault)) {
    const char* shown = fault == netrova::SettingFault::MaskNotContiguous      ? pressed_.mask
                        : fault == netrova::SettingFault::GatewayOutsideSubnet ? pressed_.gateway
                                                                               : newAddress_;
    return StopWith(refusal, shown);
  }

  if (!serialRead_) return StopWith(kBadSerial, pressed_.serial);

  const uint32_t serial = static_cast<uint32_t>(serial_);
  if (!flow.Sent()) {
    // The first tick of a run, or of a new press: probe, then send once the
    // probe has answered (OnProbeAnswered).
    if (connection_ == nullptr) return Send();
    probe_.Start(connection_->Probe(), newAddress_, m_hWnd, kProbeAnswered);
    return;
  }

  if (flow.Done()) {
    KillTimer(kRunTimer);
    runTicking_ = false;
    flow.Complete();
    progress_.SetPos(0);
    ShowStatus(kDone);
    aim_.Completed(serial, newAddress_);
    netrova::dialogs::CopyText(knownAddress_, sizeof knownAddress_, newAddress_);
    unsettled_ = false;
    if (connection_ != nullptr) connection_->SetAddressText(newAddress_);
  }
}

LRESULT CStaticIPSet::OnProbeAnswered(WPARAM wParam, LPARAM lParam) {
  bool answered = false;
  if (!probe_.Take(wParam, lParam, &answered)) return 0; // a probe dropped since
  netrova::dialogs::BusyScope busy(inTick_);
  if (answered) {
    StopWith(kUsed);
    return 0;
  }
  Send();
  return 0;
}

void CStaticIPSet::Send() {
  const uint32_t serial = static_cast<uint32_t>(serial_);
  ShowStatus(kStarting);
  bool sent = false;
  if (connection_ != nullptr) {
    // Where the tracker is known to be, not the address typed before: that
    // may be one refused, or one the tracker has left.
    netrova::LinkResult result = connection_->Aim(aim_.Target());
    const netrova::LinkResult sending = connection_->SendStatic(serial, address_, mask_, gateway_);
    sent = bool(sending);
    result.Add(sending);
    // Owned by this dialog, which is disabled meanwhile and cannot be closed.
    boxOpen_ = true;
    netrova::ShowLinkErrors(result, m_hWnd);
    boxOpen_ = false;
  }
  if (!sent) return StopWith(kNotSent);
  SetIpFlow::Shared().MarkSent();
  aim_.Sent(serial);
  unsettled_ = true;
}

void CStaticIPSet::OnCancel() {
  if (boxOpen_) return; // a message of ours is open: the tick under it goes on
  probe_.Drop();        // a probe running is cancelled and joined: the dialog ends now
  KillTimer(kRunTimer);
  runTicking_ = false;
  CDialog::OnCancel();
}

void CStaticIPSet::StopWith(const char* format) { StopWith(format, newAddress_); }

void CStaticIPSet::StopWith(const char* format, const char* shown) {
  probe_.Drop();
  KillTimer(kRunTimer);
  runTicking_ = false;
  char text[128];
  std::snprintf(text, sizeof text, format, shown);
  ShowStatus(text);
  progress_.SetPos(0);
}

void CStaticIPSet::ShowStatus(const char* text) { SetDlgItemTextA(IDC_SETIP_STATUS, text); }
