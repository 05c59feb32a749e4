// Setting a tracker's address: what `netrova set-ip` and `set-dhcp` do, as
// values. The survey (rounds of discovery until the serial answers), the
// choice of the tracker, the refusals, the checks of a new static address
// (another tracker there, the probe, ARP), the command, and the
// confirmation by rediscovery. Each outcome carries its evidence; words
// are the caller's.
#pragma once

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

enum class Stage {
  Looking, // looking for the tracker
  Probing, // checking the new address
  OffLink, // the new address is on no network of this host: only the probe checks it
  Sent,    // the command went out
  Waiting, // looking for the tracker where it should be
};

struct SetRequest {
  bool dhcp = false;
  uint32_t serial = 0;
  StaticSetting setting;      // the static form
  std::optional<uint32_t> at; // the address the tracker answers at, when its serial answers from several
  bool noCheck = false;
  bool dryRun = false;
  double timeout = 20;         // seconds to look for the tracker after the command
  uint32_t probeWaitMs = 5000; // how long the probe of the new address waits
  bool offLink = false;        // send a setting that leaves the tracker out of this host's reach
  Cancel cancel;
  std::function<void(Stage)> progress; // on the calling thread; may be empty
};

enum class SetResult {
  Confirmed,
  SameAddress,
  Unconfirmed,
  NotFound,
  InUse,
  Refused,
  NetworkError,
  Unchecked,
  DryRun,
  Interrupted,
};

// Why, for every result but Confirmed, SameAddress and DryRun.
enum class Why {
  None,
  Setting,       // the rules refuse the setting: `fault`
  OwnAddress,    // the tracker already has the new address
  OffLink,       // the new address and its gateway are on no network of this host (refused without offLink)
  SettingUnseen, // (Confirmed) the tracker answers at the address it had; its mask and gateway were sent, not
                 // seen
  SeveralAddresses, // the serial answers from `addresses` and no `at` picks one
  BroadcastOnly,    // `at` picks one that only a broadcast reaches, which every tracker of the serial takes
  DoesNotAnswer,    // the serial does not answer
  NoInterface,      // this host has no interface to send on: nothing went out
  NotAtAddress,     // the serial does not answer at `at` (it does at `addresses`)
  TakenByTracker,   // tracker `otherSerial` answers a discovery from the new address
  HostAddress,      // the new address is one of this host's
  ProbeAnswered,    // the new address answered the probe
  ArpAnswered,      // a host answered ARP for it: `hardware`
  NeighbourHeld,    // this host's neighbour table holds `hardware` for it
  ProbeCannotRun,   // `probe` says why
  ArpCannotRun,     // `arpTrouble` says why
  PortTaken,        // another program holds the tracker port
  PortFailed,       // the tracker port could not be opened: `failure`
  SendFailed,       // the command could not be sent: `failure`
  NotConfirmed,     // after the command: see `seenAtNew`, `stillAtOld`, `hardwareDiffers`, `stayed`
  Cancelled,        // the cancel flag ended the call
};

struct SetOutcome {
  SetResult result = SetResult::Refused;
  Why why = Why::None;
  uint32_t serial = 0;
  uint32_t address = 0;            // where the tracker is now, or was asked to be; 0: unknown
  uint32_t from = 0;               // where it answered before the command; 0: unknown
  std::vector<uint32_t> addresses; // every address the serial answered from, when there are several
  std::vector<uint32_t> answered;  // every address the serial answered from before the command
  SettingFault fault = SettingFault::None;
  uint32_t otherSerial = 0;
  platform::HardwareAddress hardware; // ArpAnswered, NeighbourHeld; NotConfirmed: the one at the new address
  platform::HardwareAddress fromHardware; // NotConfirmed with hardwareDiffers: the one at the old address
  ProbeResult probe;
  ArpTrouble arpTrouble = ArpTrouble::None;
  LinkError failure{LinkStep::Send, 0};
  bool surveyFailed = false; // with NotFound: the survey's requests did not go out (`failure`)
  // After the command:
  bool seenAtNew = false;       // the serial answered at the new address in some round
  bool stillAtOld = false;      // ... while it answered at the old one in the same round
  bool hardwareDiffers = false; // ... with another hardware address than the old one's
  bool stayed = false;          // it answered at the old address after the command
  uint32_t seenAt = 0;          // with seenAtNew: where
  int sends = 0;
  uint8_t datagram[kCommandSize] = {};
  size_t datagramSize = 0;
  double timeout = 0;
};

class TrackerSession;

// Judges, and when the rules allow, sets. Runs on the calling thread, on a
// session of its own, or on `session` when given: one the caller opened and
// shares between operations (their rounds, and the port, stay the caller's).
SetOutcome SetAddress(const SetRequest& request, TrackerSession* session = nullptr);

} // namespace netrova::config
