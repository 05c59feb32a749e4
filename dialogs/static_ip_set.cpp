#include "dialogs/static_ip_set.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "config/paced_steps.h"
#include "dialogs/connection_link.h"
#include "dialogs/dialog_parts.h"
#include "detect/link_error_box.h"
#include "link/address_rules.h"
#include "link/datagram.h"
#include "ipv4/ipv4.h"
#include "dialogs/dialog_platform/data_exchange.h"
#include "dialogs/dialog_platform/framework_state.h"
#include "resources/address_dialogs.h"
#include "resources/resource.h"

using netrova::SetIpFlow;

namespace {

constexpr const char kChecking[] = "Check  New  IP  Address";
constexpr const char kStarting[] = "Start  IP  Configuration";
constexpr const char kDone[] = "IP Configuration  Is  Done";
// The run's end came and the tracker was not seen at its new address.
constexpr const char kNotConfirmed[] = "IP Configuration Not Confirmed";
// How long the check of a new address waits for an echo reply (and ARP).
constexpr uint32_t kCheckWaitMs = 5000;
constexpr const char kUsed[] = "IP %s Is Used By Other Device";
// The checks of the new address could not run (no ICMP socket, say).
constexpr const char kNotChecked[] = "IP Check Not Possible";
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

// `typed` read as strict dotted decimal: its number, and its plain form into
// `shown` (kAddressSize bytes); `otherwise` and the typed text when it is no
// address.
uint32_t ReadAddress(const char* typed, uint32_t otherwise, char* shown) {
  const std::optional<netrova::Ipv4Address> address = netrova::Ipv4Address::Parse(typed);
  if (!address) {
    netrova::dialogs::CopyText(shown, CStaticIPSet::kAddressSize, typed);
    return otherwise;
  }
  address->WriteText(shown);
  return address->Number();
}

} // namespace

CStaticIPSet::CStaticIPSet(CWnd* parent) : CDialog(kTemplate, parent) {
  icon_ = netrova::dialogs::FindDialogIcon();
}

CStaticIPSet::~CStaticIPSet() = default;

namespace {
// Posted by the new address's probe with its answer.
constexpr UINT kProbeAnswered = WM_APP + 1;
// Posted by the connection dialog with what the rounds after a command saw.
constexpr UINT kConfirmAnswered = WM_APP + 2;
} // namespace

BEGIN_MESSAGE_MAP(CStaticIPSet, CDialog)
  ON_WM_TIMER()
  ON_BN_CLICKED(IDOK, OnBnClickedSetIp)
  ON_MESSAGE(kProbeAnswered, OnProbeAnswered)
  ON_MESSAGE(kConfirmAnswered, OnConfirmAnswered)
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
  // The user came to give the tracker an address: the keys go to its field
  // at once, not to the first button of the tab order.
  ::SetFocus(GetDlgItem(IDC_SETIP_ADDRESS).m_hWnd);
  return FALSE;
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
  // And one that watched for its tracker: the new run sends and watches anew.
  if (connection_ != nullptr) connection_->StopConfirming();
  verdict_.reset();
  awaitingVerdict_ = false;

  // Read strictly: the platform's reading stops at the first stray
  // character, so a typo would name another tracker (or serial 0).
  uint32_t serial = 0;
  serialRead_ = netrova::ParseSerialText(typed.serial, &serial);
  if (serialRead_) serial_ = static_cast<int>(serial);
  SetIpFlow::Shared().Press();

  // Read as decimal, as a person means them ("070" is seventy) and as
  // `netrova set-ip` reads them, and from here on in their plain form: what
  // is shown, checked, sent and handed back is one address. Text that is no
  // address keeps its typed form for the refusal: the address reads as
  // 255.255.255.255 and the mask as 0.0.0.0, which the rules refuse.
  address_ = ReadAddress(typed.address, netrova::kIpv4None.Number(), newAddress_);
  mask_ = ReadAddress(typed.mask, 0, shownMask_);
  gateway_ = ReadAddress(typed.gateway, netrova::kIpv4None.Number(), shownGateway_);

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
  // The run's end waits for the last round of its watch.
  if (awaitingVerdict_) return;
  netrova::dialogs::BusyScope busy(inTick_);

  SetIpFlow& flow = SetIpFlow::Shared();
  progress_.SetPos(flow.Ticks() + 1);
  Default();
  flow.Tick();

  if (std::strcmp(newAddress_, knownAddress_) == 0) return StopWith(kUsed);
  const netrova::SettingFault fault =
      netrova::FirstFault({address_, mask_, gateway_}, netrova::DialogRules());
  if (const char* refusal = RefusalFor(fault)) {
    const char* shown = fault == netrova::SettingFault::MaskNotContiguous      ? shownMask_
                        : fault == netrova::SettingFault::GatewayOutsideSubnet ? shownGateway_
                                                                               : newAddress_;
    return StopWith(refusal, shown);
  }

  if (!serialRead_) return StopWith(kBadSerial, pressed_.serial);

  if (!flow.Sent()) {
    // The first tick of a run, or of a new press: probe, then send once the
    // probe has answered (OnProbeAnswered).
    if (connection_ == nullptr) return Send();
    // The checks of the configuration core: this host's own addresses, the
    // echo probe, ARP and the neighbour table, so that a host that drops
    // echo requests is found too.
    const uint32_t address = address_;
    // What the check found, for the answer of this probe (Take tells the
    // latest one's from a dropped one's).
    auto finding = std::make_shared<std::atomic<netrova::config::NewAddressFinding>>(
        netrova::config::NewAddressFinding::Free);
    checkFinding_ = finding;
    probe_.Start(
        [address, finding](netrova::platform::Event* cancel) {
          netrova::platform::Cancel cut;
          cut.event = cancel;
          finding->store(
              netrova::config::CheckNewAddress(address, netrova::config::ReadHostView(), kCheckWaitMs, cut));
          // Anything but free holds the command back.
          return netrova::JudgeNewAddress(finding->load()) != netrova::NewAddressVerdict::Send;
        },
        m_hWnd, kProbeAnswered);
    return;
  }

  if (flow.Done()) {
    // Done only once the tracker was seen where it should be: the watch
    // started with the command says, or its last round will.
    if (verdict_) return Conclude(verdict_->seen, verdict_->at);
    awaitingVerdict_ = true;
    KillTimer(kRunTimer);
    if (connection_ != nullptr) connection_->Conclude();
  }
}

LRESULT CStaticIPSet::OnConfirmAnswered(WPARAM wParam, LPARAM lParam) {
  verdict_ = Verdict{wParam != 0, static_cast<uint32_t>(lParam)};
  if (awaitingVerdict_) Conclude(verdict_->seen, verdict_->at);
  return 0;
}

void CStaticIPSet::Conclude(bool seen, uint32_t at) {
  awaitingVerdict_ = false;
  verdict_.reset();
  KillTimer(kRunTimer);
  runTicking_ = false;
  SetIpFlow::Shared().Complete();
  progress_.SetPos(0);
  const uint32_t serial = static_cast<uint32_t>(serial_);
  if (!seen && at == 0) {
    // Seen nowhere: it may be anywhere, so it stays unsettled.
    ShowStatus(kNotConfirmed);
    return;
  }
  // Where the tracker answers: the new address, or where it stayed.
  char where[kAddressSize];
  if (seen)
    netrova::dialogs::CopyText(where, sizeof where, newAddress_);
  else
    netrova::Ipv4Address(at).WriteText(where);
  ShowStatus(seen ? kDone : kNotConfirmed);
  aim_.Completed(serial, where);
  netrova::dialogs::CopyText(knownAddress_, sizeof knownAddress_, where);
  unsettled_ = false;
  if (connection_ != nullptr) connection_->SetAddressText(where);
}

LRESULT CStaticIPSet::OnProbeAnswered(WPARAM wParam, LPARAM lParam) {
  bool answered = false;
  if (!probe_.Take(wParam, lParam, &answered)) return 0; // a probe dropped since
  netrova::dialogs::BusyScope busy(inTick_);
  if (answered) {
    // A check that could not run is no evidence that the address is free.
    const bool unchecked = checkFinding_ != nullptr && netrova::JudgeNewAddress(checkFinding_->load()) ==
                                                           netrova::NewAddressVerdict::NotChecked;
    StopWith(unchecked ? kNotChecked : kUsed);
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
    const netrova::LinkResult result =
        connection_->SendStatic(serial, aim_.Target(), address_, mask_, gateway_);
    // Sent unless the send itself failed: a failed aim shows, and the
    // command went out all the same.
    sent = !result.Failed(netrova::LinkStep::Send) && !result.Failed(netrova::LinkStep::CreateSocket);
    // Owned by this dialog, which is disabled meanwhile and cannot be closed.
    boxOpen_ = true;
    netrova::ShowLinkErrors(result, m_hWnd);
    boxOpen_ = false;
  }
  if (!sent) return StopWith(kNotSent);
  SetIpFlow::Shared().MarkSent();
  // Where it was: the address it was known at, when it was known.
  const std::optional<netrova::Ipv4Address> old = netrova::Ipv4Address::Parse(aim_.Target());
  const uint32_t from = old && *old != netrova::kIpv4None ? old->Number() : 0;
  aim_.Sent(serial);
  unsettled_ = true;
  if (connection_ != nullptr)
    connection_->Confirm(serial, address_, mask_, gateway_, from, m_hWnd, kConfirmAnswered);
}

void CStaticIPSet::OnCancel() {
  if (boxOpen_) return; // a message of ours is open: the tick under it goes on
  probe_.Drop();        // a probe running is cancelled and joined: the dialog ends now
  if (connection_ != nullptr) connection_->StopConfirming();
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
