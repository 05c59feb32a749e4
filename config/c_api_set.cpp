// The C face's set calls (netrova_set_static, netrova_set_dhcp): their
// arguments read strictly, the core's outcome into NetrovaOutcome with its
// words.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "config/c_api_values.h"
#include "config/set_address.h"
#include "config/words.h"
#include "netrova_config.h"
#include "platform/process_exit.h"
#include "platform/sockets.h"

using namespace netrova;
using namespace netrova::c_api;

namespace {

int ResultCode(config::SetResult result) {
  switch (result) {
    case config::SetResult::Confirmed: return NETROVA_CONFIRMED;
    case config::SetResult::SameAddress: return NETROVA_SAME_ADDRESS;
    case config::SetResult::Unconfirmed: return NETROVA_UNCONFIRMED;
    case config::SetResult::NotFound: return NETROVA_NOT_FOUND;
    case config::SetResult::InUse: return NETROVA_IN_USE;
    case config::SetResult::Refused: return NETROVA_REFUSED;
    case config::SetResult::NetworkError: return NETROVA_NETWORK_ERROR;
    case config::SetResult::Unchecked: return NETROVA_UNCHECKED;
    case config::SetResult::DryRun: return NETROVA_DRY_RUN;
    case config::SetResult::Interrupted: return NETROVA_INTERRUPTED;
  }
  return NETROVA_REFUSED;
}

int CheckOf(config::Why why) {
  switch (why) {
    case config::Why::TakenByTracker: return NETROVA_CHECK_TRACKER;
    case config::Why::ProbeAnswered: return NETROVA_CHECK_PROBE;
    case config::Why::ArpAnswered: return NETROVA_CHECK_ARP;
    case config::Why::NeighbourHeld: return NETROVA_CHECK_NEIGHBOUR;
    default: return NETROVA_CHECK_NONE;
  }
}

int StageCode(config::Stage stage) {
  switch (stage) {
    case config::Stage::Looking: return NETROVA_STAGE_LOOKING;
    case config::Stage::Probing: return NETROVA_STAGE_PROBING;
    case config::Stage::OffLink: return NETROVA_STAGE_OFF_LINK;
    case config::Stage::Sent: return NETROVA_STAGE_SENT;
    case config::Stage::Waiting: return NETROVA_STAGE_WAITING;
  }
  return NETROVA_STAGE_LOOKING;
}

// An outcome refused before anything was looked at: the arguments.
int RefuseArgument(NetrovaOutcome* outcome, uint32_t serial, const std::string& reason) {
  outcome->result = NETROVA_REFUSED;
  outcome->serial = serial;
  CopyText(outcome->reason, reason);
  Fail(&outcome->error, NETROVA_E_ARGUMENT);
  return outcome->result;
}

// Reads the options shared by both calls into `request`; false with the
// refusal in `outcome`.
bool ReadSetOptions(const NetrovaSetOptions* options, config::SetRequest* request, NetrovaOutcome* outcome) {
  NetrovaSetOptions given{};
  if (options != nullptr) given = *options;
  if (!ReadSeconds(given.timeout, kDefaultTimeout, kLongestTimeout, &request->timeout)) {
    RefuseArgument(outcome, request->serial, "the timeout is out of range");
    return false;
  }
  if (!ReadProbeWait(given.probe_seconds, &request->probeWaitMs)) {
    RefuseArgument(outcome, request->serial, "the probe's wait is out of range (0.5 to 5 seconds)");
    return false;
  }
  if (given.at != nullptr) {
    uint32_t at = 0;
    if (!ReadAddress(given.at, &at)) {
      RefuseArgument(outcome, request->serial, NotDotted("address", given.at) + " (at)");
      return false;
    }
    request->at = at;
  }
  request->noCheck = given.no_check != 0;
  request->offLink = given.off_link != 0;
  request->dryRun = given.dry_run != 0;
  request->cancel.flag = given.cancel;
  if (given.progress != nullptr) {
    const NetrovaProgressCallback progress = given.progress;
    void* user = given.progress_user;
    request->progress = [progress, user](config::Stage stage) {
      if (!platform::ProcessExiting()) progress(StageCode(stage), user);
    };
    platform::WatchProcessExit();
  }
  return true;
}

int Run(const config::SetRequest& request, NetrovaOutcome* outcome) {
  config::SetOutcome done;
  try {
    done = config::SetAddress(request);
  } catch (const std::bad_alloc&) {
    outcome->result = NETROVA_NETWORK_ERROR;
    Fail(&outcome->error, NETROVA_E_SYSTEM, "memory");
    return outcome->result;
  }
  outcome->result = ResultCode(done.result);
  outcome->serial = done.serial;
  if (done.address != 0) CopyText(outcome->address, Text(done.address));
  if (done.from != 0) CopyText(outcome->from, Text(done.from));
  outcome->sends = done.sends;
  std::memcpy(outcome->datagram, done.datagram, sizeof outcome->datagram);
  outcome->datagram_size = done.datagramSize;
  CopyText(outcome->reason, config::ReasonWords(request, done));
  outcome->check = CheckOf(done.why);
  if (done.why == config::Why::ArpAnswered || done.why == config::Why::NeighbourHeld)
    CopyText(outcome->hardware, platform::HardwareAddressText(done.hardware));
  const size_t room = sizeof outcome->addresses / sizeof outcome->addresses[0];
  outcome->address_count = int(std::min(done.addresses.size(), room));
  for (size_t i = 0; i < done.addresses.size() && i < room; ++i) CopyText(outcome->addresses[i], Text(done.addresses[i]));
  switch (done.why) {
    case config::Why::PortTaken:
      FailStep(&outcome->error, NETROVA_E_PORT_TAKEN, done.failure);
      break;
    case config::Why::PortFailed:
    case config::Why::SendFailed: FailStep(&outcome->error, NETROVA_E_SYSTEM, done.failure); break;
    case config::Why::Cancelled: Fail(&outcome->error, NETROVA_E_CANCELLED); break;
    case config::Why::DoesNotAnswer:
      if (done.surveyFailed) FailStep(&outcome->error, NETROVA_E_SYSTEM, done.failure);
      break;
    case config::Why::Setting:
    case config::Why::OwnAddress: Fail(&outcome->error, NETROVA_OK); break;
    default: break;
  }
  return outcome->result;
}

} // namespace

extern "C" {

int netrova_set_static(uint32_t serial, const char* address, const char* mask, const char* gateway,
                       const NetrovaSetOptions* options, NetrovaOutcome* outcome) {
  if (outcome == nullptr) return NETROVA_REFUSED;
  std::memset(outcome, 0, sizeof *outcome);
  config::SetRequest request;
  request.serial = serial;
  const char* names[] = {"address", "mask", "gateway"};
  const char* texts[] = {address, mask, gateway};
  uint32_t* fields[] = {&request.setting.address, &request.setting.mask, &request.setting.gateway};
  for (int i = 0; i < 3; ++i)
    if (!ReadAddress(texts[i], fields[i])) return RefuseArgument(outcome, serial, NotDotted(names[i], texts[i]));
  CopyText(outcome->address, Text(request.setting.address));
  if (!ReadSetOptions(options, &request, outcome)) return outcome->result;
  return Run(request, outcome);
}

int netrova_set_dhcp(uint32_t serial, const NetrovaSetOptions* options, NetrovaOutcome* outcome) {
  if (outcome == nullptr) return NETROVA_REFUSED;
  std::memset(outcome, 0, sizeof *outcome);
  config::SetRequest request;
  request.dhcp = true;
  request.serial = serial;
  if (!ReadSetOptions(options, &request, outcome)) return outcome->result;
  return Run(request, outcome);
}

const char* netrova_result_name(int result) {
  switch (result) {
    case NETROVA_CONFIRMED: return "confirmed";
    case NETROVA_SAME_ADDRESS: return "same-address";
    case NETROVA_UNCONFIRMED: return "unconfirmed";
    case NETROVA_NOT_FOUND: return "not-found";
    case NETROVA_IN_USE: return "in-use";
    case NETROVA_REFUSED: return "refused";
    case NETROVA_NETWORK_ERROR: return "network-error";
    case NETROVA_UNCHECKED: return "unchecked";
    case NETROVA_DRY_RUN: return "dry-run";
    case NETROVA_INTERRUPTED: return "interrupted";
  }
  return "unknown";
}

} // extern "C"

