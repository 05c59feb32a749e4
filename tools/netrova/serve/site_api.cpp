// Every call of the configuration API that the page's server makes.
#include "tools/netrova/serve/site_api.h"

#include <cstring>

#include "netrova_config.h"
#include "tools/netrova/typed_input.h"

namespace netrova::serve {

namespace {

// The server's stops are flags that its threads set; a started call's wait
// looks at them between slices, and cancels the call once one is set.
constexpr int kWaitSliceMs = 50;

// A null flag counts as never set, which lets a caller leave out a stop it does not offer. Relaxed
// order is enough because the flag carries no other data with it.
bool Set(const volatile int* flag) { return flag != nullptr && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0; }

// Empty when the library writes no text, so callers that must show something fall back to the
// status name.
std::string EngineWords(const NetrovaError& error) {
  char text[512] = "";
  netrova_error_text(&error, text, sizeof text);
  return text;
}

// Any code but NETROVA_OK counts as failed, even NETROVA_E_SYSTEM, after which a discovery round
// still hands over what it heard.
RunFailure FailureOf(int code, const NetrovaError& error) {
  RunFailure failure;
  failure.failed = code != NETROVA_OK;
  failure.name = netrova_status_name(NetrovaStatus(code));
  failure.words = EngineWords(error);
  return failure;
}

// `user` is the vector local to Round, which must outlive the discovery and is handed on only
// after the wait has returned.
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

// An empty word stands for no field, or for one not listed here.
const char* FieldWord(int field) {
  switch (field) {
    case NETROVA_FIELD_SERIAL: return "serial";
    case NETROVA_FIELD_ADDRESS: return "address";
    case NETROVA_FIELD_MASK: return "mask";
    case NETROVA_FIELD_GATEWAY: return "gateway";
  }
  return "";
}

// A plan's rows as the library takes them; the texts live in `texts`.
struct LibraryRows {
  // The rows point into these strings, so the vector gets its full size at once and must not grow
  // afterwards. A copy of the struct would have rows pointing into the original's texts; pass it
  // by reference.
  std::vector<std::string> texts;
  std::vector<NetrovaPlanRow> rows;

  explicit LibraryRows(const Plan& plan) : texts(plan.rows.size() * 3), rows(plan.rows.size()) {
    for (size_t i = 0; i < plan.rows.size(); ++i) {
      const PlanRow& given = plan.rows[i];
      // Three texts for each row, in the order address, mask, gateway: row 2 uses texts 6, 7 and
      // 8.
      texts[3 * i] = DottedText(given.address);
      texts[3 * i + 1] = DottedText(given.mask);
      texts[3 * i + 2] = DottedText(given.gateway);
      NetrovaPlanRow& row = rows[i];
      row = NetrovaPlanRow(NETROVA_PLAN_ROW_INIT);
      row.serial = given.serial;
      row.dhcp = given.dhcp;
      row.address = texts[3 * i].c_str();
      row.mask = texts[3 * i + 1].c_str();
      row.gateway = texts[3 * i + 2].c_str();
      row.dhcp_at = nullptr;
    }
  }
};

// The options borrow the scratch text from `settings`, which must therefore outlive the run. An
// empty text is passed as null.
NetrovaApplyOptions OptionsOf(const ApplySettings& settings) {
  NetrovaApplyOptions options = NETROVA_APPLY_OPTIONS_INIT;
  options.parallel = settings.parallel;
  options.timeout = settings.timeout;
  options.scratch = settings.scratch.empty() ? nullptr : settings.scratch.c_str();
  return options;
}

// The commands of a run, told apart by their bytes among the datagrams sent.
struct SentWatch {
  // Both are borrowed: the steps and the callback must stay alive until the trace hook is taken
  // off.
  const std::vector<JudgedStep>* steps;
  const std::function<void(size_t)>* sent;
};

// Looks only at datagrams that were sent without a system error. The hook keeps no record of
// earlier matches, so sending the same bytes again reports the same step again.
void OnTrace(const NetrovaTraceDatagram* datagram, void* user) {
  if (datagram->kind != NETROVA_TRACE_SENT || datagram->system_code != 0 || datagram->bytes == nullptr)
    return;
  const auto* watch = static_cast<const SentWatch*>(user);
  for (size_t s = 0; s < watch->steps->size(); ++s) {
    const std::vector<unsigned char>& bytes = (*watch->steps)[s].datagram;
    // The sizes are compared first, so memcmp never reads past the shorter of the two.
    if (bytes.size() == datagram->length && std::memcmp(bytes.data(), datagram->bytes, bytes.size()) == 0) {
      (*watch->sent)(s);
      // One datagram reports one step at most; if two steps had equal bytes, the earlier would be
      // the one reported.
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

void OnSetStage(NetrovaStage stage, void* user) {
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

// The options keep pointers to `at` and to the callback, so both must live until the set call has
// ended. `stage` itself must not be null, but the function in it may be empty, and then no
// progress is asked for. The const_cast only fits the library's void pointer: OnSetStage turns it
// back to const before calling.
NetrovaSetOptions SetOptionsOf(const std::string& at, const std::function<void(const char*)>* stage) {
  NetrovaSetOptions options = NETROVA_SET_OPTIONS_INIT;
  options.at = at.empty() ? nullptr : at.c_str();
  if (*stage) {
    options.progress = OnSetStage;
    options.progress_user = const_cast<std::function<void(const char*)>*>(stage);
  }
  return options;
}

// Waits for a started set call, cancelling it once `cancel` is set.
NetrovaOutcome WaitForSet(NetrovaSet* set, const volatile int* cancel) {
  // Takes over `set` and frees it. After a cancel the loop goes on waiting, because the outcome
  // comes from the wait that ends the call, not from the cancel. The cancel is passed on once,
  // about one slice after the flag is set at the latest.
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  bool cancelled = false;
  while (netrova_set_wait(set, kWaitSliceMs, &outcome) == NETROVA_E_TIMEOUT)
    if (!cancelled && Set(cancel)) {
      netrova_set_cancel(set);
      cancelled = true;
    }
  netrova_set_free(set);
  return outcome;
}

// Runs a plan to its end: `cancel` set stops new commands (the sent ones are
// still watched, and a run still checking its addresses ends at once),
// `cutShort` set ends the watch of the sent ones too.
void RunApply(const LibraryRows& rows, const NetrovaApplyOptions& options, const volatile int* cancel,
              const volatile int* cutShort, std::vector<NetrovaRowOutcome>* outcomes,
              std::vector<NetrovaApplyStep>* steps, NetrovaApplySummary* summary) {
  // The run is owned here from start to free, so when this returns the library no longer needs the
  // rows, options or callbacks. `outcomes` must hold one entry for each row, as its size is not
  // passed to the wait.
  NetrovaApply* run = nullptr;
  if (netrova_apply_start(rows.rows.data(), rows.rows.size(), &options, nullptr, nullptr, &run,
                          &summary->error) != NETROVA_OK) {
    // The outcomes and steps keep their initial values here; the cause is in summary->error, from
    // which the callers take their reason.
    summary->end = NETROVA_APPLY_NETWORK_ERROR; // nothing was sent
    return;
  }
  bool stopped = false, cutShortDone = false;
  while (netrova_apply_wait(run, kWaitSliceMs, outcomes->data(), steps->empty() ? nullptr : steps->data(),
                            steps->size(), summary) == NETROVA_E_TIMEOUT) {
    // Each flag is passed on once, and the loop still waits for the run to end by itself. If both
    // are set within one slice, the stop goes first and the cancel follows in the same pass.
    if (!stopped && Set(cancel)) {
      netrova_apply_stop(run);
      stopped = true;
    }
    if (!cutShortDone && Set(cutShort)) {
      netrova_apply_cancel(run);
      cutShortDone = true;
    }
  }
  netrova_apply_free(run);
}

// A set call that could not be started: nothing was sent.
SetResult StartFailure(const NetrovaError& error) {
  // Every failed start gets the network error's result name, whatever its cause; the reason
  // carries the library's words.
  SetResult result;
  result.result = netrova_result_name(NETROVA_NETWORK_ERROR);
  result.reason = EngineWords(error);
  return result;
}

} // namespace

// Runs one discovery and blocks until it ends. `heard` is replaced only when this returns true.
// True does not rule out a failure: after NETROVA_E_SYSTEM `failure` is filled as well, so a
// caller should look at both. `running_` has room for one discovery, so rounds on one object must
// not overlap.
bool DiscoveryRounds::Round(double seconds, std::vector<Sighting>* heard, RunFailure* failure) {
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = seconds;
  NetrovaError error{};
  std::vector<Sighting> found;
  // The lock covers the check, the start and the storing of `running_`. CancelAll therefore either
  // comes first and is seen here as `cancelled_`, or comes later and finds the discovery to
  // cancel. With a gap between them, a cancel could be lost and the wait below would run its full
  // time.
  std::unique_lock<std::mutex> hold(lock_);
  if (cancelled_) {
    failure->failed = true;
    failure->name = netrova_status_name(NETROVA_E_CANCELLED);
    return false;
  }
  NetrovaDiscovery* discovery = nullptr;
  int code = netrova_discovery_start(&options, CollectTracker, nullptr, &found, &discovery, &error);
  if (code != NETROVA_OK) {
    *failure = FailureOf(code, error);
    return false;
  }
  running_ = discovery;
  // Released for the wait, which has no time limit; otherwise CancelAll would block until the
  // round had ended by itself.
  hold.unlock();
  code = netrova_discovery_wait(discovery, -1, &error);
  // Held again while the pointer is cleared and the discovery freed, so that CancelAll cannot
  // cancel one that is already gone.
  hold.lock();
  running_ = nullptr;
  netrova_discovery_free(discovery);
  // A round whose requests could not all be sent still reports what it heard.
  *failure = FailureOf(code, error);
  if (code != NETROVA_OK && code != NETROVA_E_SYSTEM) return false;
  *heard = std::move(found);
  return true;
}

// `cancelled_` stays set, so a round begun after this fails at once with NETROVA_E_CANCELLED
// instead of starting.
void DiscoveryRounds::CancelAll() {
  std::lock_guard<std::mutex> hold(lock_);
  cancelled_ = true;
  if (running_ != nullptr) netrova_discovery_cancel(running_);
}

// Goes through the same RunApply as a real run, but with dry_run set and no flag to cut it short.
// Its steps carry the datagrams by which ApplyPlan later recognises the commands as they go out.
Judgement JudgePlan(const Plan& plan, const ApplySettings& settings, const volatile int* cancel) {
  LibraryRows rows(plan);
  NetrovaApplyOptions options = OptionsOf(settings);
  options.dry_run = 1;
  std::vector<NetrovaRowOutcome> outcomes(rows.rows.size(), NetrovaRowOutcome(NETROVA_ROW_OUTCOME_INIT));
  // Room for two steps a row and one more: 3 rows get 7. The extra one also keeps the vector from
  // being empty for a plan without rows, which RunApply would pass on as null.
  std::vector<NetrovaApplyStep> steps(2 * rows.rows.size() + 1, NetrovaApplyStep(NETROVA_APPLY_STEP_INIT));
  NetrovaApplySummary summary = NETROVA_APPLY_SUMMARY_INIT;
  RunApply(rows, options, cancel, nullptr, &outcomes, &steps, &summary);
  Judgement judged;
  judged.end = EndWord(summary.end);
  // After a network error the reason comes from the error's words, and failing those from its
  // status name, so that the page is not left with an empty reason.
  judged.reason = summary.end == NETROVA_APPLY_NETWORK_ERROR ? EngineWords(summary.error) : summary.reason;
  if (judged.reason.empty() && summary.end == NETROVA_APPLY_NETWORK_ERROR)
    judged.reason = netrova_status_name(summary.error.code);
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
  // The count reported may exceed the room given; only entries that exist are read. With room for
  // 7 and a count of 10, 7 are taken.
  const size_t stepCount = summary.step_count < steps.size() ? summary.step_count : steps.size();
  for (size_t s = 0; s < stepCount; ++s) {
    JudgedStep step;
    step.row = steps[s].row;
    step.from = steps[s].from;
    // An empty target means that the step turns the tracker to DHCP.
    step.to = steps[s].to[0] ? steps[s].to : "dhcp";
    step.toScratch = steps[s].to_scratch != 0;
    // The largest size_t marks a step that waits for no other; it becomes -1, while other values
    // are indexes into the steps.
    step.after = steps[s].after == static_cast<size_t>(-1) ? -1 : long(steps[s].after);
    step.datagram.assign(steps[s].datagram, steps[s].datagram + steps[s].datagram_size);
    judged.steps.push_back(step);
  }
  return judged;
}

// `steps` does not steer the run: the library works from the plan again, and the steps serve only
// to tell which command a sent datagram belongs to. The callbacks are borrowed, which holds
// because RunApply returns only once the run is over.
ApplyRun ApplyPlan(const Plan& plan, const ApplySettings& settings, const volatile int* cancel,
                   const volatile int* cutShort, const std::function<void(size_t, size_t)>& progress,
                   const std::vector<JudgedStep>& steps, const std::function<void(size_t)>& sent) {
  LibraryRows rows(plan);
  NetrovaApplyOptions options = OptionsOf(settings);
  if (progress) {
    options.progress = OnApplyProgress;
    options.progress_user = const_cast<std::function<void(size_t, size_t)>*>(&progress);
  }
  std::vector<NetrovaRowOutcome> outcomes(rows.rows.size(), NetrovaRowOutcome(NETROVA_ROW_OUTCOME_INIT));
  // Left empty so that RunApply asks the library for no step list.
  std::vector<NetrovaApplyStep> noSteps;
  NetrovaApplySummary summary = NETROVA_APPLY_SUMMARY_INIT;
  // Lives on this stack frame while the hook points to it, so the trace must be taken off before
  // the function returns.
  const SentWatch watch{&steps, &sent};
  // Set before the run starts, so that the first command is not missed. Without a callback or
  // steps no trace is set, and if the library refuses it the run goes on without reports of sent
  // commands.
  const bool traced =
      sent && !steps.empty() && netrova_set_trace(OnTrace, const_cast<SentWatch*>(&watch)) == NETROVA_OK;
  RunApply(rows, options, cancel, cutShort, &outcomes, &noSteps, &summary);
  if (traced) netrova_set_trace(nullptr, nullptr); // when it returns, the hook no longer runs
  ApplyRun run;
  run.end = EndWord(summary.end);
  run.reason = summary.end == NETROVA_APPLY_NETWORK_ERROR ? EngineWords(summary.error) : summary.reason;
  run.report.extraColumns = plan.extra_columns;
  run.report.lineEnd = plan.line_end; // the report file in the plan's form, as apply --report writes it
  run.report.byteOrderMark = plan.byte_order_mark;
  // The same rows as `netrova apply --report` writes.
  for (size_t i = 0; i < plan.rows.size(); ++i) {
    const PlanRow& given = plan.rows[i];
    // Outcomes stand in the order of the plan's rows, so one index serves both.
    const NetrovaRowOutcome& done = outcomes[i];
    ReportRow row;
    row.line = given.line;
    row.serial = given.serial;
    row.from = done.from;
    // A DHCP row shows the address from its outcome if there is one, else the word "dhcp"; a
    // static row shows the address planned, whether or not it was reached.
    row.to = given.dhcp ? (done.to[0] ? done.to : "dhcp") : DottedText(given.address);
    // When the whole run ended as cancelled, the row outcomes are not consulted for result and
    // reason: each row is reported as not attempted.
    row.result = summary.end == NETROVA_APPLY_CANCELLED ? RowResult::NotAttempted : RowResultOf(done.result);
    row.reason = summary.end == NETROVA_APPLY_CANCELLED ? "stopped before the plan was checked" : done.reason;
    row.sends = done.sends;
    row.viaScratch = done.via_scratch != 0;
    row.extra = given.extra;
    // A DHCP row leaves mask and gateway unset, as the plan's values do not apply to it.
    if (!given.dhcp) {
      row.mask = DottedText(given.mask);
      row.gateway = DottedText(given.gateway);
    }
    run.report.rows.push_back(row);
  }
  return run;
}

// A start that fails skips the wait and is handled below together with a failed wait, since both
// leave their code in `code` and their cause in `error`.
ProbeResult Probe(const std::string& address, const volatile int* cancel, double seconds) {
  NetrovaProbeOptions options = NETROVA_PROBE_OPTIONS_INIT;
  options.seconds = seconds;
  NetrovaProbeReport report = NETROVA_PROBE_REPORT_INIT;
  NetrovaError error{};
  NetrovaProbe* probe = nullptr;
  NetrovaStatus code = netrova_probe_start(address.c_str(), &options, nullptr, nullptr, &probe, &error);
  if (code == NETROVA_OK) {
    bool cancelled = false;
    while ((code = netrova_probe_wait(probe, kWaitSliceMs, &report, &error)) == NETROVA_E_TIMEOUT)
      if (!cancelled && Set(cancel)) {
        netrova_probe_cancel(probe);
        cancelled = true;
      }
    netrova_probe_free(probe);
  }
  ProbeResult result;
  // A cancelled probe is no failure: it falls through and returns what the report holds.
  if (code != NETROVA_OK && code != NETROVA_E_CANCELLED) {
    result.reach = "failed";
    result.reason = EngineWords(error);
    if (result.reason.empty()) result.reason = netrova_status_name(code);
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
  // `at` and `stage` are the caller's references, so the pointers in the options stay good until
  // WaitForSet returns.
  const NetrovaSetOptions options = SetOptionsOf(at, &stage);
  NetrovaSet* set = nullptr;
  NetrovaError error{};
  // No gateway is none, as a plan row has it.
  if (netrova_set_static_start(serial, address.c_str(), mask.c_str(),
                               gateway.empty() ? nullptr : gateway.c_str(), &options, nullptr, nullptr, &set,
                               &error) != NETROVA_OK)
    return StartFailure(error);
  return SetResultOf(WaitForSet(set, cancel));
}

SetResult SetDhcp(uint32_t serial, const std::string& at, const volatile int* cancel,
                  const std::function<void(const char*)>& stage) {
  // The same course as SetStatic, with no address, mask or gateway to pass.
  const NetrovaSetOptions options = SetOptionsOf(at, &stage);
  NetrovaSet* set = nullptr;
  NetrovaError error{};
  if (netrova_set_dhcp_start(serial, &options, nullptr, nullptr, &set, &error) != NETROVA_OK)
    return StartFailure(error);
  return SetResultOf(WaitForSet(set, cancel));
}

std::string StatusName(int code) { return netrova_status_name(NetrovaStatus(code)); }
int ArgumentStatus() { return NETROVA_E_ARGUMENT; }
std::string LibraryVersion() { return netrova_version(); }

} // namespace netrova::serve
