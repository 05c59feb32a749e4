// netrova apply PLAN.csv: a whole site's plan, judged first, applied on one
// session, reported row by row.
#include "tools/netrova/apply_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "netrova_config.h"
#include "tools/netrova/apply_report.h"
#include "tools/netrova/command_line.h"
#include "tools/netrova/discovery_run.h"
#include "tools/netrova/echo_text.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/help_text.h"
#include "tools/netrova/hex_text.h"
#include "tools/netrova/outcome.h"
#include "tools/netrova/plan_file.h"
#include "tools/netrova/report_target.h"
#include "tools/netrova/stop_request.h"
#include "tools/netrova/terminal.h"
#include "tools/netrova/typed_input.h"
#include "tools/netrova/verbose_datagrams.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace netrova {

namespace {

constexpr double kDefaultTimeout = 20;
constexpr double kLeastTimeout = 1;
constexpr double kLongestTimeout = 600;
constexpr uint32_t kDefaultParallel = 256;
constexpr uint32_t kMostParallel = 1024;

enum class Format { Table, Json, Csv };

// Nothing in a tracker's answers tells a renewed lease from a fallback
// after no DHCP server answered.
const char kSameAddressReason[] =
    "it answers at its old address: the same lease, or no DHCP server answered it";

struct Options {
  bool dryRun = false;
  Format format = Format::Table;
  const char* report = nullptr;
  uint32_t parallel = kDefaultParallel;
  TypedAddress scratch;
  bool scratchGiven = false;
  double timeout = kDefaultTimeout;
  const char* plan = nullptr;
  bool verbose = false;
  bool force = false;       // --report may replace a file that is no report
  double probeSeconds = 0;  // 0: the library's 5 s
  bool skipMissing = false; // an absent tracker is its row's not-found
  bool offLink = false;     // rows that leave their tracker out of this host's reach may go
  std::string addressColumn = "address";
};

// Prints the complaint and returns the exit code. ParseOptions drops that code through a comma
// expression and answers Parsed::Wrong, which RunApplyCommand turns into the same kExitUsage.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "netrova apply: %s\nsee 'netrova apply --help'\n", what.c_str());
  return kExitUsage;
}

enum class Parsed { Run, Help, Wrong };

Parsed ParseOptions(int argc, char** argv, Options* out) {
  CommandLine line;
  const bool read = line.Read({{"--dry-run", 0, nullptr},
                               {"--json", 'j', nullptr},
                               {"--csv", 0, nullptr},
                               {"--report", 0, "FILE"},
                               {"--parallel", 0, "N"},
                               {"--scratch", 0, "ADDRESS"},
                               {"--timeout", 0, "S"},
                               {"--force", 0, nullptr},
                               {"--from-column", 0, "COLUMN"},
                               {"--probe-seconds", 0, "S"},
                               {"--skip-missing", 0, nullptr},
                               {"--off-link", 0, nullptr},
                               kVerboseOption},
                              argc, argv);
  if (line.Help()) return Parsed::Help;
  if (!read) return UsageError(line.Error()), Parsed::Wrong;
  out->dryRun = line.Has("--dry-run");
  out->verbose = line.Has(kVerboseOption.name);
  if (line.Has("--json") && line.Has("--csv"))
    return UsageError("--json and --csv are one or the other"), Parsed::Wrong;
  if (line.Has("--json")) out->format = Format::Json;
  if (line.Has("--csv")) out->format = Format::Csv;
  out->report = line.Value("--report");
  out->force = line.Has("--force");
  out->skipMissing = line.Has("--skip-missing");
  out->offLink = line.Has("--off-link");
  if (const char* text = line.Value("--probe-seconds")) {
    if (!ReadProbeSeconds(text, &out->probeSeconds))
      return UsageError(ProbeSecondsRefusal(text)), Parsed::Wrong;
  }
  if (const char* text = line.Value("--from-column")) {
    if (*text == '\0') return UsageError("--from-column wants the name of a column"), Parsed::Wrong;
    out->addressColumn = text;
  }
  if (const char* text = line.Value("--parallel")) {
    if (!ParseSerial(text, &out->parallel) || out->parallel < 1 || out->parallel > kMostParallel)
      return UsageError("--parallel wants a number from 1 to 1024, not \"" + EchoText(text) + "\""),
             Parsed::Wrong;
  }
  if (const char* text = line.Value("--scratch")) {
    if (!ReadTypedAddress(text, &out->scratch))
      return UsageError(NotDottedAddress("address", EchoText(text).c_str()) + " (--scratch)"), Parsed::Wrong;
    out->scratchGiven = true;
  }
  if (const char* text = line.Value("--timeout")) {
    if (!ParseSeconds(text, &out->timeout) || !(out->timeout >= kLeastTimeout) ||
        out->timeout > kLongestTimeout)
      return UsageError("--timeout wants seconds from 1 to 600, not \"" + EchoText(text) + "\""),
             Parsed::Wrong;
  }
  if (line.Positional().size() > 1) return UsageError("wants one plan"), Parsed::Wrong;
  if (line.Positional().empty())
    return UsageError("wants a plan (a CSV file, or - for standard input)"), Parsed::Wrong;
  out->plan = line.Positional()[0];
  return Parsed::Run;
}

// The plan's bytes, at most one more than a plan may hold (so that the
// reader refuses a larger one with its figure). False with the words.
bool ReadPlanBytes(const char* name, std::string* bytes, std::string* error) {
  // A lone - selects standard input, so a file of that name has to be given as ./- instead.
  const bool standardInput = std::strcmp(name, "-") == 0;
  std::FILE* file = standardInput ? stdin : std::fopen(name, "rb");
  if (file == nullptr) {
    *error = "cannot read the plan " + EchoText(name) + ": " + std::strerror(errno);
    return false;
  }
#ifdef _WIN32
  // In text mode Windows would turn CRLF into LF and take a Ctrl-Z byte for the end of input;
  // binary mode gives the same bytes as the fopen with "rb".
  if (standardInput) _setmode(_fileno(stdin), _O_BINARY);
#endif
  char buffer[65536];
  // The size is tested before each read, so an endless input stops soon after kPlanMaxBytes, past
  // it by at most one buffer of 65536 bytes.
  for (size_t got; bytes->size() <= kPlanMaxBytes && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes->append(buffer, got);
  // The error flag has to be read before fclose, after which the stream may not be touched.
  // Standard input is left open, as it was not opened here.
  const bool failed = std::ferror(file) != 0;
  if (!standardInput) std::fclose(file);
  if (failed) {
    *error = "cannot read the plan " + EchoText(name);
    return false;
  }
  return true;
}

// The good rows of the report an earlier run left at `path`: where each
// tracker went, with what mask and gateway. None when there is no such file.
// Whether `text` (dotted, or empty for none) is the address number `number`.
bool SameNumber(const std::string& text, uint32_t number) {
  if (text.empty()) return number == 0;
  TypedAddress typed;
  return ReadTypedAddress(text.c_str(), &typed) && typed.number == number;
}

std::vector<EarlierRow> EarlierRows(const char* path) {
  if (path == nullptr) return {};
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return {};
  std::string text;
  char buffer[65536];
  for (size_t got;
       text.size() < 16 * kPlanMaxBytes && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  std::fclose(file);
  return ReadEarlierReport(text);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "rows done of rows", drawn again in place on a terminal; after a stop,
// what is still going on.
struct Progress {
  bool shown = false;
  size_t widest = 0; // the longest line drawn: a shorter one is padded over it
  // After a stop the rows not attempted have their end too: the count of
  // rows done would say that all were.
  std::atomic<bool> stopped{false};
};

void OnCounts(const NetrovaApplyCounts* counts, void* user) {
  auto* progress = static_cast<Progress*>(user);
  std::string line;
  if (progress->stopped) {
    line = std::to_string(counts->not_attempted) + " not attempted; watching " +
           std::to_string(counts->watching) + (counts->watching == 1 ? " sent command" : " sent commands");
  } else {
    line = std::to_string(counts->done) + " of " + std::to_string(counts->total) + " rows done";
  }
  progress->widest = std::max(progress->widest, line.size());
  line.resize(progress->widest, ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  progress->shown = true;
}

// The dry run's order: one line per command, or a JSON array.
std::string StepsText(const std::vector<NetrovaApplyStep>& steps, const Plan& plan, bool json) {
  std::string out = json ? "[" : "";
  for (size_t s = 0; s < steps.size(); ++s) {
    const NetrovaApplyStep& step = steps[s];
    const PlanRow& row = plan.rows[step.row];
    const std::string hex = HexText(step.datagram, step.datagram_size);
    const std::string to = step.to[0] ? step.to : "dhcp";
    const bool after = step.after != static_cast<size_t>(-1);
    if (json) {
      out += s ? ",\n  " : "\n  ";
      out += "{\"step\": " + std::to_string(s + 1) + ", \"line\": " + std::to_string(row.line) +
             ", \"serial\": " + std::to_string(row.serial) + ", \"from\": " + JsonString(step.from) +
             ", \"to\": " + JsonString(to) + ", \"scratch\": " + (step.to_scratch ? "true" : "false") +
             ", \"after\": " + (after ? std::to_string(step.after + 1) : std::string("null")) +
             ", \"datagram\": " + JsonString(hex) + "}";
    } else {
      out += "step " + std::to_string(s + 1) + ": line " + std::to_string(row.line) + ", serial " +
             std::to_string(row.serial) + ", " + step.from + " -> " + to +
             (step.to_scratch ? " (scratch)" : "") +
             (after ? ", after step " + std::to_string(step.after + 1) : std::string()) + ": " + hex + "\n";
    }
  }
  if (json) out += steps.empty() ? "]" : "\n]";
  return out;
}

// Gives the column where this plan holds the field the library complained about, as columns are
// taken from the plan that was read. A field code outside these four gives 0.
size_t ColumnOf(int field, const Plan& plan) {
  switch (field) {
    case NETROVA_FIELD_SERIAL: return plan.serial_column;
    case NETROVA_FIELD_ADDRESS: return plan.address_column;
    case NETROVA_FIELD_MASK: return plan.mask_column;
    case NETROVA_FIELD_GATEWAY: return plan.gateway_column;
  }
  return 0;
}

const char* FieldName(int field) {
  switch (field) {
    case NETROVA_FIELD_SERIAL: return "serial";
    case NETROVA_FIELD_ADDRESS: return "address";
    case NETROVA_FIELD_MASK: return "mask";
    case NETROVA_FIELD_GATEWAY: return "gateway";
  }
  return "";
}

// Lists every error, in the plan's order; exit 2. With --json they are on
// standard output too, as one object, for a script that reads only that.
int RefusePlan(const char* name, std::vector<PlanError> errors, bool json) {
  std::stable_sort(errors.begin(), errors.end(),
                   [](const PlanError& a, const PlanError& b) { return a.line < b.line; });
  if (json) {
    std::fputs(PlanErrorsJsonText(errors).c_str(), stdout);
    std::fflush(stdout);
  }
  for (const PlanError& error : errors)
    std::fprintf(stderr, "netrova apply: %s: %s\n", EchoText(name).c_str(), PlanErrorText(error).c_str());
  std::fprintf(stderr, "netrova apply: the plan has %zu %s; nothing was sent\n", errors.size(),
               errors.size() == 1 ? "error" : "errors");
  return kExitUsage;
}

} // namespace

int RunApplyCommand(int argc, char** argv) {
  Options options;
  switch (ParseOptions(argc, argv, &options)) {
    case Parsed::Help: std::fputs(CommandHelpText(*FindCommandHelp("apply")).c_str(), stdout); return kExitOk;
    case Parsed::Wrong: return kExitUsage;
    case Parsed::Run: break;
  }
  StopRequest stop; // before any thread starts
  const auto started = std::chrono::steady_clock::now();
  const VerboseDatagrams verbose(options.verbose);
  std::string bytes, readError;
  if (!ReadPlanBytes(options.plan, &bytes, &readError)) {
    std::fprintf(stderr, "netrova apply: %s\n", readError.c_str());
    return kExitUsage;
  }
  const Plan plan = ReadPlan(bytes, options.addressColumn);
  bytes.clear();
  if (plan.encoding == PlanEncoding::Windows1252)
    std::fprintf(stderr, "netrova apply: %s: the plan is not UTF-8; read as Windows-1252\n",
                 EchoText(options.plan).c_str());
  if (!plan.errors.empty() && plan.rows.empty())
    return RefusePlan(options.plan, plan.errors, options.format == Format::Json);
  if (options.report != nullptr) {
    std::string error;
    if (!CheckReportTarget(options.report, options.plan, options.force, &error)) {
      std::fprintf(stderr, "netrova apply: %s\n", error.c_str());
      return kExitUsage;
    }
  }

  // The rows as the library takes them.
  const std::vector<EarlierRow> earlier = EarlierRows(options.report);
  std::vector<std::string> texts; // address, mask, gateway, lease of each row
  texts.reserve(plan.rows.size() * 4);
  std::vector<NetrovaPlanRow> rows(plan.rows.size(), NetrovaPlanRow(NETROVA_PLAN_ROW_INIT));
  for (size_t i = 0; i < plan.rows.size(); ++i) {
    const PlanRow& given = plan.rows[i];
    NetrovaPlanRow& row = rows[i];
    row.serial = given.serial;
    row.dhcp = given.dhcp;
    texts.push_back(DottedText(given.address));
    texts.push_back(DottedText(given.mask));
    texts.push_back(DottedText(given.gateway));
    texts.push_back({});
    for (const EarlierRow& before : earlier) {
      if (before.serial != given.serial) continue;
      TypedAddress to;
      if (!ReadTypedAddress(before.to.c_str(), &to)) continue;
      if (given.dhcp) {
        texts.back() = to.text;
      } else if (to.number == given.address && SameNumber(before.mask, given.mask) &&
                 SameNumber(before.gateway, given.gateway)) {
        row.setting_seen = 1; // the whole setting was confirmed: at its address, the row is already done
      }
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].address = texts[4 * i].c_str();
    rows[i].mask = texts[4 * i + 1].c_str();
    rows[i].gateway = texts[4 * i + 2].c_str();
    rows[i].dhcp_at = texts[4 * i + 3].empty() ? nullptr : texts[4 * i + 3].c_str();
  }

  Progress progress;
  NetrovaApplyOptions apply = NETROVA_APPLY_OPTIONS_INIT;
  apply.parallel = int(options.parallel);
  apply.scratch = options.scratchGiven ? options.scratch.text.c_str() : nullptr;
  apply.timeout = options.timeout;
  apply.probe_seconds = options.probeSeconds;
  apply.skip_missing = options.skipMissing;
  apply.off_link = options.offLink;
  // A plan with errors is still judged against the network, to list them all; nothing is sent.
  apply.dry_run = options.dryRun || !plan.errors.empty();
  if (StandardErrorIsTerminal() && !apply.dry_run) {
    apply.counts = OnCounts;
    apply.progress_user = &progress;
    // The checks of the planned addresses come first and take seconds.
    const std::string checking = "checking " + std::to_string(rows.size()) + " rows...";
    std::fputs(checking.c_str(), stderr);
    std::fflush(stderr);
    progress.widest = checking.size();
    progress.shown = true;
  }
  std::vector<NetrovaRowOutcome> outcomes(rows.size(), NetrovaRowOutcome(NETROVA_ROW_OUTCOME_INIT));
  std::vector<NetrovaApplyStep> steps(2 * rows.size() + 1, NetrovaApplyStep(NETROVA_APPLY_STEP_INIT));
  NetrovaApplySummary summary = NETROVA_APPLY_SUMMARY_INIT;
  NetrovaApply* run = nullptr;
  if (netrova_apply_start(rows.data(), rows.size(), &apply, nullptr, nullptr, &run, &summary.error) !=
      NETROVA_OK) {
    summary.end = NETROVA_APPLY_NETWORK_ERROR; // no thread, say: nothing was sent
  } else {
    // The first stop: no new command; a second: the watch ends too.
    std::atomic<int> stops{0};
    stop.OnStop([&stops, &progress, run] {
      if (++stops != 1) {
        netrova_apply_cancel(run);
        return;
      }
      netrova_apply_stop(run);
      progress.stopped = true;
      std::fputs(
          "\nnetrova apply: stopping: no new command; watching the commands already sent until they are "
          "seen or their time runs out (Ctrl-C again ends the watch)\n",
          stderr);
      std::fflush(stderr);
    });
    netrova_apply_wait(run, -1, outcomes.data(), steps.data(), steps.size(), &summary);
    stop.OnStop({});
    netrova_apply_free(run);
  }
  stop.OnStop({});
  if (progress.shown) std::fputs("\n", stderr);
  steps.resize(summary.step_count < steps.size() ? summary.step_count : steps.size());

  if (summary.end == NETROVA_APPLY_NETWORK_ERROR) {
    if (summary.error.code == NETROVA_E_PORT_TAKEN)
      std::fprintf(stderr,
                   "netrova apply: UDP port %d is already in use by another program; nothing was sent\n",
                   NETROVA_TRACKER_PORT);
    else
      PrintEngineFailure(summary.error);
    return kExitNetworkError;
  }
  if (summary.end == NETROVA_APPLY_PLAN_REFUSED || !plan.errors.empty()) {
    std::vector<PlanError> errors = plan.errors;
    std::set<size_t> faulty; // lines the reader found wrong already: one error is enough
    for (const PlanError& error : plan.errors) faulty.insert(error.line);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!outcomes[i].plan_error || faulty.count(plan.rows[i].line) != 0) continue;
      errors.push_back({plan.rows[i].line, ColumnOf(outcomes[i].field, plan), FieldName(outcomes[i].field),
                        outcomes[i].reason});
    }
    if (summary.reason[0] != '\0') errors.push_back({0, 0, "", summary.reason});
    if (!errors.empty()) return RefusePlan(options.plan, errors, options.format == Format::Json);
  }

  ApplyReport report;
  report.extraColumns = plan.extra_columns;
  report.lineEnd = plan.line_end;
  report.byteOrderMark = plan.byte_order_mark;
  int dryRunWorst = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const PlanRow& given = plan.rows[i];
    const NetrovaRowOutcome& done = outcomes[i];
    ReportRow row;
    row.line = given.line;
    row.serial = given.serial;
    row.from = done.from;
    row.to = given.dhcp ? (done.to[0] ? done.to : "dhcp") : DottedText(given.address);
    row.result = summary.end == NETROVA_APPLY_CANCELLED ? RowResult::NotAttempted : RowResultOf(done.result);
    row.reason = done.reason;
    // A DHCP row that kept its address says why, as set-dhcp does.
    if (row.result == RowResult::SameAddress && row.reason.empty()) row.reason = kSameAddressReason;
    row.sends = done.sends;
    row.viaScratch = done.via_scratch;
    row.extra = given.extra;
    if (!given.dhcp) {
      row.mask = DottedText(given.mask);
      row.gateway = DottedText(given.gateway);
    }
    if (options.dryRun && row.result == RowResult::NotAttempted) {
      row.reason = "dry run: nothing sent";
    } else if (options.dryRun) {
      dryRunWorst = std::max(dryRunWorst, RowExitCode(row.result));
    }
    if (summary.end == NETROVA_APPLY_CANCELLED) row.reason = "stopped before the plan was checked";
    report.rows.push_back(row);
  }

  std::string text;
  switch (options.format) {
    case Format::Json: {
      text = ReportJson(report);
      if (options.dryRun)
        text.insert(text.find("\"rows\""), "\"steps\": " + StepsText(steps, plan, true) + ",\n ");
      break;
    }
    case Format::Csv: {
      // Standard output is for scripts: plain lines, no mark; the report
      // file is for the spreadsheet that wrote the plan.
      ApplyReport plain = report;
      plain.lineEnd = "\n";
      plain.byteOrderMark = false;
      text = ReportCsv(plain);
      break;
    }
    case Format::Table: {
      if (options.dryRun)
        text = StepsText(steps, plan, false) + (steps.empty() ? "(no command to send)\n" : "") + "\n";
      for (const std::string& line : ReportTable(report)) text += line + "\n";
      break;
    }
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  if (!options.dryRun) std::fprintf(stderr, "%s\n", ApplySummaryText(report, SecondsSince(started)).c_str());
  int code = options.dryRun ? dryRunWorst : ReportExitCode(report);
  if (options.report != nullptr) {
    std::string error;
    const std::string file = options.format == Format::Json ? text : ReportCsv(report);
    if (!WriteFileAtomically(options.report, file, &error)) {
      std::fprintf(stderr, "netrova apply: %s\n", error.c_str());
      if (code < kExitNetworkError) code = kExitNetworkError;
    }
  }
  return code;
}

} // namespace netrova
