#include "tools/netrova/discover_command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "detect/auto_detect_connect.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "tools/netrova/terminal.h"

namespace {

constexpr double kDefaultSeconds = 2.0;
constexpr uint32_t kTeardownBoundMs = 30000; // beyond the delay, before we call the run lost

const char kUsage[] =
    "usage: netrova discover [--seconds S] [--json]\n"
    "  Broadcasts one discovery request, waits S seconds (default 2) and prints\n"
    "  every tracker that answered: serial, address, status; or a JSON array.\n";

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
    std::printf("%-10lu %-15s %lu\n", (unsigned long)r.serials[i], r.addresses[i], (unsigned long)r.statuses[i]);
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

} // namespace

int RunDiscoverCommand(int argc, char** argv) {
  double seconds = kDefaultSeconds;
  bool json = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      errno = 0;
      seconds = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || errno != 0 || !(seconds >= 0) || seconds > 1000) {
        std::fprintf(stderr, "netrova discover: --seconds wants a number from 0 to 1000, not \"%s\"\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "netrova discover: unknown argument \"%s\"\n%s", argv[i], kUsage);
      return 2;
    }
  }

  Outcome outcome;
  autoDetectConnect(seconds, OnResult, &outcome, false);
  if (!AwaitReport(outcome, seconds)) {
    std::fprintf(stderr, "netrova discover: the discovery did not report back\n");
    return 3;
  }
  if (json)
    PrintJson(outcome.result);
  else
    PrintRows(outcome.result);
  return 0;
}
