// "Set IP" runs apart from any window: the tick counter and sent flag that
// drive them (SetIpFlow), and where a dialog aims its static command
// (SetIpAim). CStaticIPSet drives them; tests drive their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "config/paced_steps.h"
#include "dialogs/dialog_parts.h"

namespace netrova {

// The tick counter and the sent flag of the runs: one pair for the whole
// process, kept from one dialog to the next whichever host thread runs them,
// like the DHCP flow's pair; each step takes the pair's lock, so that dialogs
// of several host threads never race on it.
class SetIpFlow {
 public:
  // The count at which a run whose command went out is done.
  static constexpr int kTicksPerRun = 100;

  SetIpFlow() = default;
  SetIpFlow(const SetIpFlow&) = delete;
  SetIpFlow& operator=(const SetIpFlow&) = delete;

  // The process's pair: counter 0 and flag clear when the library is loaded.
  static SetIpFlow& Shared();

  // A press: the command of the run it starts is yet to go out.
  void Press();
  // One tick; the counter after it.
  int Tick();
  // The command of the current run went out.
  void MarkSent();
  bool Sent() const;
  // Done once the command went out and the count is at or past the end, so
  // that a count carried over from refused runs still completes.
  bool Done() const;
  // Ends a completed run: the counter back to 0.
  void Complete();
  // Ticks since the last completed run.
  int Ticks() const;

 private:
  mutable SRWLOCK lock_ = SRWLOCK_INIT; // held for each step
  int ticks_ = 0;
  bool sent_ = false;
};

// The serial number typed into "Set IP": blanks around one decimal number,
// either the signed form the field shows (-2147483648 to 2147483647) or the
// unsigned one (up to 4294967295), into `serial` as its 32 bits. False for
// any other text (empty, a stray character, out of range), and `serial`
// untouched.
bool ParseSerialText(const char* text, uint32_t* serial);

// What "Set IP" makes of the checks of a new address: the command goes out
// only for an address found free; one that another device holds is "Used";
// a check that could not run (or was cut short) is no evidence that the
// address is free, and holds the command back too.
enum class NewAddressVerdict { Send, Used, NotChecked };
NewAddressVerdict JudgeNewAddress(config::NewAddressFinding finding);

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
  char address_[dialogs::kAddressTextSize] = {};
};

} // namespace netrova
