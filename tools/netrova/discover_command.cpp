#include "tools/netrova/discover_command.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "netrova_config.h"
#include "tools/netrova/command_line.h"
#include "tools/netrova/discovery_run.h"
#include "tools/netrova/echo_text.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/help_text.h"
#include "tools/netrova/interface_argument.h"
#include "tools/netrova/outcome.h"
#include "tools/netrova/stop_request.h"
#include "tools/netrova/terminal.h"
#include "tools/netrova/tracker_rows.h"
#include "tools/netrova/typed_input.h"
#include "tools/netrova/verbose_datagrams.h"

namespace {

constexpr double kDefaultSeconds = 2.0;
// The least wait at which the outcome does not depend on the run: the
// answers of a LAN arrive within milliseconds, while a shorter delay than
// the system timer takes (0) ends the run before any answer.
constexpr double kLeastSeconds = 0.2;
// The longest delay every system timer takes (Wine's takes no more).
constexpr double kLongestSeconds = 65.0;
// This limit and the ones for seconds above are repeated as text in the usage messages below, so
// both must change together.
constexpr int kMostRequests = 100;

const char kCommand[] = "discover";

} // namespace

int RunDiscoverCommand(int argc, char** argv) {
  netrova::CommandLine line;
  const bool read = line.Read({{"--seconds", 0, "S"},
                               {"--json", 'j', nullptr},
                               {"--csv", 0, nullptr},
                               {"--interface", 0, "NAME"},
                               {"--requests", 0, "N"},
                               {"--plan", 0, nullptr},
                               netrova::kVerboseOption},
                              argc, argv);
  if (line.Help()) {
    std::fputs(netrova::CommandHelpText(*netrova::FindCommandHelp(kCommand)).c_str(), stdout);
    return netrova::kExitOk;
  }
  if (!read) return netrova::UsageError(kCommand, line.Error());
  if (!line.Positional().empty())
    return netrova::UsageError(kCommand,
                               "takes no arguments, not \"" + netrova::EchoText(line.Positional()[0]) + "\"");
  const bool json = line.Has("--json"), csv = line.Has("--csv"), plan = line.Has("--plan");
  if (json && csv) return netrova::UsageError(kCommand, "--json and --csv exclude each other");
  if (plan && (json || csv))
    return netrova::UsageError(kCommand, "--plan is a CSV of its own, without --json or --csv");
  double seconds = kDefaultSeconds;
  if (const char* text = line.Value("--seconds")) {
    if (!netrova::ParseSeconds(text, &seconds) || !(seconds >= kLeastSeconds) || seconds > kLongestSeconds)
      return netrova::UsageError(kCommand, std::string("--seconds wants seconds from 0.2 to 65, not \"") +
                                               netrova::EchoText(text) + "\"");
  }
  int requests = 0; // the library's default
  if (const char* text = line.Value("--requests")) {
    if (!netrova::ParseCount(text, 1, kMostRequests, &requests))
      return netrova::UsageError(kCommand, std::string("--requests wants a count from 1 to 100, not \"") +
                                               netrova::EchoText(text) + "\"");
  }
  netrova::InterfaceArgument through;
  if (const char* typed = line.Value("--interface")) {
    std::string why;
    if (!netrova::ReadInterfaceArgument(typed, &through, &why)) return netrova::UsageError(kCommand, why);
  }

  netrova::StopRequest stop; // before any thread starts
  const netrova::VerboseDatagrams verbose(line.Has(netrova::kVerboseOption.name));
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = seconds;
  if (!through.text.empty()) options.interface_name = through.text.c_str();
  options.requests = requests;
  // On a terminal, the seconds are counted down on standard error.
  const bool countdown = StandardErrorIsTerminal();
  const netrova::DiscoveryRun run = netrova::RunDiscovery(options, &stop, [&](double elapsed) {
    if (!countdown) return;
    std::fprintf(stderr, "\rdiscovering... %.0f s left ", std::fmax(0.0, std::ceil(seconds - elapsed)));
    std::fflush(stderr);
  });
  if (countdown) std::fprintf(stderr, "\r%*s\r", 30, "");
  switch (run.code) {
    case NETROVA_OK:
    case NETROVA_E_CANCELLED: break;
    case NETROVA_E_PORT_TAKEN:
      std::fprintf(stderr, "netrova discover: UDP port %d is already in use by another program\n",
                   NETROVA_TRACKER_PORT);
      return netrova::kExitNetworkError;
    case NETROVA_E_NO_INTERFACE:
      if (through.text.empty()) { // none asked for: the host has none to send on
        std::fprintf(stderr, "netrova discover: this host has no interface to send on\n");
        return netrova::kExitNetworkError;
      }
      return netrova::UsageError(kCommand, netrova::NoSuchInterface(through));
    default:
      // In the system's own words; no tracker can have answered then.
      netrova::PrintEngineFailure(run.error);
      break;
  }
  const std::string printed =
      plan   ? netrova::TrackerPlanText(run.trackers, netrova::ReadHostNetworks())
      : json ? netrova::TrackerJsonText(run.trackers)
      : csv  ? netrova::TrackerCsvText(run.trackers)
             : netrova::TrackerRowsText(run.trackers, StandardOutputIsTerminal() && !run.trackers.empty());
  std::fputs(printed.c_str(), stdout);
  if (run.code == NETROVA_E_CANCELLED) {
    std::fflush(stdout);
    std::fprintf(stderr, "netrova discover: interrupted; %zu tracker%s answered so far\n",
                 run.trackers.size(), run.trackers.size() == 1 ? "" : "s");
    return netrova::kExitInterrupted;
  }
  if (run.trackers.empty()) {
    std::fprintf(stderr, "netrova discover: no tracker answered\n");
    return netrova::kExitNotFound;
  }
  std::fflush(stdout);
  std::fprintf(stderr, "%zu tracker%s\n", run.trackers.size(), run.trackers.size() == 1 ? "" : "s");
  return netrova::kExitOk;
}
