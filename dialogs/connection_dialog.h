// "Tracker Connection" (template 4000): discovers trackers by broadcast,
// lists each reply as a row of serial number and address, and hands the
// chosen tracker to the caller. Exported whole: a host may run it itself and
// read the result with GetSelIP.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "dialogs/background_probe.h"
#include "dialogs/connection_link.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialogs_api.h"
#include "config/paced_command.h"
#include "config/paced_steps.h"
#include "config/session.h"
#include "link/link_result.h"
#include "dialogs/dialog_platform/cstring.h"
#include "dialogs/dialog_platform/dialog.h"
#include "dialogs/dialog_platform/progress_ctrl.h"
#include "dialogs/dialog_platform/sync.h"

class CSockServer;
namespace netrova {
namespace platform {
class Event;
class Thread;
} // namespace platform
} // namespace netrova

class NETROVA_DIALOGS_API CDlgNetrova : public CDialog {
 public:
  static constexpr UINT kTemplate = 4000;
  static constexpr size_t kAddressSize = netrova::dialogs::kAddressTextSize;

  // Creates the reply and stop events and loads icon group 5 from the
  // resources in force.
  explicit CDlgNetrova(CWnd* parent);
  // The same with a null parent.
  CDlgNetrova();
  // Finishes a teardown that OnOK/OnCancel did not run (the dialog was never
  // shown, or ended by a failure), so no thread or handle outlives the object.
  ~CDlgNetrova() override;

  // The tracker taken last: serial number, address text (copied with its
  // terminator into at least 52 bytes) and status word (when `status` is not
  // null). True when the serial number is not 0; nothing is written and the
  // result is false when `serial` or `address` is null.
  bool GetSelIP(unsigned long* serial, char* address, unsigned long* status);
  // A copy of the engine's record of the last accepted reply; takes nothing
  // from the list's rows. False before the first discovery.
  bool DlgGetIPInfo(unsigned long* serial, char* address, unsigned long* status);
  // Later sends go to `address` when it shares the host's /24 network, else
  // to everyone; nothing before the first discovery.
  void CheckIpSubnet(char* address);
  // The static network-setting command through the engine; false before the
  // first discovery.
  bool SetStaticIP(unsigned long serial, unsigned long address, unsigned long mask, unsigned long gateway);
  // Makes `text` the address text, cut to 51 characters. The number is not used.
  void SetPrivateParam(unsigned long unused, char* text);
  // Dotted text to four bytes (each part's number, low 8 bits); false, and
  // `bytes` untouched, for a text of fewer than 7 characters.
  bool IP2Char3(CString text, unsigned char* bytes);
  // Does nothing.
  void UpdateUI(void* unused);
  // "Close": the cancel path; nothing on a dialog that is not shown.
  void OnBnClickedCancel();

 protected:
  // The list thread: turns every tracker record of the engine into a row
  // until the stop event is set. Always 0.
  static unsigned int run(void* dialog);

  // "IP Discovery": the first press creates and starts the engine and the
  // list thread; every press empties the list and broadcasts the request.
  void OnBtnBroadcast();
  // "Connect Tracker": ends the dialog with OK once a row has been read.
  void OnButtonConnect();
  // Selection change: the selected row becomes the tracker taken.
  void OnSelchangeListIp();
  // A double click on a row: connects to it, as "Connect Tracker" does.
  void OnDblclkListIp();
  // "Set Static IP": runs "Set IP" for the tracker taken, then lists it
  // alone under the address it has now, or, when a command went out without
  // a completed run, discovers again to learn that address. With no tracker
  // taken, asks for one and opens nothing.
  void OnButtonSetIp();
  // The list thread has rows waiting: appends a few of them, newest
  // selected, and asks for the rest.
  LRESULT OnRowsWaiting(WPARAM, LPARAM);
  // "Set DHCP": sends the DHCP command to the tracker taken, starts timer 1
  // and starts the probe of the gateway of the tracker's network.
  void OnButtonDhcp();
  // The gateway's probe has answered (or not): the DHCP run's pace.
  LRESULT OnDhcpProbeAnswered(WPARAM, LPARAM);
  // One tick of the DHCP run; every timer message of the dialog counts but
  // the list's own (which brings the next rows), and those that come while
  // the gateway's probe runs, as they wait for it.
  void OnTimer(UINT_PTR timerNumber);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* exchange) override;
  void PostNcDestroy() override;

  DECLARE_MESSAGE_MAP()

 private:
  // What "Set IP" and "Tracker IP" use of this dialog.
  class Link final : public netrova::ConnectionLink {
   public:
    explicit Link(CDlgNetrova& dialog) : dialog_(dialog) {}
    netrova::LinkResult SendStatic(uint32_t serial, const char* pickedAt, uint32_t address, uint32_t mask,
                                   uint32_t gateway) override;
    void SetAddressText(const char* text) override;
    void Confirm(uint32_t serial, uint32_t address, uint32_t mask, uint32_t gateway, uint32_t oldAddress,
                 HWND window, UINT message) override;
    void Conclude() override;
    void StopConfirming() override;
    void GiveButtonsBack() override;

   private:
    CDlgNetrova& dialog_;
  };

  // A reply taken from the engine, waiting for the dialog's thread.
  struct Reply {
    uint32_t serial;
    uint32_t status;
    char address[16];
  };

  // The session's engine while the session holds the port, else null.
  CSockServer* Engine();
  // Stops the list thread, kills the timers, ends the engine, closes the events
  // and the probe, in that order; does nothing a second time.
  void TearDown();
  // A survey's first request goes out now, the others by kSurveyTimer; its
  // answers are listed (`forList`) or go to the watch of a command.
  netrova::LinkResult StartSurvey(bool forList);
  // kSurveyTimer: the survey's next request, or the end of its last one.
  void OnSurveyTimer();
  // A command's watch ends: its outcome goes to the window that asked.
  void EndWatch(bool post);
  // The DHCP command went out: its rounds begin (or go on in the survey
  // running), watching for the tracker at an address it did not have.
  void StartDhcpWatch();
  // The DHCP watch is still looking.
  bool DhcpWatching() const;
  // A round of the DHCP watch ended: judged, and the command sent once more
  // when the resend rule says so. True while it still watches.
  bool DhcpRoundEnded(uint64_t now);
  // The DHCP watch has its verdict: shown when its run has completed.
  void DhcpVerdictReached();
  // The completed run's closing text when the tracker was seen where it
  // should be, else that it was not confirmed; the row where it answers.
  void ShowDhcpOutcome();
  // The list shows `serial` at `address`: its row at another address gives
  // way to one there, selected.
  void ListWhereSeen(uint32_t serial, uint32_t address, uint32_t status);
  // Takes one record from the engine and hands it to the dialog's thread.
  void TakeReply();
  // Drops the replies that the engine and the list thread hold for the list.
  void DiscardWaitingReplies();
  // More rows are waiting: a notice now, or after the user's input waiting.
  void AskForMoreRows();
  // "Connect Tracker" with no tracker taken.
  void ConnectWithoutTracker();
  // A tracker has been taken: a row has been read, and it names one.
  bool TrackerTaken() const { return serial_ != 0 && selected_; }
  // Shows what the engine ran into, in boxes owned by this dialog: it is
  // disabled while one is open, and cannot be ended under the call.
  void Report(const netrova::LinkResult& result);

  // From the first discovery: this dialog's user of the process's engine on
  // the tracker port. Kept until the teardown (the list thread waits on its
  // reply event); a failed open is tried again at the next discovery.
  std::unique_ptr<netrova::config::TrackerSession> session_;
  // Where the engine sends commands now, as the exported calls see it: the
  // address of the latest CheckIpSubnet, everyone after a discovery request.
  uint32_t commandAim_ = 0xFFFFFFFFu;
  std::unique_ptr<netrova::platform::Thread> listThread_; // runs `run`; with the engine
  std::unique_ptr<netrova::platform::Event> stopEvent_;   // ends the list thread
  char address_[kAddressSize];                            // address text of the tracker taken last
  uint32_t serial_ = 0;                                   // serial number of the tracker taken last
  uint32_t status_ = 1;                                   // status word of the selected row
  bool selected_ = false;                                 // a row has been read; never cleared
  HICON icon_ = nullptr;                                  // icon group 5
  CProgressCtrl progress_;                                // control 4017, range 0..600
  CMutex listLock_;                                       // guards `replies_`
  std::shared_ptr<netrova::dialogs::SharedProbe> probe_;  // from OnInitDialog
  netrova::dialogs::BackgroundProbe dhcpProbe_;           // the DHCP run's probe of the gateway
  std::deque<Reply> replies_;                             // taken by the list thread, not yet listed
  bool inDhcpStep_ = false;                               // a DHCP press or tick is being handled
  int boxesOpen_ = 0;                                     // message boxes of ours open now
  Link link_{*this};                                      // for "Set IP" and "Tracker IP"
  std::optional<netrova::config::SurveyPlan> survey_;     // the requests of the latest survey
  bool listing_ = true;                                   // answers become rows (else dropped)
  // A command's watch: rounds until its tracker is seen where it should be.
  std::optional<netrova::config::CommandWatch> watch_;
  // The static command of "Set IP": sent, and sent again, at where its tracker was picked.
  std::optional<netrova::config::PacedCommand> command_;
  uint64_t lastCommandMicros_ = 0; // when it last went out
  uint64_t roundStartMicros_ = 0;  // when the watch's current round began
  HWND watchWindow_ = nullptr;     // told the outcome
  UINT watchMessage_ = 0;
  bool concluding_ = false;    // the round running is the watch's last
  bool surveyRunning_ = false; // kSurveyTimer is set for the survey's next step
  // The DHCP command's watch: rounds until the tracker answers where it took
  // a lease or its fallback, or the resend rule takes its old address as kept.
  std::optional<netrova::config::DhcpWatch> dhcpWatch_;
  uint32_t dhcpSerial_ = 0;                                  // the tracker it names
  std::optional<netrova::config::PacedCommand> dhcpCommand_; // sent, and sent again, where it was picked
  uint64_t dhcpFirstMicros_ = 0;                             // when the command first went out
  uint64_t dhcpLastMicros_ = 0;                              // when it last went out
  uint64_t dhcpRoundMicros_ = 0;                             // when the current round began
  uint32_t dhcpSeenStatus_ = 1;                              // status word of its latest answer
  // The run completed with the watch still looking: its closing text, shown
  // once the tracker is seen where it should be.
  const char* dhcpClosing_ = nullptr;
  bool buttonsHeld_ = false; // "Tracker IP" holds 4001, 4005 and 4006 disabled
  bool buttonsWere_[3] = {}; // ... which were enabled before
};
