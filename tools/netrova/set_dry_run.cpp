#include "tools/netrova/set_dry_run.h"

#include <atomic>

#include "netrova_config.h"
#include "tools/netrova/discovery_run.h"

namespace netrova {

namespace {

const char kNoCheck[] = "; --no-check sends without the check";

// The one row's end as the real command would say it; false when it is no
// refusal: the command would go.
bool RefusalOf(const SetDryRun& request, const NetrovaRowOutcome& row, Outcome* refusal) {
  const std::string name = "tracker " + std::to_string(request.serial);
  refusal->serial = request.serial;
  refusal->reason = row.reason;
  const bool severalAddresses = row.result == NETROVA_ROW_REFUSED && row.field == NETROVA_FIELD_SERIAL;
  if (!request.at.empty()) {
    // --at picks where the command goes: the tracker must answer there.
    if (severalAddresses) {
      refusal->result = Result::Unchecked;
      refusal->reason = name + " answers from more than one address: a dry run with --at " + request.at +
                        " cannot check the new address; nothing was sent";
      return true;
    }
    if (row.from[0] != '\0' && request.at != row.from) {
      refusal->result = Result::NotFound;
      refusal->address = request.at;
      refusal->reason = name + " does not answer at " + request.at + " (it answers at " + row.from + ")";
      return true;
    }
  }
  if (!request.dhcp && row.result != NETROVA_ROW_NOT_FOUND && !severalAddresses)
    refusal->address = request.address;
  switch (row.result) {
    case NETROVA_ROW_NOT_FOUND: refusal->result = Result::NotFound; return true;
    case NETROVA_ROW_REFUSED:
      refusal->result = Result::Refused;
      if (severalAddresses) refusal->reason += ": pick one with --at ADDRESS";
      return true;
    case NETROVA_ROW_IN_USE:
      if (request.noCheck && (row.check == NETROVA_CHECK_PROBE || row.check == NETROVA_CHECK_ARP ||
                              row.check == NETROVA_CHECK_NEIGHBOUR))
        return false;
      refusal->result = Result::InUse;
      if (row.check == NETROVA_CHECK_TRACKER) // the plan is this one row: no "not in the plan"
        refusal->reason = "IP " + request.address + " Is Used By Other Device (tracker " +
                          std::to_string(row.other_serial) + " answers there)";
      return true;
    case NETROVA_ROW_FAILED: // a check of the new address could not run
      if (request.noCheck) return false;
      refusal->result = Result::Unchecked;
      refusal->reason += kNoCheck;
      return true;
    default: return false;
  }
}

} // namespace

bool CheckSetDryRun(const SetDryRun& request, StopRequest* stop, Outcome* refusal) {
  NetrovaPlanRow row = NETROVA_PLAN_ROW_INIT;
  row.serial = request.serial;
  row.dhcp = request.dhcp;
  if (!request.dhcp) {
    row.address = request.address.c_str();
    row.mask = request.mask.c_str();
    row.gateway = request.gateway.c_str();
  }
  NetrovaApplyOptions options = NETROVA_APPLY_OPTIONS_INIT;
  options.dry_run = 1;
  options.probe_seconds = request.probeSeconds;
  options.off_link = request.offLink;
  NetrovaRowOutcome outcome = NETROVA_ROW_OUTCOME_INIT;
  NetrovaApplySummary summary = NETROVA_APPLY_SUMMARY_INIT;
  NetrovaApply* run = nullptr;
  std::atomic<bool> stopped{false};
  if (netrova_apply_start(&row, 1, &options, nullptr, nullptr, &run, &summary.error) != NETROVA_OK) {
    summary.end = NETROVA_APPLY_NETWORK_ERROR; // no thread, say: nothing was sent
  } else {
    stop->OnStop([run, &stopped] {
      stopped = true;
      netrova_apply_cancel(run);
    });
    netrova_apply_wait(run, -1, &outcome, nullptr, 0, &summary);
    stop->OnStop({});
    netrova_apply_free(run);
  }
  refusal->serial = request.serial;
  if (stopped || summary.end == NETROVA_APPLY_CANCELLED) {
    refusal->result = Result::Interrupted;
    refusal->sent = false;
    refusal->reason = "stopped before anything was sent";
    return false;
  }
  if (summary.end == NETROVA_APPLY_NETWORK_ERROR) {
    refusal->result = Result::NetworkError;
    if (summary.error.code == NETROVA_E_PORT_TAKEN) {
      refusal->reason =
          "UDP port " + std::to_string(NETROVA_TRACKER_PORT) + " is already in use by another program";
    } else {
      PrintEngineFailure(summary.error);
      refusal->reason = "the tracker port " + std::to_string(NETROVA_TRACKER_PORT) + " could not be opened";
    }
    return false;
  }
  return !RefusalOf(request, outcome, refusal);
}

} // namespace netrova
