// "Set IP" (template 4002): gives the tracker selected in "Tracker
// Connection" a static address, mask and gateway. "Set IP" starts a run that
// a 140 ms timer drives: the first tick checks the new address as the
// configuration core does (this host's own, echo, ARP, the neighbour table)
// and sends the static command through the connection dialog, aimed where
// the tracker is known to be, whose rounds of discovery then watch for it.
// The run ends once the process's tick counter, shared by every "Set IP" on
// any host thread, reaches 100 (SetIpFlow) and the watch has seen the
// tracker at its new address ("Done") or has ended without ("Not
// Confirmed"), and hands the address where the tracker answers back to the
// connection dialog. The dialog owns nothing of the tracker link.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "dialogs/background_probe.h"
#include "dialogs/set_ip_flow.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_platform/dialog.h"
#include "dialogs/dialog_platform/progress_ctrl.h"

namespace netrova {
class ConnectionLink;
}

class CStaticIPSet : public CDialog {
 public:
  static constexpr UINT kTemplate = 4002;
  static constexpr UINT_PTR kRunTimer = 1;
  static constexpr size_t kAddressSize = netrova::dialogs::kAddressTextSize;
  static constexpr int kFieldSize = 50; // what a press reads from an address field

  // Template 4002; loads icon group 5 from the resources in force.
  explicit CStaticIPSet(CWnd* parent = nullptr);
  ~CStaticIPSet() override;

  // Called before DoModal: the tracker's serial number and current address
  // text, and the connection dialog's engine, rounds and address text.
  void SetIPInfo(int serial, const char* address, netrova::ConnectionLink* connection);

  // After DoModal: a command went out and no run completed after it, so the
  // tracker named may be at an address nobody knows.
  bool LeftUnsettled() const { return unsettled_; }

 protected:
  // Shows the serial number, the address, mask 255.255.255.0 and gateway .1
  // of the address; progress range 0..100; puts the focus in the address
  // field (so FALSE: the system sets none).
  BOOL OnInitDialog() override;
  // Closes: kills the run's timer and ends with IDCANCEL.
  void OnCancel() override;
  void DoDataExchange(CDataExchange* exchange) override;

  // "Set IP" (and the Enter key): reads the fields and starts a run; the
  // dialog stays open.
  void OnBnClickedSetIp();
  // One tick of the run; while the new address's probe runs, ticks wait.
  void OnTimer(UINT_PTR timerNumber);
  // The new address's probe has answered (or not): refused as used, or sent.
  LRESULT OnProbeAnswered(WPARAM, LPARAM);
  // The rounds after the command saw the tracker at its new address, or
  // where it answers instead (or nowhere).
  LRESULT OnConfirmAnswered(WPARAM, LPARAM);

  DECLARE_MESSAGE_MAP()

 private:
  // Ends the run with `format` (one %s: the new address, or `shown`) in the
  // status line.
  void StopWith(const char* format);
  void StopWith(const char* format, const char* shown);
  void ShowStatus(const char* text);
  // The probe found the new address free: the command goes out.
  void Send();
  // The run ends: done when the tracker was seen at the new address, else
  // not confirmed, and the tracker is where it was seen (`at`, 0: nowhere).
  void Conclude(bool seen, uint32_t at);

  char newAddress_[kAddressSize] = {}; // the address being set
  int serial_ = 0;                     // the tracker's serial number, as edited
  bool serialRead_ = true;             // the serial number typed is one
  uint32_t address_ = 0;               // address numbers made at each press
  uint32_t mask_ = 0;
  uint32_t gateway_ = 0;
  // The four fields as typed at a press.
  struct Setting {
    char serial[kFieldSize] = {};
    char address[kFieldSize] = {};
    char mask[kFieldSize] = {};
    char gateway[kFieldSize] = {};
    bool SameAs(const Setting& other) const;
  };
  Setting pressed_;                   // at the last press that started a run
  char shownMask_[kAddressSize] = {}; // its mask and gateway as the refusals show them
  char shownGateway_[kAddressSize] = {};
  bool runTicking_ = false; // its timer runs: no outcome yet
  // Where the tracker is known to be: the address the dialog was opened
  // with, then that of each completed run. An address typed that equals it is
  // the tracker's own, "used"; an earlier press, refused or not, is no guide.
  char knownAddress_[kAddressSize] = {};
  bool unsettled_ = false; // a command went out, no run completed since
  struct Verdict {
    bool seen;   // at the new address
    uint32_t at; // where it answers; 0: nowhere
  };
  std::optional<Verdict> verdict_;          // what the watch of the command saw, once it has
  bool awaitingVerdict_ = false;            // the run is at its end and waits for it
  netrova::dialogs::BackgroundProbe probe_; // of the new address, off this thread
  // What the latest check of the new address found, written by its thread.
  std::shared_ptr<std::atomic<netrova::config::NewAddressFinding>> checkFinding_;
  netrova::SetIpAim aim_;                         // where the tracker is known to be, if anywhere
  netrova::ConnectionLink* connection_ = nullptr; // aim, static command, watch, address text
  HICON icon_ = nullptr;                          // icon group 5
  CProgressCtrl progress_;                        // control 4016, range 0..100
  bool inTick_ = false;                           // a tick is being handled
  bool boxOpen_ = false;                          // a message box of ours is open
};
