#include "tools/netrova/discover_command.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "detect/auto_detect.h"
#include "netrova.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/sockets.h"
#include "tools/netrova/discovery_round.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/hardware_lookup.h"
#include "tools/netrova/terminal.h"
#include "tools/netrova/tracker_session.h"
#include "tools/netrova/typed_input.h"

namespace {

constexpr double kDefaultSeconds = 2.0;
// The least wait at which the outcome does not depend on the run: the
// answers of a LAN arrive within milliseconds, while a shorter delay than
// the system timer takes (0) ends the run before any answer.
constexpr double kLeastSeconds = 0.2;
// The longest delay every system timer takes (Wine's takes no more).
constexpr double kLongestSeconds = 65.0;
constexpr uint32_t kTeardownBoundMs = 30000; // beyond the delay, before we call the run lost

const char kUsage[] =
    "usage: netrova discover [--seconds S] [--json|--csv] [--interface ADDRESS]\n"
    "  Broadcasts the discovery request out of each network interface (only the\n"
    "  one that holds ADDRESS, dotted decimal, with --interface), waits S seconds\n"
    "  (0.2 to 65, default 2) and prints every tracker that answered: serial, address,\n"
    "  status and hardware (MAC) address, from this host's neighbour table (empty\n"
    "  when unknown); or a JSON array, or CSV with a header line. Exit 0 when a tracker\n"
    "  answered, 1 when none did (\"no tracker answered\" on standard error), 2 for\n"
    "  usage errors, 3 when the tracker port is taken by another program.\n";

struct Outcome {
  netrova::platform::Event done;
  NetrovaDetectResult result{};
};

void OnResult(const NetrovaDetectResult* result, void* user) {
  auto* outcome = static_cast<Outcome*>(user);
  outcome->result = *result;
  outcome->done.Set();
}

// The hardware address of each tracker of `r`, empty where unknown.
std::vector<std::string> HardwareOf(const NetrovaDetectResult& r) {
  std::vector<std::string> addresses;
  for (int i = 0; i < r.count; ++i) addresses.push_back(r.addresses[i]);
  return netrova::HardwareAddressesOf(addresses);
}

// Serial, address and status as before; the hardware address last, when known.
void PrintRows(const NetrovaDetectResult& r, const std::vector<std::string>& mac) {
  for (int i = 0; i < r.count; ++i) {
    if (mac[i].empty())
      std::printf("%-10lu %-15s %lu\n", (unsigned long)r.serials[i], r.addresses[i],
                  (unsigned long)r.statuses[i]);
    else
      std::printf("%-10lu %-15s %-10lu %s\n", (unsigned long)r.serials[i], r.addresses[i],
                  (unsigned long)r.statuses[i], mac[i].c_str());
  }
}

void PrintCsv(const NetrovaDetectResult& r, const std::vector<std::string>& mac) {
  std::printf("serial,address,status,mac\n");
  for (int i = 0; i < r.count; ++i)
    std::printf("%lu,%s,%lu,%s\n", (unsigned long)r.serials[i], r.addresses[i], (unsigned long)r.statuses[i],
                mac[i].c_str());
}

void PrintJson(const NetrovaDetectResult& r, const std::vector<std::string>& mac) {
  std::printf("[");
  for (int i = 0; i < r.count; ++i)
    std::printf("%s\n  {\"serial\": %lu, \"address\": \"%s\", \"status\": %lu, \"mac\": \"%s\"}",
                i ? "," : "", (unsigned long)r.serials[i], r.addresses[i], (unsigned long)r.statuses[i],
                mac[i].c_str());
  std::printf("%s]\n", r.count ? "\n" : "");
}

// Waits for the report; on a terminal, counts the seconds down on stderr.
bool AwaitReport(Outcome& outcome, double seconds) {
  netrova::platform::Event* done = &outcome.done;
  const uint32_t bound = uint32_t(seconds * 1000) + kTeardownBoundMs;
  if (!StandardErrorIsTerminal()) return netrova::platform::WaitAny(&done, 1, bound) == 0;
  const uint64_t start = netrova::platform::MonotonicMicros();
  for (;;) {
    const double elapsed = double(netrova::platform::MonotonicMicros() - start) / 1e6;
    std::fprintf(stderr, "\rdiscovering... %.0f s left ", std::fmax(0.0, std::ceil(seconds - elapsed)));
    std::fflush(stderr);
    if (netrova::platform::WaitAny(&done, 1, 250) == 0) break;
    if (elapsed * 1000 > bound) return false;
  }
  std::fprintf(stderr, "\r%*s\r", 30, "");
  return true;
}

// --interface: one round of our own, so that the request leaves through the
// one interface that holds `address`; replies are kept as the auto-detection
// keeps them (one TrackerList). What the start ran into, in `started`; false,
// with a message, when no interface of the host holds `address`.
bool DiscoverThrough(const char* address, double seconds, NetrovaDetectResult* result,
                     netrova::LinkResult* started) {
  const netrova::DiscoveryRound round = netrova::RunDiscoveryRound(seconds, address, nullptr);
  *started = round.started;
  netrova::PrintLinkErrors(round.sent);
  const netrova::TrackerList& trackers = round.trackers;
  result->count = trackers.Count();
  for (int i = 0; i < trackers.Count(); ++i) {
    result->serials[i] = trackers[i].serial;
    std::snprintf(result->addresses[i], NETROVA_ADDRESS_FIELD, "%s", trackers[i].address);
    result->statuses[i] = trackers[i].status;
  }
  if (!round.interfaceKnown)
    std::fprintf(stderr, "netrova discover: no interface of this host holds the address \"%s\"\n", address);
  return round.interfaceKnown;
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
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    const bool takesValue = std::strcmp(arg, "--seconds") == 0 || std::strcmp(arg, "--interface") == 0;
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
    } else {
      return UsageError(std::string("unknown argument \"") + arg + "\"");
    }
  }

  // What the discovery's start ran into comes back as values: a taken port
  // is said in words, other failures in the system's own.
  Outcome outcome;
  netrova::LinkResult started;
  if (!limited) {
    started = CAutoDetect::Instance().StartDetection(DelayFromSeconds(seconds), OnResult, &outcome);
  } else {
    const bool known = DiscoverThrough(interfaceAddress.text.c_str(), seconds, &outcome.result, &started);
    if (!known) return netrova::kExitUsage;
    outcome.done.Set();
  }
  if (netrova::TrackerPortTaken(started)) {
    std::fprintf(stderr, "netrova discover: UDP port 40975 is already in use by another program\n");
    return netrova::kExitNetworkError; // a run still collecting ends with the process
  }
  netrova::PrintLinkErrors(started);
  if (!AwaitReport(outcome, seconds)) {
    std::fprintf(stderr, "netrova discover: the discovery did not report back\n");
    return netrova::kExitNetworkError;
  }
  const std::vector<std::string> mac = HardwareOf(outcome.result);
  switch (format) {
    case Format::Json: PrintJson(outcome.result, mac); break;
    case Format::Csv: PrintCsv(outcome.result, mac); break;
    case Format::Rows: PrintRows(outcome.result, mac); break;
  }
  if (outcome.result.count == 0) {
    std::fprintf(stderr, "netrova discover: no tracker answered\n");
    return netrova::kExitNotFound;
  }
  return netrova::kExitOk;
}
