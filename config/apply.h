// Applying a site plan: many trackers set in one run on one session. The
// whole plan is judged before anything is sent (the serials must answer,
// each from one address; the planned addresses must be free, or held by a
// tracker of the plan that moves away first), the moves are ordered (rings
// go through a scratch address), then the commands go out a few at a time
// and every one is confirmed by the session's shared discovery rounds.
// Outcomes as values; words are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "config/arp_check.h"
#include "config/cancel_wait.h"
#include "config/probe.h"
#include "link/address_rules.h"
#include "link/datagram.h"
#include "link/link_result.h"
#include "platform/neighbours.h"

namespace netrova::config {

// One row of a plan.
struct PlanEntry {
  uint32_t serial = 0;
  bool dhcp = false;
  StaticSetting setting; // the static form
  // A DHCP row: where an earlier run saw the tracker take its lease (0:
  // unknown). A tracker that still answers there needs nothing.
  uint32_t dhcpSeenAt = 0;
  // A static row: an earlier run confirmed this whole setting. Only then is
  // a tracker at the address already done; else the setting goes again.
  bool settingSeen = false;
};

// Commands in flight at once unless asked otherwise: measured on a site of
// 500 moves, 8 take 6 times one set-ip, 64 1.7 times, 256 1.25 times, and
// the simulators took every one of 512 at once without a resend.
constexpr int kDefaultParallel = 256;

// How far a run is, each time a row has its end.
struct ApplyProgress {
  size_t done = 0;         // rows with their end
  size_t total = 0;        // rows of the plan
  size_t notAttempted = 0; // of `done`: rows that ended NotAttempted
  size_t watching = 0;     // commands sent whose confirmation is being watched
};

struct ApplyRequest {
  std::vector<PlanEntry> rows;
  int parallel = kDefaultParallel; // commands in flight at once
  std::optional<uint32_t> scratch; // the scratch address for rings; none: one is searched
  double timeout = 20;             // seconds a row has to be confirmed after its command
  uint32_t probeWaitMs = 5000;     // how long each planned address's probe waits
  bool skipMissing = false;        // a serial that does not answer ends its row NotFound, no plan error
  bool offLink = false;            // rows whose tracker would be out of this host's reach may go
  bool dryRun = false;             // judge and order, send nothing
  Cancel stop;     // no new command; those sent are still watched (during the checks: Cancelled)
  Cancel cutShort; // ends the watch of the sent ones too
  std::function<void(const ApplyProgress&)> progress; // on the calling thread; may be empty
};

enum class RowEnd {
  Confirmed,
  Already,
  SameAddress,
  Unconfirmed,
  NotFound,
  InUse,
  Refused,
  Failed,
  NotAttempted,
};

// Why, for every end but Confirmed and SameAddress.
enum class RowWhy {
  None,
  Setting,       // the rules refuse the setting: `fault` (a plan error)
  OffLink,       // the address and its gateway are on no network of this host (a plan error without offLink)
  SerialTwice,   // the serial is planned on row `otherRow` too (a plan error)
  AddressTwice,  // the address is planned on row `otherRow` too (a plan error)
  DoesNotAnswer, // the serial does not answer (a plan error)
  SeveralAddresses,  // the serial answers from `addresses` (a plan error)
  AtPlannedAddress,  // Already: it answers at its planned address, with the setting an earlier run confirmed
  SettingUnseen,     // Confirmed: at its planned address before and after its setting went out again
  AtLeaseAddress,    // Already: a DHCP row answering where it took its lease
  OwnAddress,        // InUse: the planned address is this host's
  TakenByTracker,    // InUse: tracker `otherSerial`, not in the plan, answers from it
  ProbeAnswered,     // InUse
  ArpAnswered,       // InUse: `hardware`
  NeighbourHeld,     // InUse: `hardware`
  ProbeCannotRun,    // Failed: `probe`
  ArpCannotRun,      // Failed: `arpTrouble`
  HolderStays,       // InUse: the tracker `otherSerial` of the plan that holds the address did not move
  HolderWillNotMove, // InUse: judged before anything is sent: the row of the holder `otherSerial` does not
                     // move
  SendFailed,        // Failed: `failure`
  NotConfirmed,      // Unconfirmed: see `stayed`
  CutShort,          // Unconfirmed: the watch was cut short before it was seen
  WatchOver,         // Unconfirmed: not seen within the watch that follows a stop
  Stopped,           // NotAttempted: the run was stopped before its turn
  AtScratch,         // NotAttempted: stopped with it at `scratchAddress`, half-way through its ring
  StoppedHolder,     // NotAttempted: the run was stopped before the holder `otherSerial` moved
};

// Which field of the row a plan error is about.
enum class PlanField { None, Serial, Address, Mask, Gateway };

struct RowOutcome {
  RowEnd end = RowEnd::NotAttempted;
  RowWhy why = RowWhy::Stopped;
  bool planError = false; // this row's fault refuses the whole plan
  PlanField field = PlanField::None;
  uint32_t from = 0; // where it answered before; 0: unknown
  uint32_t to = 0;   // the planned address; a DHCP row: where it went (0: unknown)
  int sends = 0;
  bool viaScratch = false;
  uint32_t scratchAddress = 0;
  SettingFault fault = SettingFault::None;
  uint32_t otherSerial = 0;
  size_t otherRow = 0; // SerialTwice, AddressTwice: the earlier row (from 0)
  std::vector<uint32_t> addresses;
  platform::HardwareAddress hardware;
  ProbeResult probe;
  ArpTrouble arpTrouble = ArpTrouble::None;
  LinkError failure{LinkStep::Send, 0};
  bool stayed = false; // Unconfirmed: it still answered at `from`
  // Unconfirmed: the serial answered at `seenAt` with `hardware`, not the
  // `fromHardware` it had at `from`.
  bool hardwareDiffers = false;
  uint32_t seenAt = 0;
  platform::HardwareAddress fromHardware;
};

// One command of the run in its order: the exact datagram, and the step
// that must be confirmed before it goes.
struct ApplyStep {
  size_t row = 0;
  uint32_t from = 0;
  uint32_t to = 0; // 0 for DHCP
  bool toScratch = false;
  size_t after = static_cast<size_t>(-1);
  uint8_t datagram[kCommandSize] = {};
  size_t datagramSize = 0;
};

enum class ApplyEnd {
  Done,        // every row has its outcome
  PlanRefused, // a plan error (see the rows' planError, or `scratchTrouble`): nothing sent
  PortTaken,   // nothing sent
  PortFailed,  // `failure` (opening the port, or every survey request); nothing sent
  Cancelled,   // stopped before the plan was judged, or while its addresses were checked: nothing sent
};

enum class ScratchTrouble { None, Taken, NoneFree, NotOnLink, Refused };

struct ApplyOutcome {
  ApplyEnd end = ApplyEnd::Done;
  std::vector<RowOutcome> rows; // one per row of the request, in its order
  std::vector<ApplyStep> steps; // the order of the commands (those not needed are left out)
  LinkError failure{LinkStep::Bind, 0};
  ScratchTrouble scratchTrouble = ScratchTrouble::None;
  uint32_t scratch = 0;             // the scratch address asked for or found
  RowWhy scratchWhy = RowWhy::None; // with Taken: which check found it taken
  SettingFault scratchFault =
      SettingFault::None;       // with Refused: what the rules say of the ring's setting there
  StaticSetting scratchSetting; // with Refused: that setting
  uint32_t scratchSerial = 0;
  size_t rings = 0;
};

// Judges the plan and, when nothing refuses it, applies it, in stages over
// the whole plan: one survey, the checks of every planned address at once
// (one wait of the probe for all), the commands in the order of their moves,
// confirmed by shared discovery rounds. Runs on the calling thread; the
// threads of the checks end before it returns.
ApplyOutcome ApplyPlan(const ApplyRequest& request);

} // namespace netrova::config
