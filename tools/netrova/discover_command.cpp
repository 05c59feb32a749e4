#include "tools/netrova/discover_command.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netrova_config.h"
#include "tools/netrova/discovery_run.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/terminal.h"
#include "tools/netrova/typed_input.h"

namespace {

constexpr double kDefaultSeconds = 2.0;
// The least wait at which the outcome does not depend on the run: the
// answers of a LAN arrive within milliseconds, while a shorter delay than
// the system timer takes (0) ends the run before any answer.
constexpr double kLeastSeconds = 0.2;
// The longest delay every system timer takes (Wine's takes no more).
constexpr double kLongestSeconds = 65.0;
constexpr int kMostRequests = 100;

const char kUsage[] =
    "usage: netrova discover [--seconds S] [--json|--csv] [--interface ADDRESS] [--requests N]\n"
    "  Broadcasts the discovery request out of each network interface (only the\n"
    "  one that holds ADDRESS, dotted decimal, with --interface), N times (1 to 100,\n"
    "  default 3) over the first half of S seconds, waits S seconds in all\n"
    "  (0.2 to 65, default 2) and prints every tracker that answered: serial, address,\n"
    "  status and hardware (MAC) address, from this host's neighbour table (empty\n"
    "  when unknown); or a JSON array, or CSV with a header line. Exit 0 when a tracker\n"
    "  answered, 1 when none did (\"no tracker answered\" on standard error), 2 for\n"
    "  usage errors, 3 when the tracker port is taken by another program.\n";

using Trackers = std::vector<NetrovaTracker>;

// Serial, address and status as before; the hardware address last, when known.
void PrintRows(const Trackers& trackers) {
  for (const NetrovaTracker& t : trackers) {
    if (t.mac[0] == '\0')
      std::printf("%-10lu %-15s %lu\n", (unsigned long)t.serial, t.address, (unsigned long)t.status);
    else
      std::printf("%-10lu %-15s %-10lu %s\n", (unsigned long)t.serial, t.address, (unsigned long)t.status, t.mac);
  }
}

void PrintCsv(const Trackers& trackers) {
  std::printf("serial,address,status,mac\n");
  for (const NetrovaTracker& t : trackers)
    std::printf("%lu,%s,%lu,%s\n", (unsigned long)t.serial, t.address, (unsigned long)t.status, t.mac);
}

void PrintJson(const Trackers& trackers) {
  std::printf("[");
  for (size_t i = 0; i < trackers.size(); ++i) {
    const NetrovaTracker& t = trackers[i];
    std::printf("%s\n  {\"serial\": %lu, \"address\": \"%s\", \"status\": %lu, \"mac\": \"%s\"}", i ? "," : "",
                (unsigned long)t.serial, t.address, (unsigned long)t.status, t.mac);
  }
  std::printf("%s]\n", trackers.empty() ? "" : "\n");
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "netrova discover: %s\n%s", what.c_str(), kUsage);
  return netrova::kExitUsage;
}

} // namespace

int RunDiscoverCommand(int argc, char** argv) {
  double seconds = kDefaultSeconds;
  enum class Format { Rows, Json, Csv } format = Format::Rows;
  const char* formatOption = nullptr;
  netrova::TypedAddress interfaceAddress;
  bool limited = false;
  int requests = 0; // the library's default
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    const bool takesValue = std::strcmp(arg, "--seconds") == 0 || std::strcmp(arg, "--interface") == 0 ||
                            std::strcmp(arg, "--requests") == 0;
    if (takesValue && i + 1 == argc) return UsageError(std::string(arg) + " needs a value");
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (std::strcmp(arg, "--json") == 0 || std::strcmp(arg, "--csv") == 0) {
      const Format wanted = arg[2] == 'j' ? Format::Json : Format::Csv;
      if (formatOption != nullptr && format != wanted)
        return UsageError(std::string(formatOption) + " and " + arg + " exclude each other");
      format = wanted;
      formatOption = arg;
    } else if (std::strcmp(arg, "--interface") == 0) {
      const char* typed = argv[++i];
      if (!netrova::ReadTypedAddress(typed, &interfaceAddress))
        return UsageError(netrova::NotDottedAddress("interface address", typed));
      limited = true;
    } else if (std::strcmp(arg, "--seconds") == 0) {
      const char* text = argv[++i];
      if (!netrova::ParseSeconds(text, &seconds) || !(seconds >= kLeastSeconds) || seconds > kLongestSeconds)
        return UsageError(std::string("--seconds wants seconds from 0.2 to 65, not \"") + text + "\"");
    } else if (std::strcmp(arg, "--requests") == 0) {
      const char* text = argv[++i];
      if (!netrova::ParseCount(text, 1, kMostRequests, &requests))
        return UsageError(std::string("--requests wants a count from 1 to 100, not \"") + text + "\"");
    } else {
      return UsageError(std::string("unknown argument \"") + arg + "\"");
    }
  }

  NetrovaDiscoverOptions options{};
  options.seconds = seconds;
  options.requests = requests;
  if (limited) options.interface_name = interfaceAddress.text.c_str();
  // On a terminal, the seconds are counted down on standard error.
  const bool countdown = StandardErrorIsTerminal();
  const netrova::DiscoveryRun run = netrova::RunDiscovery(options, nullptr, [&](double elapsed) {
    if (!countdown) return;
    std::fprintf(stderr, "\rdiscovering... %.0f s left ", std::fmax(0.0, std::ceil(seconds - elapsed)));
    std::fflush(stderr);
  });
  if (countdown) std::fprintf(stderr, "\r%*s\r", 30, "");
  switch (run.code) {
    case NETROVA_OK: break;
    case NETROVA_E_PORT_TAKEN:
      std::fprintf(stderr, "netrova discover: UDP port %d is already in use by another program\n",
                   NETROVA_TRACKER_PORT);
      return netrova::kExitNetworkError;
    case NETROVA_E_NO_INTERFACE:
      std::fprintf(stderr, "netrova discover: no interface of this host holds the address \"%s\"\n",
                   interfaceAddress.text.c_str());
      return netrova::kExitUsage;
    default:
      // In the system's own words; no tracker can have answered then.
      netrova::PrintEngineFailure(run.error);
      break;
  }
  switch (format) {
    case Format::Json: PrintJson(run.trackers); break;
    case Format::Csv: PrintCsv(run.trackers); break;
    case Format::Rows: PrintRows(run.trackers); break;
  }
  if (run.trackers.empty()) {
    std::fprintf(stderr, "netrova discover: no tracker answered\n");
    return netrova::kExitNotFound;
  }
  return netrova::kExitOk;
}
