// The C face's plan: netrova_apply's rows read strictly, the core's row
// outcomes and steps into the caller's records with their words.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "config/apply.h"
#include "config/c_api_values.h"
#include "config/words.h"
#include "netrova_config.h"
#include "platform/process_exit.h"
#include "platform/sockets.h"

using namespace netrova;
using namespace netrova::c_api;

namespace {

constexpr size_t kMostPlanRows = 10000;
constexpr int kMostParallel = 64;

int RowCode(config::RowEnd end) {
  switch (end) {
    case config::RowEnd::Confirmed: return NETROVA_ROW_CONFIRMED;
    case config::RowEnd::Already: return NETROVA_ROW_ALREADY;
    case config::RowEnd::SameAddress: return NETROVA_ROW_SAME_ADDRESS;
    case config::RowEnd::Unconfirmed: return NETROVA_ROW_UNCONFIRMED;
    case config::RowEnd::NotFound: return NETROVA_ROW_NOT_FOUND;
    case config::RowEnd::InUse: return NETROVA_ROW_IN_USE;
    case config::RowEnd::Refused: return NETROVA_ROW_REFUSED;
    case config::RowEnd::Failed: return NETROVA_ROW_FAILED;
    case config::RowEnd::NotAttempted: return NETROVA_ROW_NOT_ATTEMPTED;
  }
  return NETROVA_ROW_NOT_ATTEMPTED;
}

int FieldCode(config::PlanField field) {
  switch (field) {
    case config::PlanField::None: return NETROVA_FIELD_NONE;
    case config::PlanField::Serial: return NETROVA_FIELD_SERIAL;
    case config::PlanField::Address: return NETROVA_FIELD_ADDRESS;
    case config::PlanField::Mask: return NETROVA_FIELD_MASK;
    case config::PlanField::Gateway: return NETROVA_FIELD_GATEWAY;
  }
  return NETROVA_FIELD_NONE;
}

int RowCheckOf(config::RowWhy why) {
  switch (why) {
    case config::RowWhy::OwnAddress: return NETROVA_CHECK_OWN;
    case config::RowWhy::TakenByTracker: return NETROVA_CHECK_TRACKER;
    case config::RowWhy::ProbeAnswered: return NETROVA_CHECK_PROBE;
    case config::RowWhy::ArpAnswered: return NETROVA_CHECK_ARP;
    case config::RowWhy::NeighbourHeld: return NETROVA_CHECK_NEIGHBOUR;
    default: return NETROVA_CHECK_NONE;
  }
}

void ClearSummary(NetrovaApplySummary* summary) { std::memset(summary, 0, sizeof *summary); }

// Reads the C rows into the core's; false where a row's text cannot be
// read, with that row's outcome filled in.
bool ReadPlanRows(const NetrovaPlanRow* rows, size_t count, std::vector<config::PlanEntry>* entries,
                  NetrovaRowOutcome* outcomes) {
  bool clean = true;
  for (size_t i = 0; i < count; ++i) {
    const NetrovaPlanRow& given = rows[i];
    config::PlanEntry entry;
    entry.serial = given.serial;
    entry.dhcp = given.dhcp != 0;
    entry.settingSeen = given.setting_seen != 0;
    auto refuse = [&](int field, const std::string& reason) {
      NetrovaRowOutcome& out = outcomes[i];
      out.result = NETROVA_ROW_REFUSED;
      out.plan_error = 1;
      out.field = field;
      CopyText(out.reason, reason);
      clean = false;
    };
    if (entry.dhcp) {
      if (given.dhcp_at != nullptr && !ReadAddress(given.dhcp_at, &entry.dhcpSeenAt))
        refuse(NETROVA_FIELD_ADDRESS, NotDotted("lease address", given.dhcp_at));
    } else {
      if (!ReadAddress(given.address, &entry.setting.address))
        refuse(NETROVA_FIELD_ADDRESS, NotDotted("address", given.address));
      else if (!ReadAddress(given.mask, &entry.setting.mask))
        refuse(NETROVA_FIELD_MASK, NotDotted("mask", given.mask));
      else if (given.gateway != nullptr && given.gateway[0] != '\0' &&
               !ReadAddress(given.gateway, &entry.setting.gateway))
        refuse(NETROVA_FIELD_GATEWAY, NotDotted("gateway", given.gateway));
    }
    entries->push_back(entry);
  }
  return clean;
}

void FillRow(const config::PlanEntry& entry, const config::RowOutcome& row, double timeout, NetrovaRowOutcome* out) {
  std::memset(out, 0, sizeof *out);
  out->result = RowCode(row.end);
  out->plan_error = row.planError;
  out->field = FieldCode(row.field);
  if (row.from != 0) CopyText(out->from, Text(row.from));
  if (row.to != 0) CopyText(out->to, Text(row.to));
  out->sends = row.sends;
  out->via_scratch = row.viaScratch;
  if (row.scratchAddress != 0) CopyText(out->scratch, Text(row.scratchAddress));
  out->check = RowCheckOf(row.why);
  if (row.why == config::RowWhy::ArpAnswered || row.why == config::RowWhy::NeighbourHeld)
    CopyText(out->hardware, platform::HardwareAddressText(row.hardware));
  out->other_serial = row.otherSerial;
  CopyText(out->reason, config::RowReasonWords(entry, row, timeout));
}

} // namespace

extern "C" {

const char* netrova_row_result_name(int result) {
  switch (result) {
    case NETROVA_ROW_CONFIRMED: return "confirmed";
    case NETROVA_ROW_ALREADY: return "already";
    case NETROVA_ROW_SAME_ADDRESS: return "same-address";
    case NETROVA_ROW_UNCONFIRMED: return "unconfirmed";
    case NETROVA_ROW_NOT_FOUND: return "not-found";
    case NETROVA_ROW_IN_USE: return "in-use";
    case NETROVA_ROW_REFUSED: return "refused";
    case NETROVA_ROW_FAILED: return "failed";
    case NETROVA_ROW_NOT_ATTEMPTED: return "not-attempted";
  }
  return "unknown";
}

int netrova_apply(const NetrovaPlanRow* rows, size_t count, const NetrovaApplyOptions* options,
                  NetrovaRowOutcome* outcomes, NetrovaApplyStep* steps, size_t step_capacity,
                  NetrovaApplySummary* summary) {
  if (summary == nullptr) return NETROVA_APPLY_PLAN_REFUSED;
  ClearSummary(summary);
  summary->end = NETROVA_APPLY_PLAN_REFUSED;
  auto refuse = [&](const char* reason) {
    CopyText(summary->reason, reason);
    Fail(&summary->error, NETROVA_E_ARGUMENT);
    return summary->end;
  };
  if ((rows == nullptr || outcomes == nullptr) && count > 0) return refuse("no rows or no room for their outcomes");
  if (count > kMostPlanRows) return refuse("more than 10000 rows");
  if (steps == nullptr && step_capacity > 0) return refuse("no room for the steps");
  NetrovaApplyOptions given{};
  if (options != nullptr) given = *options;
  config::ApplyRequest request;
  if (given.parallel < 0 || given.parallel > kMostParallel) return refuse("parallel is out of range (1 to 64)");
  request.parallel = given.parallel == 0 ? 8 : given.parallel;
  if (!ReadSeconds(given.timeout, kDefaultTimeout, kLongestTimeout, &request.timeout))
    return refuse("the timeout is out of range");
  if (!ReadProbeWait(given.probe_seconds, &request.probeWaitMs))
    return refuse("the probe's wait is out of range (0.5 to 5 seconds)");
  if (given.scratch != nullptr) {
    uint32_t scratch = 0;
    if (!ReadAddress(given.scratch, &scratch)) return refuse(NotDotted("scratch address", given.scratch).c_str());
    request.scratch = scratch;
  }
  request.dryRun = given.dry_run != 0;
  request.skipMissing = given.skip_missing != 0;
  request.offLink = given.off_link != 0;
  request.stop.flag = given.cancel;
  request.cutShort.flag = given.cut_short;
  if (given.progress != nullptr) {
    const NetrovaApplyProgress progress = given.progress;
    void* user = given.progress_user;
    request.progress = [progress, user](size_t done, size_t total) {
      if (!platform::ProcessExiting()) progress(done, total, user);
    };
    platform::WatchProcessExit();
  }
  for (size_t i = 0; i < count; ++i) {
    std::memset(&outcomes[i], 0, sizeof outcomes[i]);
    outcomes[i].result = NETROVA_ROW_NOT_ATTEMPTED;
  }
  if (!ReadPlanRows(rows, count, &request.rows, outcomes)) return summary->end;

  config::ApplyOutcome done;
  try {
    done = config::ApplyPlan(request);
  } catch (const std::bad_alloc&) {
    summary->end = NETROVA_APPLY_NETWORK_ERROR;
    Fail(&summary->error, NETROVA_E_SYSTEM, "memory");
    return summary->end;
  }
  for (size_t i = 0; i < count; ++i) FillRow(request.rows[i], done.rows[i], request.timeout, &outcomes[i]);
  summary->step_count = done.steps.size();
  summary->rings = done.rings;
  if (done.scratch != 0 && done.scratchTrouble == config::ScratchTrouble::None)
    CopyText(summary->scratch, Text(done.scratch));
  for (size_t s = 0; s < done.steps.size() && s < step_capacity; ++s) {
    const config::ApplyStep& step = done.steps[s];
    NetrovaApplyStep& out = steps[s];
    std::memset(&out, 0, sizeof out);
    out.row = step.row;
    CopyText(out.from, Text(step.from));
    if (step.to != 0) CopyText(out.to, Text(step.to));
    out.to_scratch = step.toScratch;
    out.after = step.after;
    std::memcpy(out.datagram, step.datagram, sizeof out.datagram);
    out.datagram_size = step.datagramSize;
  }
  switch (done.end) {
    case config::ApplyEnd::Done: summary->end = NETROVA_APPLY_DONE; break;
    case config::ApplyEnd::PlanRefused:
      summary->end = NETROVA_APPLY_PLAN_REFUSED;
      CopyText(summary->reason, config::ScratchWords(done));
      break;
    case config::ApplyEnd::PortTaken:
      summary->end = NETROVA_APPLY_NETWORK_ERROR;
      FailStep(&summary->error, NETROVA_E_PORT_TAKEN, done.failure);
      break;
    case config::ApplyEnd::PortFailed:
      summary->end = NETROVA_APPLY_NETWORK_ERROR;
      FailStep(&summary->error, NETROVA_E_SYSTEM, done.failure);
      break;
    case config::ApplyEnd::Cancelled:
      summary->end = NETROVA_APPLY_CANCELLED;
      Fail(&summary->error, NETROVA_E_CANCELLED);
      break;
  }
  return summary->end;
}

} // extern "C"
