// Every call of the configuration API that the page's server makes.
#include "tools/netrova/serve/site_api.h"

#include <cstring>

#include "netrova_config.h"
#include "tools/netrova/typed_input.h"

namespace netrova::serve {

namespace {

std::string EngineWords(const NetrovaError& error) {
  char text[512] = "";
  netrova_error_text(&error, text, sizeof text);
  return text;
}

RunFailure FailureOf(int code, const NetrovaError& error) {
  RunFailure failure;
  failure.failed = code != NETROVA_OK;
  failure.name = netrova_error_name(code);
  failure.words = EngineWords(error);
  return failure;
}

void CollectTracker(const NetrovaTracker* tracker, void* user) {
  auto* heard = static_cast<std::vector<Sighting>*>(user);
  heard->push_back({tracker->serial, tracker->address, tracker->status, tracker->mac});
}

const char* EndWord(int end) {
  switch (end) {
    case NETROVA_APPLY_DONE: return "done";
    case NETROVA_APPLY_PLAN_REFUSED: return "plan-refused";
    case NETROVA_APPLY_NETWORK_ERROR: return "network-error";
    case NETROVA_APPLY_CANCELLED: return "cancelled";
  }
  return "unknown";
}

const char* FieldWord(int field) {
  switch (field) {
    case NETROVA_FIELD_SERIAL: return "serial";
    case NETROVA_FIELD_ADDRESS: return "address";
    case NETROVA_FIELD_MASK: return "mask";
    case NETROVA_FIELD_GATEWAY: return "gateway";
  }
  return "";
}

RowResult RowResultOf(int result) {
  switch (result) {
    case NETROVA_ROW_CONFIRMED: return RowResult::Confirmed;
    case NETROVA_ROW_ALREADY: return RowResult::Already;
    case NETROVA_ROW_SAME_ADDRESS: return RowResult::SameAddress;
    case NETROVA_ROW_UNCONFIRMED: return RowResult::Unconfirmed;
    case NETROVA_ROW_NOT_FOUND: return RowResult::NotFound;
    case NETROVA_ROW_IN_USE: return RowResult::InUse;
    case NETROVA_ROW_REFUSED: return RowResult::Refused;
    case NETROVA_ROW_FAILED: return RowResult::Failed;
    default: return RowResult::NotAttempted;
  }
}

// A plan's rows as the library takes them; the texts live in `texts`.
struct LibraryRows {
  std::vector<std::string> texts;
  std::vector<NetrovaPlanRow> rows;

  explicit LibraryRows(const Plan& plan) : texts(plan.rows.size() * 3), rows(plan.rows.size()) {
    for (size_t i = 0; i < plan.rows.size(); ++i) {
      const PlanRow& given = plan.rows[i];
      texts[3 * i] = DottedText(given.address);
      texts[3 * i + 1] = DottedText(given.mask);
      texts[3 * i + 2] = DottedText(given.gateway);
      NetrovaPlanRow& row = rows[i];
      row.serial = given.serial;
      row.dhcp = given.dhcp;
      row.address = texts[3 * i].c_str();
      row.mask = texts[3 * i + 1].c_str();
      row.gateway = texts[3 * i + 2].c_str();
      row.dhcp_at = nullptr;
    }
  }
};

NetrovaApplyOptions OptionsOf(const ApplySettings& settings) {
  NetrovaApplyOptions options{};
  options.parallel = settings.parallel;
  options.timeout = settings.timeout;
  options.scratch = settings.scratch.empty() ? nullptr : settings.scratch.c_str();
  return options;
}

// The commands of a run, told apart by their bytes among the datagrams sent.
struct SentWatch {
  const std::vector<JudgedStep>* steps;
  const std::function<void(size_t)>* sent;
};

void OnTrace(const NetrovaTraceDatagram* datagram, void* user) {
  if (datagram->kind != NETROVA_TRACE_SENT || datagram->system_code != 0 || datagram->bytes == nullptr) return;
  const auto* watch = static_cast<const SentWatch*>(user);
  for (size_t s = 0; s < watch->steps->size(); ++s) {
    const std::vector<unsigned char>& bytes = (*watch->steps)[s].datagram;
    if (bytes.size() == datagram->length && std::memcmp(bytes.data(), datagram->bytes, bytes.size()) == 0) {
      (*watch->sent)(s);
      return;
    }
  }
}

void OnApplyProgress(size_t done, size_t total, void* user) {
  (*static_cast<const std::function<void(size_t, size_t)>*>(user))(done, total);
}

const char* StageWord(int stage) {
  switch (stage) {
    case NETROVA_STAGE_LOOKING: return "looking";
    case NETROVA_STAGE_PROBING: return "probing";
    case NETROVA_STAGE_OFF_LINK: return "off-link";
    case NETROVA_STAGE_SENT: return "sent";
    case NETROVA_STAGE_WAITING: return "waiting";
  }
  return "unknown";
}

void OnSetStage(int stage, void* user) {
  (*static_cast<const std::function<void(const char*)>*>(user))(StageWord(stage));
}

SetResult SetResultOf(const NetrovaOutcome& outcome) {
  SetResult result;
  result.result = netrova_result_name(outcome.result);
  result.address = outcome.address;
  result.from = outcome.from;
  result.sends = outcome.sends;
  result.reason = outcome.reason;
  return result;
}

NetrovaSetOptions SetOptionsOf(const std::string& at, const volatile int* cancel,
                               const std::function<void(const char*)>* stage) {
  NetrovaSetOptions options{};
  options.at = at.empty() ? nullptr : at.c_str();
  options.cancel = cancel;
  if (*stage) {
    options.progress = OnSetStage;
    options.progress_user = const_cast<std::function<void(const char*)>*>(stage);
  }
  return options;
}

} // namespace

bool DiscoveryRounds::Round(double seconds, std::vector<Sighting>* heard, RunFailure* failure) {
  NetrovaDiscoverOptions options{};
  options.seconds = seconds;
  NetrovaError error{};
  std::vector<Sighting> found;
  std::unique_lock<std::mutex> hold(lock_);
  if (cancelled_) {
    failure->failed = true;
    failure->name = netrova_error_name(NETROVA_E_CANCELLED);
    return false;
  }
  NetrovaDiscovery* discovery = nullptr;
  int code = netrova_discovery_start(&options, CollectTracker, &found, &discovery, &error);
  if (code != NETROVA_OK) {
    *failure = FailureOf(code, error);
    return false;
  }
  running_ = discovery;
  hold.unlock();
  code = netrova_discovery_wait(discovery, &error);
  hold.lock();
  running_ = nullptr;
  netrova_discovery_free(discovery);
  // A round whose requests could not all be sent still reports what it heard.
  *failure = FailureOf(code, error);
  if (code != NETROVA_OK && code != NETROVA_E_SYSTEM) return false;
  *heard = std::move(found);
  return true;
}

void DiscoveryRounds::CancelAll() {
  std::lock_guard<std::mutex> hold(lock_);
  cancelled_ = true;
  if (running_ != nullptr) netrova_discovery_cancel(running_);
}

Judgement JudgePlan(const Plan& plan, const ApplySettings& settings, const volatile int* cancel) {
  LibraryRows rows(plan);
  NetrovaApplyOptions options = OptionsOf(settings);
  options.dry_run = 1;
  options.cancel = cancel;
  std::vector<NetrovaRowOutcome> outcomes(rows.rows.size());
  std::vector<NetrovaApplyStep> steps(2 * rows.rows.size() + 1);
  NetrovaApplySummary summary{};
  netrova_apply(rows.rows.data(), rows.rows.size(), &options, outcomes.data(), steps.data(), steps.size(),
                &summary);
  Judgement judged;
  judged.end = EndWord(summary.end);
  judged.reason = summary.end == NETROVA_APPLY_NETWORK_ERROR ? EngineWords(summary.error) : summary.reason;
  if (judged.reason.empty() && summary.end == NETROVA_APPLY_NETWORK_ERROR)
    judged.reason = netrova_error_name(summary.error.code);
  judged.rings = summary.rings;
  judged.scratch = summary.scratch;
  for (const NetrovaRowOutcome& done : outcomes) {
    JudgedRow row;
    row.result = netrova_row_result_name(done.result);
    row.planError = done.plan_error != 0;
    row.field = FieldWord(done.field);
    row.from = done.from;
    row.reason = done.reason;
    row.viaScratch = done.via_scratch != 0;
    judged.rows.push_back(row);
  }
  const size_t stepCount = summary.step_count < steps.size() ? summary.step_count : steps.size();
  for (size_t s = 0; s < stepCount; ++s) {
    JudgedStep step;
    step.row = steps[s].row;
    step.from = steps[s].from;
    step.to = steps[s].to[0] ? steps[s].to : "dhcp";
    step.toScratch = steps[s].to_scratch != 0;
    step.after = steps[s].after == static_cast<size_t>(-1) ? -1 : long(steps[s].after);
    step.datagram.assign(steps[s].datagram, steps[s].datagram + steps[s].datagram_size);
    judged.steps.push_back(step);
  }
  return judged;
}

ApplyRun ApplyPlan(const Plan& plan, const ApplySettings& settings, const volatile int* cancel,
                   const volatile int* cutShort, const std::function<void(size_t, size_t)>& progress,
                   const std::vector<JudgedStep>& steps, const std::function<void(size_t)>& sent) {
  LibraryRows rows(plan);
  NetrovaApplyOptions options = OptionsOf(settings);
  options.cancel = cancel;
  options.cut_short = cutShort;
  if (progress) {
    options.progress = OnApplyProgress;
    options.progress_user = const_cast<std::function<void(size_t, size_t)>*>(&progress);
  }
  std::vector<NetrovaRowOutcome> outcomes(rows.rows.size());
  NetrovaApplySummary summary{};
  const SentWatch watch{&steps, &sent};
  const bool traced = sent && !steps.empty() && netrova_set_trace(OnTrace, const_cast<SentWatch*>(&watch)) == NETROVA_OK;
  netrova_apply(rows.rows.data(), rows.rows.size(), &options, outcomes.data(), nullptr, 0, &summary);
  if (traced) netrova_set_trace(nullptr, nullptr); // when it returns, the hook no longer runs
  ApplyRun run;
  run.end = EndWord(summary.end);
  run.reason = summary.end == NETROVA_APPLY_NETWORK_ERROR ? EngineWords(summary.error) : summary.reason;
  run.report.extraColumns = plan.extra_columns;
  // The same rows as `netrova apply --report` writes.
  for (size_t i = 0; i < plan.rows.size(); ++i) {
    const PlanRow& given = plan.rows[i];
    const NetrovaRowOutcome& done = outcomes[i];
    ReportRow row;
    row.line = given.line;
    row.serial = given.serial;
    row.from = done.from;
    row.to = given.dhcp ? (done.to[0] ? done.to : "dhcp") : DottedText(given.address);
    row.result = summary.end == NETROVA_APPLY_CANCELLED ? RowResult::NotAttempted : RowResultOf(done.result);
    row.reason = summary.end == NETROVA_APPLY_CANCELLED ? "stopped before the plan was checked" : done.reason;
    row.sends = done.sends;
    row.viaScratch = done.via_scratch != 0;
    row.extra = given.extra;
    run.report.rows.push_back(row);
  }
  return run;
}

ProbeResult Probe(const std::string& address, const volatile int* cancel, double seconds) {
  NetrovaProbeOptions options{};
  options.seconds = seconds;
  options.cancel = cancel;
  NetrovaProbeReport report{};
  NetrovaError error{};
  const int code = netrova_probe_report(address.c_str(), &options, &report, &error);
  ProbeResult result;
  if (code != NETROVA_OK && code != NETROVA_E_CANCELLED) {
    result.reach = "failed";
    result.reason = EngineWords(error);
    if (result.reason.empty()) result.reason = netrova_error_name(code);
    return result;
  }
  result.reach = netrova_reach_name(report.reach);
  result.rttMs = report.rtt_ms;
  result.reason = report.reason;
  return result;
}

SetResult SetStatic(uint32_t serial, const std::string& address, const std::string& mask,
                    const std::string& gateway, const std::string& at, const volatile int* cancel,
                    const std::function<void(const char*)>& stage) {
  const NetrovaSetOptions options = SetOptionsOf(at, cancel, &stage);
  NetrovaOutcome outcome{};
  // No gateway is 0.0.0.0, as set-ip is given it.
  netrova_set_static(serial, address.c_str(), mask.c_str(), gateway.empty() ? "0.0.0.0" : gateway.c_str(),
                     &options, &outcome);
  return SetResultOf(outcome);
}

SetResult SetDhcp(uint32_t serial, const std::string& at, const volatile int* cancel,
                  const std::function<void(const char*)>& stage) {
  const NetrovaSetOptions options = SetOptionsOf(at, cancel, &stage);
  NetrovaOutcome outcome{};
  netrova_set_dhcp(serial, &options, &outcome);
  return SetResultOf(outcome);
}

std::string StatusName(int code) { return netrova_error_name(code); }
int ArgumentStatus() { return NETROVA_E_ARGUMENT; }
std::string LibraryVersion() { return netrova_version(); }

} // namespace netrova::serve
