#include "tools/netrova/probe_command.h"

#include <cstdio>
#include <string>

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
  // Flushed here so that a failed write already shows in ferror(stdout) when the caller asks for
  // it.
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
  NetrovaProbeOptions options = NETROVA_PROBE_OPTIONS_INIT;
  options.no_raw = line.Has("--no-raw");
  options.seconds = kDefaultTimeout;
  if (const char* text = line.Value("--timeout")) {
    if (!ParseSeconds(text, &options.seconds) || !(options.seconds >= kLeastTimeout) ||
        options.seconds > kLongestTimeout)
      return UsageError(kCommand,
                        std::string("--timeout wants seconds from 1 to 60, not \"") + EchoText(text) + "\"");
  }
  const bool json = line.Has("--json");

  StopRequest stop; // before any thread starts
  // A stop ends the probe's wait within moments; the request may be out,
  // its answer is not waited for.
  NetrovaProbeReport report = NETROVA_PROBE_REPORT_INIT;
  NetrovaError error{};
  NetrovaProbe* probe = nullptr;
  NetrovaStatus code = netrova_probe_start(address.text.c_str(), &options, nullptr, nullptr, &probe, &error);
  if (code == NETROVA_OK) {
    stop.OnStop([probe] { netrova_probe_cancel(probe); });
    code = netrova_probe_wait(probe, -1, &report, &error);
    stop.OnStop({});
    netrova_probe_free(probe);
  }
  if (code == NETROVA_E_CANCELLED) {
    Print(address.text, "interrupted", nullptr, json);
    return std::ferror(stdout) ? kExitOutputLost : kExitInterrupted;
  }

  if (code != NETROVA_OK) {
    std::fprintf(stderr, "netrova probe: cannot probe: the sockets could not be started\n");
    return kExitCannotCheck;
  }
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
