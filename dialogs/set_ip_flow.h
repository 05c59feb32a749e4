// "Set IP" runs apart from any window: the tick counter and sent flag that
// drive them (SetIpFlow), and where a dialog aims its static command
// (SetIpAim). CStaticIPSet drives them; tests drive their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace netrova {

// The tick counter and the sent flag of the runs. Like the DHCP flow's pair
// they belong to the host thread that runs the dialogs: that thread's dialogs
// share them, one after the other, and a dialog on another host thread has a
// pair of its own. So no press or tick of one thread reaches the run of
// another, and nothing is shared between threads to race on.
class SetIpFlow {
 public:
  // The count at which a run whose command went out is done.
  static constexpr int kTicksPerRun = 100;

  SetIpFlow() = default;
  SetIpFlow(const SetIpFlow&) = delete;
  SetIpFlow& operator=(const SetIpFlow&) = delete;

  // The pair of the calling thread: counter 0 and flag clear at its first use.
  static SetIpFlow& OfThisThread();

  // A press: the command of the run it starts is yet to go out.
  void Press() { sent_ = false; }
  // One tick; the counter after it.
  int Tick() { return ++ticks_; }
  // The command of the current run went out.
  void MarkSent() { sent_ = true; }
  bool Sent() const { return sent_; }
  // Done once the command went out and the count is at or past the end, so
  // that a count carried over from refused runs still completes.
  bool Done() const { return sent_ && ticks_ >= kTicksPerRun; }
  // Ends a completed run: the counter back to 0.
  void Complete() { ticks_ = 0; }
  // Ticks since the last completed run.
  int Ticks() const { return ticks_; }

 private:
  int ticks_ = 0;
  bool sent_ = false;
};

// Where one dialog aims the static command: at the address its tracker is
// known to be at (the one the dialog was opened with, then that of each run
// for it that completed), or, where that is not known, at everyone; the
// command names the serial number, so only that tracker acts on it.
//
// A tracker named by a command that went out may move at once, and is known
// to be nowhere until a run for it completes. That is remembered for the whole
// process, not per thread: it is about the device, and a dialog opened later,
// on any thread, may be opened from a row that still shows the address the
// tracker has left.
class SetIpAim {
 public:
  static constexpr const char kEveryone[] = "255.255.255.255";
  static constexpr size_t kAddressSize = 52;

  // Until Open: nothing known, so at everyone.
  SetIpAim() = default;

  // The dialog is for the tracker `serial`, listed at `address`: known there
  // unless a command for it went out and no run for it has completed since.
  void Open(uint32_t serial, const char* address);
  // The address text to aim the next command at.
  const char* Target() const;
  // A command naming `serial` went out.
  void Sent(uint32_t serial);
  // A run whose command named `serial` completed: that tracker is at `address`.
  void Completed(uint32_t serial, const char* address);

 private:
  uint32_t serial_ = 0; // the tracker the dialog is for
  bool known_ = false;  // it is at `address_`
  char address_[kAddressSize] = {};
};

} // namespace netrova
