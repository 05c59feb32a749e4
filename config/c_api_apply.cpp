// The C face's plan: netrova_apply as a started call and as a blocking one,
// its rows read strictly, the core's row outcomes and steps into the
// caller's records with their words.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "config/apply.h"
#include "config/c_api_handle.h"
#include "config/c_api_values.h"
#include "config/words.h"
#include "netrova_config.h"
#include "platform/sockets.h"

using namespace netrova;
using namespace netrova::c_api;

namespace {

constexpr size_t kMostPlanRows = 10000;
// Commands in flight: a site of 500 moves takes about one set-ip's time from
// 256 on (tests/bench/apply-parallel); more than 1024 gains nothing there.
constexpr int kMostParallel = 1024;

NetrovaRowResult RowCode(config::RowEnd end) {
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

NetrovaField FieldCode(config::PlanField field) {
  switch (field) {
    case config::PlanField::None: return NETROVA_FIELD_NONE;
    case config::PlanField::Serial: return NETROVA_FIELD_SERIAL;
    case config::PlanField::Address: return NETROVA_FIELD_ADDRESS;
    case config::PlanField::Mask: return NETROVA_FIELD_MASK;
    case config::PlanField::Gateway: return NETROVA_FIELD_GATEWAY;
  }
  return NETROVA_FIELD_NONE;
}

NetrovaCheck RowCheckOf(config::RowWhy why) {
  switch (why) {
    case config::RowWhy::OwnAddress: return NETROVA_CHECK_OWN;
    case config::RowWhy::TakenByTracker: return NETROVA_CHECK_TRACKER;
    case config::RowWhy::ProbeAnswered: return NETROVA_CHECK_PROBE;
    case config::RowWhy::ArpAnswered: return NETROVA_CHECK_ARP;
    case config::RowWhy::NeighbourHeld: return NETROVA_CHECK_NEIGHBOUR;
    default: return NETROVA_CHECK_NONE;
  }
}

// Reads the host's rows (records `stride` bytes apart) into the core's;
// false where a row's text cannot be read, with that row's outcome filled
// in: a plan error of that row.
bool ReadPlanRows(const NetrovaPlanRow* rows, size_t stride, size_t count,
                  std::vector<config::PlanEntry>* entries, std::vector<NetrovaRowOutcome>* outcomes) {
  bool clean = true;
  for (size_t i = 0; i < count; ++i) {
    NetrovaPlanRow given;
    ReadSized(Record(rows, stride, i), &given);
    config::PlanEntry entry;
    entry.serial = given.serial;
    entry.dhcp = given.dhcp != 0;
    entry.settingSeen = given.setting_seen != 0;
    auto refuse = [&](NetrovaField field, const std::string& reason) {
      NetrovaRowOutcome& out = (*outcomes)[i];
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
      else if (!ReadGateway(given.gateway, &entry.setting.gateway))
        refuse(NETROVA_FIELD_GATEWAY, NotDotted("gateway", given.gateway));
    }
    entries->push_back(entry);
  }
  return clean;
}

NetrovaRowOutcome RowRecord(const config::PlanEntry& entry, const config::RowOutcome& row, double timeout) {
  NetrovaRowOutcome out = Fresh<NetrovaRowOutcome>();
  out.result = RowCode(row.end);
  out.plan_error = row.planError;
  out.field = FieldCode(row.field);
  if (row.from != 0) CopyText(out.from, Text(row.from));
  if (row.to != 0) CopyText(out.to, Text(row.to));
  out.sends = row.sends;
  out.via_scratch = row.viaScratch;
  if (row.scratchAddress != 0) CopyText(out.scratch, Text(row.scratchAddress));
  out.check = RowCheckOf(row.why);
  if (row.why == config::RowWhy::ArpAnswered || row.why == config::RowWhy::NeighbourHeld)
    CopyText(out.hardware, platform::HardwareAddressText(row.hardware));
  out.other_serial = row.otherSerial;
  CopyText(out.reason, config::RowReasonWords(entry, row, timeout));
  return out;
}

NetrovaApplyStep StepRecord(const config::ApplyStep& step) {
  NetrovaApplyStep out = Fresh<NetrovaApplyStep>();
  out.row = step.row;
  CopyText(out.from, Text(step.from));
  if (step.to != 0) CopyText(out.to, Text(step.to));
  out.to_scratch = step.toScratch;
  out.after = step.after;
  std::memcpy(out.datagram, step.datagram, sizeof out.datagram);
  out.datagram_size = step.datagramSize;
  return out;
}

// The core's end of the run into the summary.
void FillSummary(const config::ApplyOutcome& done, NetrovaApplySummary* summary) {
  summary->step_count = done.steps.size();
  summary->rings = done.rings;
  if (done.scratch != 0 && done.scratchTrouble == config::ScratchTrouble::None)
    CopyText(summary->scratch, Text(done.scratch));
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
}

// What the blocking call returns for `summary`.
NetrovaStatus StatusOf(const NetrovaApplySummary& summary) {
  switch (summary.end) {
    case NETROVA_APPLY_NETWORK_ERROR:
      return summary.error.code != NETROVA_OK ? summary.error.code : NETROVA_E_SYSTEM;
    case NETROVA_APPLY_CANCELLED: return NETROVA_E_CANCELLED;
    default: return NETROVA_OK;
  }
}

// A started plan.
struct ApplyCall : CallHandle {
  ApplyCall(NetrovaDoneCallback done, void* user, const NetrovaApplyOptions& given)
      : CallHandle(done, user),
        onProgress(given.progress),
        onCounts(given.counts),
        progressUser(given.progress_user) {}
  NetrovaApplyProgress onProgress;
  NetrovaApplyCountsCallback onCounts;
  void* progressUser;
  platform::Event stop; // no new command
  config::ApplyRequest request;
  bool readable = true; // every row's text could be read
  std::vector<NetrovaRowOutcome> outcomes;
  std::vector<NetrovaApplyStep> steps;
  NetrovaApplySummary summary = Fresh<NetrovaApplySummary>();
};

// Reads the options into `request`; the refusal's words otherwise.
const char* ReadApplyOptions(const NetrovaApplyOptions& given, config::ApplyRequest* request) {
  if (given.parallel < 0 || given.parallel > kMostParallel) return "parallel is out of range (1 to 1024)";
  request->parallel = given.parallel == 0 ? config::kDefaultParallel : given.parallel;
  if (!ReadSeconds(given.timeout, kDefaultTimeout, kLongestTimeout, &request->timeout))
    return "the timeout is out of range";
  if (!ReadProbeWait(given.probe_seconds, &request->probeWaitMs))
    return "the probe's wait is out of range (0.5 to 5 seconds)";
  if (given.scratch != nullptr) {
    uint32_t scratch = 0;
    if (!ReadAddress(given.scratch, &scratch)) return "the scratch address is not a dotted address";
    request->scratch = scratch;
  }
  request->dryRun = given.dry_run != 0;
  request->skipMissing = given.skip_missing != 0;
  request->offLink = given.off_link != 0;
  return nullptr;
}

// Starts the run; a refused argument's words in `refusal` when given.
NetrovaStatus StartApply(const NetrovaPlanRow* rows, size_t count, const NetrovaApplyOptions* options,
                         NetrovaDoneCallback onDone, void* user, ApplyCall** apply, NetrovaError* error,
                         std::string* refusal) {
  auto refuse = [&](const char* reason) {
    if (refusal != nullptr) *refusal = reason;
    return Fail(error, NETROVA_E_ARGUMENT);
  };
  if (apply == nullptr) return refuse("no place for the started run");
  *apply = nullptr;
  if (count > kMostPlanRows) return refuse("more than 10000 rows");
  if (count > 0 && (rows == nullptr || rows->size < kLeastSize<NetrovaPlanRow>))
    return refuse("no rows, or rows of too small a size");
  NetrovaApplyOptions given;
  if (!ReadSized(options, &given)) return refuse("the options' size is too small");
  config::ApplyRequest request;
  if (const char* reason = ReadApplyOptions(given, &request)) return refuse(reason);

  ApplyCall* started = new (std::nothrow) ApplyCall(onDone, user, given);
  if (started == nullptr) return Fail(error, NETROVA_E_SYSTEM, "memory");
  try {
    started->outcomes.assign(count, Fresh<NetrovaRowOutcome>());
    for (NetrovaRowOutcome& each : started->outcomes) each.result = NETROVA_ROW_NOT_ATTEMPTED;
    started->readable =
        ReadPlanRows(rows, count > 0 ? rows->size : 0, count, &request.rows, &started->outcomes);
  } catch (const std::bad_alloc&) {
    delete started;
    return Fail(error, NETROVA_E_SYSTEM, "memory");
  }
  started->request = std::move(request);
  started->request.stop.event = &started->stop;
  started->request.cutShort.event = started->CancelEvent();
  if (started->onProgress != nullptr || started->onCounts != nullptr)
    started->request.progress = [started](const config::ApplyProgress& now) {
      NetrovaApplyCounts counts = Fresh<NetrovaApplyCounts>();
      counts.done = now.done;
      counts.total = now.total;
      counts.not_attempted = now.notAttempted;
      counts.watching = now.watching;
      started->Deliver([&] {
        if (started->onProgress != nullptr) started->onProgress(now.done, now.total, started->progressUser);
        if (started->onCounts != nullptr) started->onCounts(&counts, started->progressUser);
      });
    };
  const bool running = started->Start([started] {
    NetrovaApplySummary& summary = started->summary;
    summary.end = NETROVA_APPLY_PLAN_REFUSED;
    if (!started->readable) return;
    if (started->request.rows.empty()) { // nothing to judge: no round of the network
      summary.end = NETROVA_APPLY_DONE;
      return;
    }
    try {
      const config::ApplyOutcome done = config::ApplyPlan(started->request);
      for (size_t i = 0; i < started->outcomes.size(); ++i)
        started->outcomes[i] = RowRecord(started->request.rows[i], done.rows[i], started->request.timeout);
      for (const config::ApplyStep& step : done.steps) started->steps.push_back(StepRecord(step));
      FillSummary(done, &summary);
    } catch (const std::bad_alloc&) {
      summary.end = NETROVA_APPLY_NETWORK_ERROR;
      Fail(&summary.error, NETROVA_E_SYSTEM, "memory");
    }
  });
  if (!running) {
    delete started;
    return Fail(error, NETROVA_E_SYSTEM, "thread");
  }
  *apply = started;
  Clear(error);
  return NETROVA_OK;
}

} // namespace

extern "C" {

const char* netrova_row_result_name(NetrovaRowResult result) {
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

NetrovaStatus netrova_apply_start(const NetrovaPlanRow* rows, size_t count,
                                  const NetrovaApplyOptions* options, NetrovaDoneCallback on_done, void* user,
                                  NetrovaApply** apply, NetrovaError* error) {
  if (apply == nullptr) return Fail(error, NETROVA_E_ARGUMENT);
  ApplyCall* started = nullptr;
  const NetrovaStatus status = StartApply(rows, count, options, on_done, user, &started, error, nullptr);
  *apply = HandleOf<NetrovaApply>(started);
  return status;
}

NetrovaStatus netrova_apply_wait(NetrovaApply* handle, int timeout_ms, NetrovaRowOutcome* outcomes,
                                 NetrovaApplyStep* steps, size_t step_capacity,
                                 NetrovaApplySummary* summary) {
  ApplyCall* apply = CallOf<ApplyCall>(handle);
  if (apply == nullptr || !Writable(summary) || (!apply->outcomes.empty() && !Writable(outcomes)) ||
      (step_capacity > 0 && !Writable(steps)))
    return NETROVA_E_ARGUMENT;
  const NetrovaStatus waited = apply->Wait(timeout_ms);
  if (waited != NETROVA_OK) return waited;
  for (size_t i = 0; i < apply->outcomes.size(); ++i)
    WriteRecord(apply->outcomes[i], outcomes, outcomes->size, i);
  const size_t stride = step_capacity > 0 ? steps->size : 0;
  for (size_t s = 0; s < apply->steps.size() && s < step_capacity; ++s)
    WriteRecord(apply->steps[s], steps, stride, s);
  WriteSized(apply->summary, summary);
  return StatusOf(apply->summary);
}

void netrova_apply_stop(NetrovaApply* handle) {
  if (handle != nullptr) CallOf<ApplyCall>(handle)->stop.Set();
}

void netrova_apply_cancel(NetrovaApply* handle) {
  ApplyCall* apply = CallOf<ApplyCall>(handle);
  if (apply == nullptr) return;
  apply->stop.Set();
  apply->Cancel();
}

void netrova_apply_free(NetrovaApply* handle) {
  ApplyCall* apply = CallOf<ApplyCall>(handle);
  if (apply != nullptr) apply->stop.Set();
  CallHandle::Free(apply);
}

NetrovaStatus netrova_apply(const NetrovaPlanRow* rows, size_t count, const NetrovaApplyOptions* options,
                            NetrovaRowOutcome* outcomes, NetrovaApplyStep* steps, size_t step_capacity,
                            NetrovaApplySummary* summary) {
  if (!Writable(summary)) return NETROVA_E_ARGUMENT;
  NetrovaApplySummary refused = Fresh<NetrovaApplySummary>();
  refused.end = NETROVA_APPLY_PLAN_REFUSED;
  auto refuse = [&](NetrovaStatus status, const std::string& reason) {
    CopyText(refused.reason, reason);
    Fail(&refused.error, status);
    WriteSized(refused, summary);
    return status;
  };
  if ((count > 0 && !Writable(outcomes)) || (step_capacity > 0 && !Writable(steps)))
    return refuse(NETROVA_E_ARGUMENT, "no room for the outcomes or the steps");
  if (!BlockingAllowed()) return refuse(NETROVA_E_IN_CALLBACK, "called from a callback of the library");
  ApplyCall* apply = nullptr;
  NetrovaError error{};
  std::string refusal;
  const NetrovaStatus started = StartApply(rows, count, options, nullptr, nullptr, &apply, &error, &refusal);
  if (started != NETROVA_OK) {
    if (started != NETROVA_E_ARGUMENT) refused.end = NETROVA_APPLY_NETWORK_ERROR;
    refused.error = error;
    CopyText(refused.reason, refusal);
    WriteSized(refused, summary);
    return started;
  }
  const NetrovaStatus status =
      netrova_apply_wait(HandleOf<NetrovaApply>(apply), -1, outcomes, steps, step_capacity, summary);
  netrova_apply_free(HandleOf<NetrovaApply>(apply));
  return status;
}

} // extern "C"
