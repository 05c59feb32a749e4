// The arithmetic of "Set DHCP" runs, apart from any window: the progress
// counter and the gateway flag, how a press, the probe's answer and each tick
// move them, and the status texts. Every CDlgNetrova, on whichever host
// thread, drives the one pair of the process (Shared); tests drive their own.
#pragma once

#include <windows.h>

namespace netrova {

// Like the tick counter and sent flag of "Set IP" (SetIpFlow), the pair is
// one for the whole process, kept from one connection dialog to the next,
// whichever host thread runs them; each step takes the pair's lock, so that
// dialogs of several host threads never race on it.
class DhcpFlow {
 public:
  static constexpr int kEnd = 600;        // the bar's end; a run completes at or past it
  static constexpr int kPressStep = 6;    // added by every press with a tracker taken
  static constexpr int kAnsweredStep = 6; // per tick while the gateway answered
  static constexpr int kSilentStep = 1;   // per tick while it did not

  static constexpr const char kChooseTracker[] = "Choose a Tracker for DHCP Configuration";
  static constexpr const char kChecking[] = "Check DHCP Availability";
  static constexpr const char kStarting[] = "Start DHCP Configuration";
  static constexpr const char kNoDhcp[] = "NO DHCP. Setting Default IP";
  static constexpr const char kDone[] = "DHCP Configuration Is Done";
  static constexpr const char kDefaultApplied[] = "Default IP Address is Applied";
  // A run completed and the tracker was not seen acting on its command.
  static constexpr const char kNotConfirmed[] = "DHCP Configuration Not Confirmed";

  // One tick: the bar's new position, and whether the run completes with it.
  struct Tick {
    int position;
    bool completes;
  };

  DhcpFlow() = default;
  DhcpFlow(const DhcpFlow&) = delete;
  DhcpFlow& operator=(const DhcpFlow&) = delete;

  // The process's pair: counter 0 and flag clear when the library is loaded.
  static DhcpFlow& Shared();

  // A press that sends the command: adds kPressStep; the bar's new position.
  int Press();
  // The probe's answer becomes the gateway flag; the status text it shows.
  const char* Probed(bool answered);
  // Adds the step of the gateway flag; completes at or past kEnd.
  Tick Advance();
  // Ends a completed run: the counter back to 0; the closing status text
  // once the tracker has been seen acting on its command.
  const char* Complete();

  int Counter() const;
  bool Gateway() const;

 private:
  mutable SRWLOCK lock_ = SRWLOCK_INIT; // held for each step
  int counter_ = 0;                     // the position last given to the bar
  bool gateway_ = false;                // the last probe was answered
};

} // namespace netrova
