#include "tools/netrova/discover_command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/sock_server.h"
#include "netrova.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/sockets.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/terminal.h"
#include "tools/netrova/tracker_session.h"

namespace {

constexpr double kDefaultSeconds = 2.0;
constexpr double kLongestSeconds = 65.0;
constexpr uint32_t kTeardownBoundMs = 30000; // beyond the delay, before we call the run lost

const char kUsage[] =
    "usage: netrova discover [--seconds S] [--json|--csv] [--interface ADDRESS]\n"
    "  Broadcasts the discovery request out of each network interface (only the\n"
    "  one that holds ADDRESS with --interface), waits S seconds (default 2) and prints\n"
    "  every tracker that answered: serial, address, status; or a JSON array, or\n"
    "  CSV with a header line. Exit 0 when a tracker answered, 1 when none did,\n"
    "  3 when the tracker port is taken by another program.\n";

struct Outcome {
  netrova::platform::Event done;
  NetrovaDetectResult result{};
};

void OnResult(const NetrovaDetectResult* result, void* user) {
  auto* outcome = static_cast<Outcome*>(user);
  outcome->result = *result;
  outcome->done.Set();
}

void PrintRows(const NetrovaDetectResult& r) {
  for (int i = 0; i < r.count; ++i)
    std::printf("%-10lu %-15s %lu\n", (unsigned long)r.serials[i], r.addresses[i],
                (unsigned long)r.statuses[i]);
}

void PrintCsv(const NetrovaDetectResult& r) {
  std::printf("serial,address,status\n");
  for (int i = 0; i < r.count; ++i)
    std::printf("%lu,%s,%lu\n", (unsigned long)r.serials[i], r.addresses[i], (unsigned long)r.statuses[i]);
}

void PrintJson(const NetrovaDetectResult& r) {
  std::printf("[");
  for (int i = 0; i < r.count; ++i)
    std::printf("%s\n  {\"serial\": %lu, \"address\": \"%s\", \"status\": %lu}", i ? "," : "",
                (unsigned long)r.serials[i], r.addresses[i], (unsigned long)r.statuses[i]);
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

// --interface: the engine itself, so that the request leaves through the one
// interface that holds `address`; replies are kept as the library keeps them
// (distinct addresses, first heard first, at most NETROVA_MAX_TRACKERS).
// False, with a message, when no interface of the host holds `address`.
bool DiscoverThrough(const char* address, double seconds, NetrovaDetectResult* result) {
  netrova::platform::Event reply;
  CSockServer engine(&reply);
  netrova::PrintLinkErrors(engine.Start());
  const bool known = engine.LimitDiscoveryTo(address);
  if (known) {
    netrova::PrintLinkErrors(engine.SendDiscovery());
    const uint64_t end = netrova::platform::MonotonicMicros() + uint64_t(seconds * 1e6);
    for (uint64_t now; (now = netrova::platform::MonotonicMicros()) < end;) {
      netrova::platform::Event* ready = &reply;
      if (netrova::platform::WaitAny(&ready, 1, uint32_t((end - now + 999) / 1000)) != 0) continue;
      uint32_t serial = 0, status = 0;
      char text[CSockServer::kTextSize];
      engine.TakeTrackerInfo(&serial, text, &status);
      bool seen = false;
      for (int i = 0; i < result->count && !seen; ++i) seen = std::strcmp(result->addresses[i], text) == 0;
      if (seen || result->count == NETROVA_MAX_TRACKERS) continue;
      result->serials[result->count] = serial;
      std::snprintf(result->addresses[result->count], NETROVA_ADDRESS_FIELD, "%s", text);
      result->statuses[result->count] = status;
      ++result->count;
    }
  }
  engine.StopReceiver();
  engine.Close();
  if (!known)
    std::fprintf(stderr, "netrova discover: no interface of this host holds the address \"%s\"\n", address);
  return known;
}

} // namespace

int RunDiscoverCommand(int argc, char** argv) {
  double seconds = kDefaultSeconds;
  enum class Format { Rows, Json, Csv } format = Format::Rows;
  const char* interfaceAddress = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--json") == 0) {
      format = Format::Json;
    } else if (std::strcmp(argv[i], "--csv") == 0) {
      format = Format::Csv;
    } else if (std::strcmp(argv[i], "--interface") == 0 && i + 1 < argc) {
      interfaceAddress = argv[++i];
    } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      seconds = std::strtod(argv[++i], &end);
      // 65 s is the longest delay every system timer takes (Wine's takes no more).
      if (end == argv[i] || *end != '\0' || errno != 0 || !(seconds >= 0) || seconds > kLongestSeconds) {
        std::fprintf(stderr, "netrova discover: --seconds wants a number from 0 to 65, not \"%s\"\n",
                     argv[i]);
        return netrova::kExitUsage;
      }
    } else {
      std::fprintf(stderr, "netrova discover: unknown argument \"%s\"\n%s", argv[i], kUsage);
      return netrova::kExitUsage;
    }
  }

  // The library would report a taken port only in a message; say it in words.
  int major = 0, minor = 0;
  netrova::platform::StartSockets(&major, &minor);
  const bool taken = netrova::TrackerPortTaken();
  netrova::platform::StopSockets();
  if (taken) {
    std::fprintf(stderr, "netrova discover: UDP port 40975 is already in use by another program\n");
    return netrova::kExitNetworkError;
  }

  Outcome outcome;
  if (interfaceAddress == nullptr) {
    autoDetectConnect(seconds, OnResult, &outcome, false);
  } else {
    if (!DiscoverThrough(interfaceAddress, seconds, &outcome.result)) return netrova::kExitUsage;
    outcome.done.Set();
  }
  if (!AwaitReport(outcome, seconds)) {
    std::fprintf(stderr, "netrova discover: the discovery did not report back\n");
    return netrova::kExitNetworkError;
  }
  switch (format) {
    case Format::Json: PrintJson(outcome.result); break;
    case Format::Csv: PrintCsv(outcome.result); break;
    case Format::Rows: PrintRows(outcome.result); break;
  }
  return outcome.result.count > 0 ? netrova::kExitOk : netrova::kExitNotFound;
}
