// The C face's set calls: netrova_set_static and netrova_set_dhcp as started
// calls and as blocking ones, their arguments read strictly, the core's
// outcome into NetrovaOutcome with its words.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "config/c_api_handle.h"
#include "config/c_api_values.h"
#include "config/set_address.h"
#include "config/words.h"
#include "netrova_config.h"
#include "platform/sockets.h"

using namespace netrova;
using namespace netrova::c_api;

namespace {

NetrovaSetResult ResultCode(config::SetResult result) {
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

NetrovaCheck CheckOf(config::Why why) {
  switch (why) {
    case config::Why::TakenByTracker: return NETROVA_CHECK_TRACKER;
    case config::Why::HostAddress: return NETROVA_CHECK_OWN;
    case config::Why::ProbeAnswered: return NETROVA_CHECK_PROBE;
    case config::Why::ArpAnswered: return NETROVA_CHECK_ARP;
    case config::Why::NeighbourHeld: return NETROVA_CHECK_NEIGHBOUR;
    default: return NETROVA_CHECK_NONE;
  }
}

NetrovaStage StageCode(config::Stage stage) {
  switch (stage) {
    case config::Stage::Looking: return NETROVA_STAGE_LOOKING;
    case config::Stage::Probing: return NETROVA_STAGE_PROBING;
    case config::Stage::OffLink: return NETROVA_STAGE_OFF_LINK;
    case config::Stage::Sent: return NETROVA_STAGE_SENT;
    case config::Stage::Waiting: return NETROVA_STAGE_WAITING;
  }
  return NETROVA_STAGE_LOOKING;
}

// The outcome of arguments refused before anything was looked at.
NetrovaOutcome RefusedOutcome(uint32_t serial, const std::string& reason) {
  NetrovaOutcome outcome = Fresh<NetrovaOutcome>();
  outcome.result = NETROVA_REFUSED;
  outcome.serial = serial;
  CopyText(outcome.reason, reason);
  Fail(&outcome.error, NETROVA_E_ARGUMENT);
  return outcome;
}

// Reads the options shared by both calls into `request`; false with the
// refusal's words in `reason`.
bool ReadSetOptions(const NetrovaSetOptions* options, config::SetRequest* request, NetrovaSetOptions* given,
                    std::string* reason) {
  if (!ReadSized(options, given)) {
    *reason = "the options' size is too small";
    return false;
  }
  if (!ReadSeconds(given->timeout, kDefaultTimeout, kLongestTimeout, &request->timeout)) {
    *reason = "the timeout is out of range";
    return false;
  }
  if (!ReadProbeWait(given->probe_seconds, &request->probeWaitMs)) {
    *reason = "the probe's wait is out of range (0.5 to 5 seconds)";
    return false;
  }
  if (given->at != nullptr) {
    uint32_t at = 0;
    if (!ReadAddress(given->at, &at)) {
      *reason = NotDotted("address", given->at) + " (at)";
      return false;
    }
    request->at = at;
  }
  request->noCheck = given->no_check != 0;
  request->offLink = given->off_link != 0;
  request->dryRun = given->dry_run != 0;
  return true;
}

NetrovaOutcome OutcomeRecord(const config::SetRequest& request, const config::SetOutcome& done) {
  NetrovaOutcome outcome = Fresh<NetrovaOutcome>();
  outcome.result = ResultCode(done.result);
  outcome.serial = done.serial;
  if (done.address != 0) CopyText(outcome.address, Text(done.address));
  if (done.from != 0) CopyText(outcome.from, Text(done.from));
  outcome.sends = done.sends;
  std::memcpy(outcome.datagram, done.datagram, sizeof outcome.datagram);
  outcome.datagram_size = done.datagramSize;
  CopyText(outcome.reason, config::ReasonWords(request, done));
  outcome.check = CheckOf(done.why);
  if (done.why == config::Why::ArpAnswered || done.why == config::Why::NeighbourHeld)
    CopyText(outcome.hardware, platform::HardwareAddressText(done.hardware));
  const size_t room = sizeof outcome.addresses / sizeof outcome.addresses[0];
  outcome.address_count = int(std::min(done.addresses.size(), room));
  for (size_t i = 0; i < done.addresses.size() && i < room; ++i)
    CopyText(outcome.addresses[i], Text(done.addresses[i]));
  switch (done.why) {
    case config::Why::PortTaken: FailStep(&outcome.error, NETROVA_E_PORT_TAKEN, done.failure); break;
    case config::Why::PortFailed:
    case config::Why::SendFailed: FailStep(&outcome.error, NETROVA_E_SYSTEM, done.failure); break;
    case config::Why::Cancelled: Fail(&outcome.error, NETROVA_E_CANCELLED); break;
    case config::Why::NoInterface: Fail(&outcome.error, NETROVA_E_NO_INTERFACE); break;
    case config::Why::DoesNotAnswer:
      if (done.surveyFailed) FailStep(&outcome.error, NETROVA_E_SYSTEM, done.failure);
      break;
    default: break;
  }
  return outcome;
}

// What the blocking call returns for `outcome`.
NetrovaStatus StatusOf(const NetrovaOutcome& outcome) {
  switch (outcome.result) {
    case NETROVA_NETWORK_ERROR:
      return outcome.error.code != NETROVA_OK ? outcome.error.code : NETROVA_E_SYSTEM;
    case NETROVA_INTERRUPTED: return NETROVA_E_CANCELLED;
    default: return outcome.error.code == NETROVA_E_ARGUMENT ? NETROVA_E_ARGUMENT : NETROVA_OK;
  }
}

// A started set call.
struct SetCall : CallHandle {
  SetCall(NetrovaDoneCallback done, void* user, NetrovaProgressCallback progress, void* progressUser)
      : CallHandle(done, user), onProgress(progress), progressUser(progressUser) {}
  NetrovaProgressCallback onProgress;
  void* progressUser;
  config::SetRequest request;
  NetrovaOutcome outcome = Fresh<NetrovaOutcome>();
};

NetrovaStatus StartSet(config::SetRequest request, const NetrovaSetOptions* options,
                       NetrovaDoneCallback onDone, void* user, SetCall** set, NetrovaError* error,
                       NetrovaOutcome* refused) {
  if (set == nullptr) return Fail(error, NETROVA_E_ARGUMENT);
  *set = nullptr;
  NetrovaSetOptions given;
  std::string reason;
  if (!ReadSetOptions(options, &request, &given, &reason)) {
    if (refused != nullptr) *refused = RefusedOutcome(request.serial, reason);
    return Fail(error, NETROVA_E_ARGUMENT);
  }
  SetCall* started = new (std::nothrow) SetCall(onDone, user, given.progress, given.progress_user);
  if (started == nullptr) return Fail(error, NETROVA_E_SYSTEM, "memory");
  started->request = std::move(request);
  started->request.cancel.event = started->CancelEvent();
  if (started->onProgress != nullptr)
    started->request.progress = [started](config::Stage stage) {
      started->Deliver([&] { started->onProgress(StageCode(stage), started->progressUser); });
    };
  const bool running = started->Start([started] {
    try {
      started->outcome = OutcomeRecord(started->request, config::SetAddress(started->request));
    } catch (const std::bad_alloc&) {
      started->outcome.result = NETROVA_NETWORK_ERROR;
      Fail(&started->outcome.error, NETROVA_E_SYSTEM, "memory");
    }
  });
  if (!running) {
    delete started;
    return Fail(error, NETROVA_E_SYSTEM, "thread");
  }
  *set = started;
  Clear(error);
  return NETROVA_OK;
}

// Reads the static setting; false with the refusal's words.
bool ReadSetting(const char* address, const char* mask, const char* gateway, config::SetRequest* request,
                 std::string* reason) {
  if (!ReadAddress(address, &request->setting.address)) {
    *reason = NotDotted("address", address);
    return false;
  }
  if (!ReadAddress(mask, &request->setting.mask)) {
    *reason = NotDotted("mask", mask);
    return false;
  }
  if (!ReadGateway(gateway, &request->setting.gateway)) {
    *reason = NotDotted("gateway", gateway);
    return false;
  }
  return true;
}

// The blocking form of a set call: started, waited for, freed.
NetrovaStatus RunSet(const config::SetRequest& request, bool readable, const std::string& reason,
                     const NetrovaSetOptions* options, NetrovaOutcome* outcome) {
  if (!Writable(outcome)) return NETROVA_E_ARGUMENT;
  if (!readable) {
    WriteSized(RefusedOutcome(request.serial, reason), outcome);
    return NETROVA_E_ARGUMENT;
  }
  NetrovaError error{};
  if (!BlockingAllowed()) {
    NetrovaOutcome refused = RefusedOutcome(request.serial, "called from a callback of the library");
    Fail(&refused.error, NETROVA_E_IN_CALLBACK);
    WriteSized(refused, outcome);
    return NETROVA_E_IN_CALLBACK;
  }
  SetCall* set = nullptr;
  NetrovaOutcome refused = Fresh<NetrovaOutcome>();
  const NetrovaStatus started = StartSet(request, options, nullptr, nullptr, &set, &error, &refused);
  if (started != NETROVA_OK) {
    if (started != NETROVA_E_ARGUMENT) {
      refused.result = NETROVA_NETWORK_ERROR;
      refused.error = error;
    }
    WriteSized(refused, outcome);
    return started;
  }
  const NetrovaStatus status = netrova_set_wait(HandleOf<NetrovaSet>(set), -1, outcome);
  netrova_set_free(HandleOf<NetrovaSet>(set));
  return status;
}

} // namespace

extern "C" {

NetrovaStatus netrova_set_static_start(uint32_t serial, const char* address, const char* mask,
                                       const char* gateway, const NetrovaSetOptions* options,
                                       NetrovaDoneCallback on_done, void* user, NetrovaSet** set,
                                       NetrovaError* error) {
  config::SetRequest request;
  request.serial = serial;
  std::string reason;
  if (set == nullptr || !ReadSetting(address, mask, gateway, &request, &reason))
    return Fail(error, NETROVA_E_ARGUMENT);
  SetCall* started = nullptr;
  const NetrovaStatus status = StartSet(std::move(request), options, on_done, user, &started, error, nullptr);
  *set = HandleOf<NetrovaSet>(started);
  return status;
}

NetrovaStatus netrova_set_dhcp_start(uint32_t serial, const NetrovaSetOptions* options,
                                     NetrovaDoneCallback on_done, void* user, NetrovaSet** set,
                                     NetrovaError* error) {
  config::SetRequest request;
  request.dhcp = true;
  request.serial = serial;
  if (set == nullptr) return Fail(error, NETROVA_E_ARGUMENT);
  SetCall* started = nullptr;
  const NetrovaStatus status = StartSet(std::move(request), options, on_done, user, &started, error, nullptr);
  *set = HandleOf<NetrovaSet>(started);
  return status;
}

NetrovaStatus netrova_set_wait(NetrovaSet* set, int timeout_ms, NetrovaOutcome* outcome) {
  SetCall* call = CallOf<SetCall>(set);
  if (call == nullptr || !Writable(outcome)) return NETROVA_E_ARGUMENT;
  const NetrovaStatus waited = call->Wait(timeout_ms);
  if (waited != NETROVA_OK) return waited;
  WriteSized(call->outcome, outcome);
  return StatusOf(call->outcome);
}

void netrova_set_cancel(NetrovaSet* set) {
  if (set != nullptr) CallOf<SetCall>(set)->Cancel();
}

void netrova_set_free(NetrovaSet* set) { CallHandle::Free(CallOf<SetCall>(set)); }

NetrovaStatus netrova_set_static(uint32_t serial, const char* address, const char* mask, const char* gateway,
                                 const NetrovaSetOptions* options, NetrovaOutcome* outcome) {
  config::SetRequest request;
  request.serial = serial;
  std::string reason;
  const bool readable = ReadSetting(address, mask, gateway, &request, &reason);
  NetrovaStatus status = RunSet(request, readable, reason, options, outcome);
  if (readable && Writable(outcome) && outcome->address[0] == '\0' && status != NETROVA_E_IN_CALLBACK)
    CopyText(outcome->address, Text(request.setting.address));
  return status;
}

NetrovaStatus netrova_set_dhcp(uint32_t serial, const NetrovaSetOptions* options, NetrovaOutcome* outcome) {
  config::SetRequest request;
  request.dhcp = true;
  request.serial = serial;
  return RunSet(request, true, std::string(), options, outcome);
}

const char* netrova_result_name(NetrovaSetResult result) {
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
