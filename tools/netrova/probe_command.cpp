#include "tools/netrova/probe_command.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "netrova_config.h"
#include "tools/netrova/command_line.h"
#include "tools/netrova/echo_text.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/help_text.h"
#include "tools/netrova/outcome.h"
#include "tools/netrova/stop_request.h"
#include "tools/netrova/typed_input.h"

namespace netrova {

namespace {

const char kCommand[] = "probe";
constexpr double kDefaultTimeout = 5;
constexpr double kLeastTimeout = 1;
constexpr double kLongestTimeout = 60;

// No host holds these: 0.0.0.0/8 names this network, 224.0.0.0 and up are
// multicast, reserved and the limited broadcast.
bool IsHostAddress(uint32_t number) { return (number >> 24) != 0 && number < 0xE0000000u; }

// The probe on a thread of its own, so that a stop is answered at once:
// the echo wait cannot be cut short.
struct ProbeRun {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  bool stopped = false;
  int code = NETROVA_OK;
  NetrovaProbeReport report{};
};

void Print(const std::string& address, const char* result, const NetrovaProbeReport* report, bool json) {
  const bool answered = report != nullptr && report->reach == NETROVA_PROBE_ANSWERED;
  if (json) {
    std::string line = "{\"address\": " + JsonString(address) + ", \"result\": " + JsonString(result);
    if (answered) {
      char rtt[32];
      std::snprintf(rtt, sizeof rtt, "%.3f", report->rtt_ms);
      line += std::string(", \"rtt_ms\": ") + rtt;
    }
    if (report != nullptr && report->reason[0] != '\0') line += ", \"reason\": " + JsonString(report->reason);
    std::printf("%s}\n", line.c_str());
  } else if (answered) {
    std::printf("answered in %.3f ms\n", report->rtt_ms);
  } else {
    std::printf("%s\n", result);
  }
  std::fflush(stdout);
}

} // namespace

int RunProbeCommand(int argc, char** argv) {
  CommandLine line;
  const bool read =
      line.Read({{"--no-raw", 0, nullptr}, {"--json", 'j', nullptr}, {"--timeout", 0, "S"}}, argc, argv);
  if (line.Help()) {
    std::fputs(CommandHelpText(*FindCommandHelp(kCommand)).c_str(), stdout);
    return kExitOk;
  }
  if (!read) return UsageError(kCommand, line.Error());
  if (line.Positional().empty()) return UsageError(kCommand, "no address given");
  if (line.Positional().size() > 1) return UsageError(kCommand, "one address only");
  const char* typed = line.Positional()[0];
  TypedAddress address;
  if (!ReadTypedAddress(typed, &address)) return UsageError(kCommand, NotDottedAddress("address", typed));
  if (!IsHostAddress(address.number))
    return UsageError(kCommand, address.text + " is no host address (0.0.0.0/8, 224.0.0.0 and up)");
  NetrovaProbeOptions options{};
  options.no_raw = line.Has("--no-raw");
  options.seconds = kDefaultTimeout;
  if (const char* text = line.Value("--timeout")) {
    if (!ParseSeconds(text, &options.seconds) || !(options.seconds >= kLeastTimeout) ||
        options.seconds > kLongestTimeout)
      return UsageError(kCommand, std::string("--timeout wants seconds from 1 to 60, not \"") + EchoText(text) +
                                      "\"");
  }
  const bool json = line.Has("--json");

  StopRequest stop; // before any thread starts
  ProbeRun run;
  stop.OnStop([&run] {
    std::lock_guard<std::mutex> guard(run.lock);
    run.stopped = true;
    run.changed.notify_all();
  });
  std::thread prober([&] {
    NetrovaProbeReport report{};
    NetrovaError error{};
    const int code = netrova_probe_report(address.text.c_str(), &options, &report, &error);
    std::lock_guard<std::mutex> guard(run.lock);
    run.code = code;
    run.report = report;
    run.done = true;
    run.changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> guard(run.lock);
    run.changed.wait(guard, [&] { return run.done || run.stopped; });
    if (!run.done) {
      // The request may be out; its answer is not waited for. The process
      // ends here, with the prober still in its wait: nothing of it needs
      // an end of its own (one socket, which the system closes).
      guard.unlock();
      Print(address.text, "interrupted", nullptr, json);
      std::fflush(stderr);
      std::_Exit(std::ferror(stdout) ? kExitOutputLost : kExitInterrupted);
    }
  }
  prober.join();
  stop.OnStop({});

  if (run.code != NETROVA_OK) {
    std::fprintf(stderr, "netrova probe: cannot probe: the sockets could not be started\n");
    return kExitCannotCheck;
  }
  const NetrovaProbeReport& report = run.report;
  if (report.reach != NETROVA_PROBE_ANSWERED && report.reach != NETROVA_PROBE_SILENT) {
    if (json) Print(address.text, "cannot-probe", &report, true);
    std::fprintf(stderr, "netrova probe: %s\n", report.reason);
    return kExitCannotCheck;
  }
  const bool answered = report.reach == NETROVA_PROBE_ANSWERED;
  Print(address.text, answered ? "answered" : "silent", &report, json);
  return answered ? kExitOk : kExitNotFound;
}

} // namespace netrova
