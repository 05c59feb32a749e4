// The arithmetic of "Set DHCP" runs, apart from any window: the progress
// counter and the gateway flag that every connection dialog of the process
// shares, how a press, the probe's answer and each tick move them, and the
// status texts. CDlgNetrova drives the shared instance; tests drive their own.
#pragma once

#include <mutex>

namespace netrova {

class DhcpFlow {
 public:
  static constexpr int kEnd = 600;        // the bar's end; a run completes at or past it
  static constexpr int kPressStep = 6;    // added by every press with a tracker taken
  static constexpr int kAnsweredStep = 6; // per tick while the gateway answered
  static constexpr int kSilentStep = 1;   // per tick while it did not
  static constexpr unsigned kTickMs = 140;

  static constexpr const char kChooseTracker[] = "Choose a Tracker for DHCP Configuration";
  static constexpr const char kChecking[] = "Check DHCP Availability";
  static constexpr const char kStarting[] = "Start DHCP Configuration";
  static constexpr const char kNoDhcp[] = "NO DHCP. Setting Default IP";
  static constexpr const char kDone[] = "DHCP Configuration Is Done";
  static constexpr const char kDefaultApplied[] = "Default IP Address is Applied";

  // One tick: the bar's new position, and whether the run completes with it.
  struct Tick {
    int position;
    bool completes;
  };

  DhcpFlow() = default;
  DhcpFlow(const DhcpFlow&) = delete;
  DhcpFlow& operator=(const DhcpFlow&) = delete;

  // The pair of the process: counter 0 and flag clear when the library
  // loads, kept from one dialog to the next.
  static DhcpFlow& Shared();

  // A press that sends the command: adds kPressStep; the bar's new position.
  int Press();
  // The probe's answer becomes the gateway flag; the status text it shows.
  const char* Probed(bool answered);
  // Adds the step of the gateway flag; completes at or past kEnd.
  Tick Advance();
  // Ends a completed run: the counter back to 0; the closing status text.
  const char* Complete();

  int Counter() const;
  bool Gateway() const;

 private:
  mutable std::mutex lock_; // the connection dialogs of several threads share the pair
  int counter_ = 0;         // the position last given to the bar
  bool gateway_ = false;    // the last probe was answered
};

} // namespace netrova
