#include "dialogs/connection_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "config/paced_steps.h"
#include "detect/link_error_box.h"
#include "dialogs/dhcp_flow.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/enter_ip.h"
#include "dialogs/static_ip_set.h"
#include "ipv4/ipv4.h"
#include "link/ping.h"
#include "link/sock_server.h"
#include "dialogs/dialog_platform/data_exchange.h"
#include "dialogs/dialog_platform/list_box.h"
#include "dialogs/dialog_platform/framework_state.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "resources/resource.h"

using netrova::DhcpFlow;
using netrova::dialogs::BusyScope;
using netrova::dialogs::CopyText;
using netrova::dialogs::FindDialogIcon;
using netrova::dialogs::FormatRow;
using netrova::dialogs::kRowSize;
using netrova::dialogs::kRunTickMs;
using netrova::dialogs::ShowDialogIcons;
using netrova::platform::Event;
using netrova::platform::Thread;

namespace {

// Dotted decimal text as an address number; 255.255.255.255 (everyone) for
// text that is no address.
uint32_t AddressOrEveryone(const char* text) {
  const std::optional<netrova::Ipv4Address> address =
      netrova::Ipv4Address::Parse(text != nullptr ? text : "");
  return (address ? *address : netrova::kIpv4None).Number();
}

// Posted by the list thread when it has handed over a reply.
constexpr UINT kRowsWaiting = WM_APP + 1;
// Posted by the DHCP run's probe of the gateway with its answer.
constexpr UINT kDhcpProbeAnswered = WM_APP + 2;
// The DHCP flow's timer; killed by every teardown.
constexpr UINT_PTR kDhcpTimer = 1;
// Brings the list's next rows once the user's input waiting has been served.
constexpr UINT_PTR kRowsTimer = 2;
// Sends a survey's next discovery request when the one before has listened.
constexpr UINT_PTR kSurveyTimer = 3;
// Rows drawn per notice. Under Wine a row costs up to a millisecond while the
// engine is busy, and a click waits behind the rows being drawn: a few
// milliseconds' worth at a time keeps the dialog answering.
constexpr size_t kRowsPerNotice = 8;
constexpr short kProgressEnd = 600;
constexpr size_t kRowReadSize = 80; // room for reading a row back
constexpr const char kNoTracker[] = "No tracker available.";
// What "Connect Tracker" refuses besides an empty text (differs from kNoTracker).
constexpr const char kRefusedAddress[] = "NO tracker available";
// "Set Static IP" with no tracker taken.
constexpr const char kChooseTrackerForStatic[] = "Choose a Tracker for Static IP";

// atoi: leading blanks, a sign, digits; out-of-range values are clamped.
int Number(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}

} // namespace

CDlgNetrova::CDlgNetrova(CWnd* parent) : CDialog(kTemplate, parent) {
  stopEvent_ = std::make_unique<Event>();
  CopyText(address_, sizeof address_, kNoTracker);
  icon_ = FindDialogIcon();
  NETROVA_MANAGE_STATE(); // only after the icon: it comes from the caller's resources
}

CDlgNetrova::CDlgNetrova() : CDlgNetrova(nullptr) {}

CDlgNetrova::~CDlgNetrova() { TearDown(); }

BEGIN_MESSAGE_MAP(CDlgNetrova, CDialog)
  ON_BN_CLICKED(IDC_BTN_BROADCAST, OnBtnBroadcast)
  ON_LBN_SELCHANGE(IDC_LIST_IP, OnSelchangeListIp)
  ON_LBN_DBLCLK(IDC_LIST_IP, OnDblclkListIp)
  ON_BN_CLICKED(IDC_BUTTON_CONNECT, OnButtonConnect)
  ON_BN_CLICKED(IDC_BUTTON_SETIP, OnButtonSetIp)
  ON_BN_CLICKED(IDC_BUTTON_DHCP, OnButtonDhcp)
  ON_WM_TIMER()
  ON_BN_CLICKED(IDCANCEL, OnBnClickedCancel)
  ON_MESSAGE(kRowsWaiting, OnRowsWaiting)
  ON_MESSAGE(kDhcpProbeAnswered, OnDhcpProbeAnswered)
END_MESSAGE_MAP()

void CDlgNetrova::DoDataExchange(CDataExchange* exchange) {
  NETROVA_MANAGE_STATE();
  CDialog::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_PROGRESS, progress_);
}

BOOL CDlgNetrova::OnInitDialog() {
  NETROVA_MANAGE_STATE();
  ShowDialogIcons(*this, icon_);
  CDialog::OnInitDialog();
  // Shown again by its host: the last teardown released the event.
  if (stopEvent_ == nullptr) stopEvent_ = std::make_unique<Event>();
  probe_ = std::make_shared<netrova::dialogs::SharedProbe>();
  progress_.SetRange(0, kProgressEnd);
  return TRUE;
}

void CDlgNetrova::OnBtnBroadcast() {
  NETROVA_MANAGE_STATE();
  if (stopEvent_ == nullptr) return; // already torn down
  if (session_ == nullptr) session_ = std::make_unique<netrova::config::TrackerSession>();
  if (session_->IsOpen()) {
    // Replies to an earlier request that are not listed yet belong to the
    // list being emptied: listed after it, they would show those trackers twice.
    DiscardWaitingReplies();
  } else {
    // The process's engine, joined (and so the port shared with every other
    // call of this process), or opened; one that failed (another program
    // holds the port, say) is tried afresh now. Under the list lock: the
    // list thread takes nothing meanwhile.
    netrova::config::TrackerSession::Opened opened;
    {
      CSingleLock lock(&listLock_, TRUE);
      opened = session_->Open(0, netrova::config::Cancel{});
    }
    Report(opened.failure);
  }
  if (listThread_ == nullptr) {
    listThread_ = std::make_unique<Thread>();
    if (!listThread_->Start([this] { run(this); })) listThread_.reset();
  }
  CListBox(GetDlgItem(IDC_LIST_IP)).ResetContent();
  // A press ends what watched a command: a modal "Set IP" is gone by now.
  EndWatch(false);
  if (Engine() != nullptr) Report(StartSurvey(true));
  GetDlgItem(IDC_BUTTON_DHCP).EnableWindow(TRUE);
  GetDlgItem(IDC_BUTTON_SETIP).EnableWindow(TRUE);
}

netrova::LinkResult CDlgNetrova::StartSurvey(bool forList) {
  // Several requests, as a discovery of the configuration core sends them: on
  // a LAN that loses datagrams one request misses trackers, now and then all.
  KillTimer(kSurveyTimer);
  listing_ = forList;
  survey_.emplace();
  // Every survey is a round of the DHCP watch too.
  dhcpRoundMicros_ = netrova::platform::MonotonicMicros();
  const uint32_t listens = survey_->Sent();
  const netrova::LinkResult sent = session_->Request();
  commandAim_ = netrova::kIpv4None.Number(); // a discovery request aims the engine at everyone
  surveyRunning_ = SetTimer(kSurveyTimer, listens) != 0;
  return sent;
}

void CDlgNetrova::OnSurveyTimer() {
  KillTimer(kSurveyTimer);
  if (!survey_ || Engine() == nullptr) return;
  if (survey_->Done()) {
    // The last request has listened its time: a round of each watch ended.
    surveyRunning_ = false;
    const uint64_t now = netrova::platform::MonotonicMicros();
    bool another = false;
    if (watch_) {
      if (concluding_ || watch_->SeenAtNew()) {
        EndWatch(true);
      } else {
        if (watch_->RoundEnded(double(roundStartMicros_ - std::min(roundStartMicros_, lastCommandMicros_)) /
                               1e6)) {
          // Still where it was, past its time to act: the command once more,
          // aimed as the first (the discovery requests since went to
          // everyone). What the engine runs into, the first send showed.
          if (command_) command_->Send(*Engine());
          lastCommandMicros_ = now;
        }
        roundStartMicros_ = now;
        another = true;
      }
    }
    if (Engine() != nullptr && DhcpRoundEnded(now)) another = true;
    if (another && Engine() != nullptr) StartSurvey(false); // a watch goes on: another round
    return;
  }
  const uint32_t listens = survey_->Sent();
  // What a failed send ran into, the first request of the survey showed.
  session_->Request();
  commandAim_ = netrova::kIpv4None.Number();
  SetTimer(kSurveyTimer, listens);
}

void CDlgNetrova::EndWatch(bool post) {
  if (!watch_) return;
  const bool seen = watch_->SeenAtNew();
  const uint32_t at = watch_->Answers().value_or(0);
  const HWND window = watchWindow_;
  const UINT message = watchMessage_;
  watch_.reset();
  concluding_ = false;
  // The rounds go on while the DHCP command's watch still looks.
  if (!DhcpWatching()) {
    KillTimer(kSurveyTimer);
    surveyRunning_ = false;
    survey_.reset();
  }
  if (post) ::PostMessageA(window, message, seen ? 1 : 0, static_cast<LPARAM>(at));
}

void CDlgNetrova::DiscardWaitingReplies() {
  // Under the list lock, so that the list thread holds none of them meanwhile.
  CSingleLock lock(&listLock_, TRUE);
  for (netrova::config::Sighting seen; session_ != nullptr && session_->Take(&seen);) {
  }
  replies_.clear();
}

unsigned int CDlgNetrova::run(void* param) {
  CDlgNetrova* dialog = static_cast<CDlgNetrova*>(param);
  // The session lives until the teardown has joined this thread.
  Event* events[] = {&dialog->session_->Replies(), dialog->stopEvent_.get()};
  for (;;) {
    const int which = netrova::platform::WaitAny(events, 2, netrova::platform::kWaitForever);
    if (which == 0) dialog->TakeReply();
    // Checked after every reply too, so that a stream of replies cannot hold
    // the thread past its stop.
    if (which == 1 || dialog->stopEvent_->IsSet()) {
      dialog->stopEvent_->Reset();
      return 0;
    }
  }
}

void CDlgNetrova::TakeReply() {
  // The engine resets the reply event itself once its last waiting record is
  // taken, so every accepted reply arrives here exactly once.
  Reply reply{0, 1, {}};
  CSingleLock lock(&listLock_, TRUE);
  netrova::config::Sighting seen;
  if (!session_->Take(&seen)) return;
  reply.serial = seen.serial;
  reply.status = seen.status;
  netrova::Ipv4Address(seen.address).WriteText(reply.address);
  // One notice for a batch: while the dialog's thread has not yet taken
  // the rows waiting, it has been told already. A notice per reply would
  // queue hundreds of messages ahead of the user's own clicks.
  const bool first = replies_.empty();
  replies_.push_back(reply);
  lock.Unlock();
  // Posted, never sent: the dialog's thread may be waiting for this thread
  // in its teardown, and a sent message would wait for it in turn.
  if (first) PostMessageA(kRowsWaiting);
}

LRESULT CDlgNetrova::OnRowsWaiting(WPARAM, LPARAM) {
  std::deque<Reply> replies;
  bool more = false;
  {
    CSingleLock lock(&listLock_, TRUE);
    const size_t count = std::min(replies_.size(), kRowsPerNotice);
    replies.assign(replies_.begin(), replies_.begin() + static_cast<std::ptrdiff_t>(count));
    replies_.erase(replies_.begin(), replies_.begin() + static_cast<std::ptrdiff_t>(count));
    // Still waiting: the list thread posts no notice for them (it posts only
    // for the first of a batch), so this one asks for the next.
    more = !replies_.empty();
  }
  CListBox list(GetDlgItem(IDC_LIST_IP));
  // A batch is drawn once: its rows are appended, the newest is selected,
  // and the list repaints when the batch is in.
  const bool batch = replies.size() > 1;
  if (batch) list.SendMessageA(WM_SETREDRAW, FALSE, 0);
  int newest = -1;
  bool dhcpDecided = false;
  for (const Reply& reply : replies) {
    const std::optional<netrova::Ipv4Address> from = netrova::Ipv4Address::Parse(reply.address);
    const uint32_t number = from ? from->Number() : 0;
    // Every answer is evidence for the DHCP command, whatever else takes it;
    // its verdict is shown once this batch is listed.
    if (DhcpWatching()) {
      dhcpWatch_->Heard(reply.serial, number);
      if (reply.serial == dhcpSerial_) dhcpSeenStatus_ = reply.status;
      dhcpDecided = !DhcpWatching();
    }
    if (watch_) {
      watch_->Heard(reply.serial, number);
      if (watch_->SeenAtNew()) EndWatch(true);
      continue;
    }
    // After a watch, until the next press, answers are nobody's: the list
    // holds what the flow that watched has put there.
    if (!listing_) continue;
    // The survey's later requests are asked the same: a tracker already
    // listed for them is not listed again.
    if (survey_ && !survey_->Heard(reply.serial, number)) continue;
    char row[kRowSize];
    FormatRow(row, reply.serial, reply.address);
    serial_ = reply.serial;
    CopyText(address_, sizeof address_, reply.address);
    const int index = list.AddString(row);
    if (index < 0) continue;
    list.SetItemData(index, reply.status);
    newest = index;
  }
  if (newest >= 0) list.SetCurSel(newest); // the newest row is the selected one
  if (batch) {
    list.SendMessageA(WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list.m_hWnd, nullptr, TRUE);
  }
  if (dhcpDecided) DhcpVerdictReached();
  if (more) AskForMoreRows();
  return 0;
}

void CDlgNetrova::AskForMoreRows() {
  // Posted messages come before the user's input: with input waiting, the
  // next rows come by a timer, whose message comes after it.
  if (HIWORD(::GetQueueStatus(QS_INPUT)) != 0 && SetTimer(kRowsTimer, USER_TIMER_MINIMUM) != 0) return;
  PostMessageA(kRowsWaiting);
}

void CDlgNetrova::OnSelchangeListIp() {
  NETROVA_MANAGE_STATE();
  CListBox list(GetDlgItem(IDC_LIST_IP));
  if (list.GetCount() <= 0) return;
  const int index = list.GetCurSel();
  if (index < 0) return;
  char row[kRowReadSize] = {};
  if (list.GetTextLen(index) >= static_cast<int>(sizeof row)) return; // not a row of ours
  list.GetText(index, row);
  // The serial number as the row shows it, unsigned; a signed form (a row
  // a host added) keeps its 32 bits.
  char* end = nullptr;
  const long long serial = std::strtoll(row, &end, 10);
  char address[kAddressSize] = {};
  if (end != row) {
    serial_ = static_cast<uint32_t>(serial);
    if (std::sscanf(end, "%51s", address) == 1) CopyText(address_, sizeof address_, address);
  }
  status_ = static_cast<uint32_t>(list.GetItemData(index));
  selected_ = true;
}

void CDlgNetrova::OnDblclkListIp() { OnButtonConnect(); }

void CDlgNetrova::OnButtonConnect() {
  NETROVA_MANAGE_STATE();
  OnSelchangeListIp();
  if (address_[0] != '\0' && std::strcmp(address_, kRefusedAddress) != 0 && selected_) {
    OnOK();
    return;
  }
  ConnectWithoutTracker();
}

void CDlgNetrova::ConnectWithoutTracker() {
  // Disabled while "Tracker IP" is open, and as they were once it has gone,
  // however it went: cancelled, this dialog goes on as before.
  const int buttons[] = {IDC_BTN_BROADCAST, IDC_BUTTON_DHCP, IDC_BUTTON_SETIP};
  for (int i = 0; i < 3; ++i) {
    buttonsWere_[i] = ::IsWindowEnabled(GetDlgItem(buttons[i]).m_hWnd) != FALSE;
    GetDlgItem(buttons[i]).EnableWindow(FALSE);
  }
  buttonsHeld_ = true;
  CEnterIP manual(this, &link_);
  const int code = static_cast<int>(manual.DoModal());
  link_.GiveButtonsBack(); // when it could not even be shown
  // Confirmed: the typed address is the address text now.
  if (code >= 0 && code != IDCANCEL) OnOK();
}

void CDlgNetrova::OnButtonSetIp() {
  NETROVA_MANAGE_STATE();
  OnSelchangeListIp();
  // As "Set DHCP" does: a "Set IP" for no tracker would offer serial 0 and
  // no address.
  if (!TrackerTaken()) {
    SetDlgItemTextA(IDC_STATUS, kChooseTrackerForStatic);
    return;
  }
  bool unsettled = false;
  {
    // Owned by this dialog, which is disabled meanwhile: nothing can end it
    // (and delete the engine and probe) while "Set IP" runs.
    CStaticIPSet setIp(this);
    setIp.SetIPInfo(static_cast<int>(serial_), address_, &link_);
    setIp.DoModal();
    unsettled = setIp.LeftUnsettled();
  }
  if (unsettled) {
    // A command went out and no run completed: the tracker may have moved
    // to an address this dialog cannot know. Where it answers now, the
    // discovery shows.
    OnBtnBroadcast();
    return;
  }
  // The tracker alone, under the address a completed run handed back; its
  // status word stays with it.
  CListBox list(GetDlgItem(IDC_LIST_IP));
  list.ResetContent();
  char row[kRowSize];
  FormatRow(row, serial_, address_);
  const int index = list.AddString(row);
  if (index >= 0) list.SetItemData(index, status_);
  list.SetCurSel(0);
  UpdateData(FALSE);
}

void CDlgNetrova::OnButtonDhcp() {
  NETROVA_MANAGE_STATE();
  // A failed send shows the engine's message box, whose message loop runs
  // inside this handler: a press or tick meanwhile is dropped, not nested.
  if (inDhcpStep_) return;
  BusyScope step(inDhcpStep_);
  OnSelchangeListIp();
  if (serial_ == 0 || !selected_ || Engine() == nullptr) {
    SetDlgItemTextA(IDC_STATUS, DhcpFlow::kChooseTracker);
    return;
  }
  // To where the tracker was picked, this send and every resend of its watch.
  dhcpCommand_.emplace(netrova::config::PacedCommand::Dhcp(serial_, AddressOrEveryone(address_)));
  Report(dhcpCommand_->Send(*Engine()));
  StartDhcpWatch();
  SetTimer(kDhcpTimer, kRunTickMs);
  SetDlgItemTextA(IDC_STATUS, DhcpFlow::kChecking);
  DhcpFlow& flow = DhcpFlow::Shared();
  progress_.SetPos(flow.Press());
  // .1 of the host's network that holds the tracker; without a host address
  // there is nothing to probe and the gateway counts as silent. The probe
  // runs on a thread of its own: the dialog stays live for its 5 seconds.
  char gateway[CSockServer::kTextSize] = {};
  Engine()->GetProbeAddress(address_, gateway);
  if (gateway[0] == '\0' || probe_ == nullptr) {
    dhcpProbe_.Drop();
    SetDlgItemTextA(IDC_STATUS, flow.Probed(false));
    return;
  }
  dhcpProbe_.Start(probe_, gateway, m_hWnd, kDhcpProbeAnswered);
}

LRESULT CDlgNetrova::OnDhcpProbeAnswered(WPARAM wParam, LPARAM lParam) {
  NETROVA_MANAGE_STATE();
  bool answered = false;
  if (!dhcpProbe_.Take(wParam, lParam, &answered)) return 0; // a probe dropped since
  SetDlgItemTextA(IDC_STATUS, DhcpFlow::Shared().Probed(answered));
  return 0;
}

void CDlgNetrova::OnTimer(UINT_PTR timerNumber) {
  NETROVA_MANAGE_STATE();
  if (timerNumber == kSurveyTimer) return OnSurveyTimer();
  if (timerNumber == kRowsTimer) {
    KillTimer(kRowsTimer);
    OnRowsWaiting(0, 0);
    return;
  }
  Default();
  // The ticks wait for the gateway's answer, which sets their pace.
  if (dhcpProbe_.Pending()) return;
  // The closing discovery may show the engine's message box; the ticks that
  // its message loop delivers do not broadcast once more each.
  if (inDhcpStep_) return;
  BusyScope step(inDhcpStep_);
  DhcpFlow& flow = DhcpFlow::Shared();
  const DhcpFlow::Tick tick = flow.Advance();
  progress_.SetPos(tick.position);
  if (!tick.completes) return;
  // The closing discovery lists the trackers where they answer now; its
  // answers are a round of the DHCP watch as well.
  OnBtnBroadcast();
  UpdateData(FALSE);
  EndWaitCursor();
  KillTimer(kDhcpTimer);
  dhcpClosing_ = flow.Complete();
  progress_.SetPos(0);
  // The closing text only on evidence: at once when the watch has its
  // verdict, else when its rounds give one.
  if (!DhcpWatching()) ShowDhcpOutcome();
}

void CDlgNetrova::StartDhcpWatch() {
  // Where the tracker answered before the command: the row read, and every
  // row listing the same serial number.
  std::vector<uint32_t> before;
  if (const auto at = netrova::Ipv4Address::Parse(address_)) before.push_back(at->Number());
  CListBox list(GetDlgItem(IDC_LIST_IP));
  char row[kRowReadSize] = {};
  for (int i = 0, n = list.GetCount(); i < n; ++i) {
    if (list.GetTextLen(i) >= static_cast<int>(sizeof row)) continue;
    list.GetText(i, row);
    char* end = nullptr;
    const unsigned long long serial = std::strtoull(row, &end, 10);
    char address[kAddressSize] = {};
    if (end == row || static_cast<uint32_t>(serial) != serial_ || std::sscanf(end, "%51s", address) != 1)
      continue;
    if (const auto at = netrova::Ipv4Address::Parse(address)) before.push_back(at->Number());
  }
  dhcpWatch_.emplace(serial_, std::move(before));
  dhcpSerial_ = serial_;
  dhcpFirstMicros_ = dhcpLastMicros_ = netrova::platform::MonotonicMicros();
  dhcpClosing_ = nullptr;
  // A survey running (a discovery just pressed) is the first round; else one starts.
  if (surveyRunning_ && survey_) {
    dhcpRoundMicros_ = dhcpFirstMicros_;
    return;
  }
  StartSurvey(false);
}

bool CDlgNetrova::DhcpWatching() const {
  return dhcpWatch_ && dhcpWatch_->Seen() == netrova::config::DhcpWatch::Verdict::Watching;
}

bool CDlgNetrova::DhcpRoundEnded(uint64_t now) {
  if (!DhcpWatching()) return false;
  const double sinceFirst = double(now - std::min(now, dhcpFirstMicros_)) / 1e6;
  const double sinceLast = double(dhcpRoundMicros_ - std::min(dhcpRoundMicros_, dhcpLastMicros_)) / 1e6;
  if (dhcpWatch_->RoundEnded(sinceFirst, sinceLast, dhcpClosing_ != nullptr)) {
    // Still where it was, past its time to act: the command once more, aimed
    // as the first (the discovery requests since went to everyone). What
    // the engine runs into, the first send showed.
    if (dhcpCommand_) dhcpCommand_->Send(*Engine());
    dhcpLastMicros_ = now;
  }
  if (DhcpWatching()) return true;
  DhcpVerdictReached();
  return false;
}

void CDlgNetrova::DhcpVerdictReached() {
  // While the run ticks the verdict waits for its end.
  if (dhcpClosing_ != nullptr) ShowDhcpOutcome();
}

void CDlgNetrova::ShowDhcpOutcome() {
  const bool confirmed = dhcpWatch_ && dhcpWatch_->Confirmed();
  // Where it answers, moved or kept, whatever the closing discovery caught of it.
  if (confirmed && dhcpWatch_->Answers()) ListWhereSeen(dhcpSerial_, *dhcpWatch_->Answers(), dhcpSeenStatus_);
  SetDlgItemTextA(IDC_STATUS, confirmed && dhcpClosing_ != nullptr ? dhcpClosing_ : DhcpFlow::kNotConfirmed);
  dhcpClosing_ = nullptr;
  dhcpWatch_.reset();
}

void CDlgNetrova::ListWhereSeen(uint32_t serial, uint32_t address, uint32_t status) {
  char shown[kAddressSize];
  netrova::Ipv4Address(address).WriteText(shown);
  char wanted[kRowSize];
  FormatRow(wanted, serial, shown);
  CListBox list(GetDlgItem(IDC_LIST_IP));
  char row[kRowReadSize] = {};
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    if (list.GetTextLen(i) >= static_cast<int>(sizeof row)) continue;
    list.GetText(i, row);
    if (std::strcmp(row, wanted) == 0) return; // listed there already
    char* end = nullptr;
    const unsigned long long listed = std::strtoull(row, &end, 10);
    if (end != row && static_cast<uint32_t>(listed) == serial) list.DeleteString(i);
  }
  const int index = list.AddString(wanted);
  if (index < 0) return;
  list.SetItemData(index, status);
  list.SetCurSel(index);
  serial_ = serial;
  CopyText(address_, sizeof address_, shown);
}

void CDlgNetrova::OnOK() {
  NETROVA_MANAGE_STATE();
  if (boxesOpen_ > 0) return; // a message of ours is open: the call under it goes on
  TearDown();
  CDialog::OnOK();
}

void CDlgNetrova::OnCancel() {
  if (boxesOpen_ > 0) return; // a message of ours is open: the call under it goes on
  TearDown();
  CDialog::OnCancel();
}

void CDlgNetrova::OnBnClickedCancel() {
  NETROVA_MANAGE_STATE();
  if (m_hWnd == nullptr) return; // never shown: there is no dialog to end
  OnCancel();
}

void CDlgNetrova::PostNcDestroy() { CDialog::PostNcDestroy(); }

void CDlgNetrova::TearDown() {
  if (listThread_ != nullptr) {
    // Joined without a bound and never forced: the thread waits only on its
    // stop event, and one ended by force could hold the engine's record lock
    // (or the heap's) for good.
    stopEvent_->Set();
    listThread_->JoinFor(netrova::platform::kWaitForever);
    listThread_.reset();
  }
  if (m_hWnd != nullptr) {
    KillTimer(kDhcpTimer);
    KillTimer(kRowsTimer);
    KillTimer(kSurveyTimer);
  }
  watch_.reset();
  survey_.reset();
  surveyRunning_ = false;
  dhcpWatch_.reset();
  dhcpClosing_ = nullptr;
  command_.reset();
  dhcpCommand_.reset();
  // Leaves the process's engine; the last of its users gives the port back.
  session_.reset();
  stopEvent_.reset();
  // A probe still running is cancelled and joined, which takes moments: the
  // dialog ends now, and no thread of it is left behind.
  dhcpProbe_.Drop();
  probe_.reset();
}

bool CDlgNetrova::GetSelIP(unsigned long* serial, char* address, unsigned long* status) {
  NETROVA_MANAGE_STATE();
  if (serial == nullptr || address == nullptr) return false;
  *serial = serial_;
  std::memcpy(address, address_, std::strlen(address_) + 1);
  if (status != nullptr) *status = status_;
  return serial_ != 0;
}

bool CDlgNetrova::DlgGetIPInfo(unsigned long* serial, char* address, unsigned long* status) {
  NETROVA_MANAGE_STATE();
  // A copy of the last accepted reply: the rows waiting for the list stay.
  CSockServer* engine = Engine();
  if (engine == nullptr || serial == nullptr || address == nullptr || status == nullptr) return false;
  uint32_t s = 0;
  uint32_t st = 0;
  if (!engine->GetTrackerInfo(&s, address, &st)) return false;
  *serial = s;
  *status = st;
  return true;
}

void CDlgNetrova::CheckIpSubnet(char* address) {
  NETROVA_MANAGE_STATE();
  if (Engine() == nullptr || address == nullptr) return;
  commandAim_ = AddressOrEveryone(address);
  Report(Engine()->SelectTarget(netrova::Ipv4Address(commandAim_)));
}

bool CDlgNetrova::SetStaticIP(unsigned long serial, unsigned long address, unsigned long mask,
                              unsigned long gateway) {
  NETROVA_MANAGE_STATE();
  if (Engine() == nullptr) return false;
  // To where the engine sends now: the latest CheckIpSubnet's address, or
  // everyone after a discovery request.
  netrova::config::PacedCommand command = netrova::config::PacedCommand::Static(
      static_cast<uint32_t>(serial), commandAim_, static_cast<uint32_t>(address), static_cast<uint32_t>(mask),
      static_cast<uint32_t>(gateway));
  const netrova::LinkResult sent = command.Send(*Engine());
  Report(sent);
  return !sent.Failed(netrova::LinkStep::Send);
}

void CDlgNetrova::Report(const netrova::LinkResult& result) {
  if (result) return;
  ++boxesOpen_;
  netrova::ShowLinkErrors(result, m_hWnd);
  --boxesOpen_;
}

CSockServer* CDlgNetrova::Engine() {
  return session_ != nullptr && session_->IsOpen() ? &session_->Engine() : nullptr;
}

netrova::LinkResult CDlgNetrova::Link::SendStatic(uint32_t serial, const char* pickedAt, uint32_t address,
                                                  uint32_t mask, uint32_t gateway) {
  CDlgNetrova& d = dialog_;
  if (d.Engine() == nullptr) return {netrova::LinkStep::CreateSocket, 0}; // no socket yet: nothing to say
  d.command_.emplace(
      netrova::config::PacedCommand::Static(serial, AddressOrEveryone(pickedAt), address, mask, gateway));
  return d.command_->Send(*d.Engine());
}

void CDlgNetrova::Link::SetAddressText(const char* text) {
  if (text != nullptr) CopyText(dialog_.address_, sizeof dialog_.address_, text);
}

// The mask and gateway are those of the command SendStatic keeps.
void CDlgNetrova::Link::Confirm(uint32_t serial, uint32_t newAddress, uint32_t /*mask*/, uint32_t /*gateway*/,
                                uint32_t oldAddress, HWND window, UINT message) {
  CDlgNetrova& d = dialog_;
  d.EndWatch(false);
  if (d.Engine() == nullptr || !d.command_ || d.command_->Serial() != serial) {
    ::PostMessageA(window, message, 0, 0); // nothing can look: not seen
    return;
  }
  // What waits from before the command says nothing of it.
  d.DiscardWaitingReplies();
  d.watch_.emplace(serial, newAddress, oldAddress);
  d.lastCommandMicros_ = d.roundStartMicros_ = netrova::platform::MonotonicMicros();
  d.watchWindow_ = window;
  d.watchMessage_ = message;
  d.concluding_ = false;
  d.StartSurvey(false);
}

void CDlgNetrova::Link::GiveButtonsBack() {
  CDlgNetrova& d = dialog_;
  if (!d.buttonsHeld_) return;
  d.buttonsHeld_ = false;
  const int buttons[] = {IDC_BTN_BROADCAST, IDC_BUTTON_DHCP, IDC_BUTTON_SETIP};
  for (int i = 0; i < 3; ++i) d.GetDlgItem(buttons[i]).EnableWindow(d.buttonsWere_[i] ? TRUE : FALSE);
}

void CDlgNetrova::Link::Conclude() { dialog_.concluding_ = true; }

void CDlgNetrova::Link::StopConfirming() { dialog_.EndWatch(false); }

void CDlgNetrova::SetPrivateParam(unsigned long, char* text) {
  NETROVA_MANAGE_STATE();
  if (text != nullptr) CopyText(address_, sizeof address_, text);
}

bool CDlgNetrova::IP2Char3(CString text, unsigned char* bytes) {
  NETROVA_MANAGE_STATE();
  if (bytes == nullptr || text.GetLength() < 7) return false;
  unsigned char parts[4] = {0, 0, 0, 0};
  CString rest = text;
  for (int i = 0; i < 3; ++i) {
    const int dot = rest.Find('.');
    if (dot < 0) continue;
    parts[i] = static_cast<unsigned char>(Number(rest.Left(dot)));
    rest = rest.Mid(dot + 1);
  }
  parts[3] = static_cast<unsigned char>(Number(rest));
  std::memcpy(bytes, parts, sizeof parts);
  return true;
}

void CDlgNetrova::UpdateUI(void*) { NETROVA_MANAGE_STATE(); }
