#include "tools/netrova/watch_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "netrova_config.h"
#include "tools/netrova/command_line.h"
#include "tools/netrova/discovery_run.h"
#include "tools/netrova/echo_text.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/help_text.h"
#include "tools/netrova/outcome.h"
#include "tools/netrova/output_check.h"
#include "tools/netrova/stop_request.h"
#include "tools/netrova/terminal.h"
#include "tools/netrova/typed_input.h"
#include "tools/netrova/verbose_datagrams.h"
#include "tools/netrova/wall_clock.h"
#include "tools/netrova/watch_table.h"

namespace netrova {

namespace {

constexpr double kDefaultEvery = 2;
constexpr double kLeastEvery = 1;
constexpr double kLongestEvery = 3600;
// A round listens this long at most (a LAN answers within milliseconds), and
// never more than half the time between rounds: the port is free the rest of
// the time, for set-ip or another program.
constexpr double kListenSeconds = 1;
constexpr int kMostRequests = 100;
constexpr int kMostRoundsToGone = 1000;
constexpr double kDefaultForgetAfter = 600;
constexpr double kLeastForgetAfter = 1;
constexpr double kLongestForgetAfter = 86400;

const std::string kPortTaken = "UDP port " + std::to_string(NETROVA_TRACKER_PORT) +
                               " is already in use by another program; trying again at the next round";

constexpr char kNoInterface[] = "this host has no interface to send on; trying again at the next round";
const std::string kUnreachable =
    "this host cannot reach the network: no request went out, and the trackers are kept as they were";

// The event of a host that cannot send (`reachable` false, with the system's
// words) or can again.
std::string ReachJson(bool reachable, const std::string& words, int64_t now) {
  std::string line = "{\"event\": " + JsonString(reachable ? "reachable" : "unreachable");
  if (!reachable) line += ", \"reason\": " + JsonString(words.empty() ? kUnreachable : words);
  line += ", \"time\": " + JsonString(UtcStampText(now)) + "}";
  return line;
}

std::string ChangeJson(const Change& change, int64_t now) {
  const WatchRow& row = change.row;
  std::string line = "{\"event\": " + JsonString(ChangeWord(change.kind));
  line += ", \"serial\": " + std::to_string(row.serial);
  line += ", \"address\": " + JsonString(row.address);
  if (change.kind == ChangeKind::Moved) line += ", \"from\": " + JsonString(row.previous);
  line += ", \"status\": " + std::to_string(row.status);
  line += ", \"mac\": " + JsonString(row.mac);
  line += ", \"time\": " + JsonString(UtcStampText(now)) + "}";
  return line;
}

// What one round heard; a hardware address the library did not find is
// the one the table knows from earlier rounds, if any.
std::vector<Sighting> Sightings(const std::vector<NetrovaTracker>& trackers, const WatchTable& table) {
  std::vector<Sighting> heard;
  for (const NetrovaTracker& t : trackers) {
    Sighting seen{t.serial, t.address, t.status, t.mac};
    if (seen.mac.empty()) seen.mac = table.KnownMac(t.serial, t.address);
    heard.push_back(seen);
  }
  return heard;
}

// A random time from a quarter to three quarters of `periodMs`.
int64_t RandomPartOf(int64_t periodMs) {
  uint32_t random = 0;
  try {
    std::random_device source;
    random = source();
  } catch (...) {
    random = uint32_t(WallClockMillis() * 2654435761u);
  }
  return periodMs / 4 + int64_t(random % uint32_t(periodMs / 2 + 1));
}

// Each round at a big site allocates its answers in blocks of hundreds of kB
// (in the library and here) and frees them at its end. glibc maps such a
// block of its own and gives it back whole, but after the first one is freed
// it raises its threshold for that and keeps the next ones in the heap, where
// the resident memory of a watch that runs for days drifts up and down with
// the rounds' leftovers. Fixed, the threshold keeps every round's big blocks
// apart from what stays.
void GiveBackEachRoundsBlocks() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

int64_t MonotonicMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

int RunWatchCommand(int argc, char** argv) {
  CommandLine line;
  const bool read = line.Read({{"--every", 0, "S"},
                               {"--json", 'j', nullptr},
                               {"--requests", 0, "N"},
                               {"--gone-after", 0, "K"},
                               {"--forget-after", 0, "S"},
                               kVerboseOption},
                              argc, argv);
  if (line.Help()) {
    std::fputs(CommandHelpText(*FindCommandHelp("watch")).c_str(), stdout);
    return kExitOk;
  }
  if (!read) return UsageError("watch", line.Error());
  if (!line.Positional().empty())
    return UsageError("watch", "takes no arguments, not \"" + EchoText(line.Positional()[0]) + "\"");
  const bool json = line.Has("--json");
  int requests = 0; // the library's default
  int goneAfter = WatchTable::kRoundsToGone;
  if (const char* text = line.Value("--requests")) {
    if (!ParseCount(text, 1, kMostRequests, &requests))
      return UsageError(
          "watch", std::string("--requests wants a count from 1 to 100, not \"") + EchoText(text) + "\"");
  }
  if (const char* text = line.Value("--gone-after")) {
    if (!ParseCount(text, 1, kMostRoundsToGone, &goneAfter))
      return UsageError(
          "watch", std::string("--gone-after wants rounds from 1 to 1000, not \"") + EchoText(text) + "\"");
  }
  double forgetAfter = kDefaultForgetAfter;
  if (const char* text = line.Value("--forget-after")) {
    if (!ParseSeconds(text, &forgetAfter) || !(forgetAfter >= kLeastForgetAfter) ||
        forgetAfter > kLongestForgetAfter)
      return UsageError("watch", std::string("--forget-after wants seconds from 1 to 86400, not \"") +
                                     EchoText(text) + "\"");
  }
  double every = kDefaultEvery;
  if (const char* text = line.Value("--every")) {
    if (!ParseSeconds(text, &every) || !(every >= kLeastEvery) || every > kLongestEvery)
      return UsageError("watch",
                        std::string("--every wants seconds from 1 to 3600, not \"") + EchoText(text) + "\"");
  }

  StopRequest stop; // before any thread starts
  GiveBackEachRoundsBlocks();
  const VerboseDatagrams verbose(line.Has(kVerboseOption.name));
  // The table is drawn in place; trace lines on the same terminal would
  // break its redrawing, so with them the changes come as lines.
  const bool screen =
      !json && StandardOutputIsTerminal() && !(line.Has(kVerboseOption.name) && StandardErrorIsTerminal());
  const double listen = std::min(kListenSeconds, every / 2);
  const int64_t period = int64_t(every * 1000);
  WatchTable table(goneAfter, int64_t(forgetAfter * 1000));
  WarningLog warnings; // on a terminal: said again, they count on their lines
  LiveScreen live;
  if (screen) live.Show({"netrova watch: looking for trackers..."});
  int64_t next = MonotonicMillis();
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = listen;
  options.requests = requests;
  bool unreachable = false; // the last round that could judge nothing could send nothing
  for (int round = 1;; ++round) {
    const DiscoveryRun heard = RunDiscovery(options, &stop, {});
    if (heard.code == NETROVA_E_CANCELLED || stop.Stopped()) break;
    const int64_t now = WallClockMillis();
    std::vector<std::string> notes;
    if (heard.code == NETROVA_E_PORT_TAKEN) {
      notes.push_back(kPortTaken);
    } else if (heard.code != NETROVA_OK && heard.code != NETROVA_E_NO_INTERFACE &&
               std::string(heard.error.step) != "send") {
      const std::string words = EngineFailureWords(heard.error);
      if (!words.empty()) notes.push_back(words);
      notes.push_back("the tracker port could not be opened; trying again at the next round");
    } else if (heard.code != NETROVA_OK && heard.trackers.empty()) {
      // No request could leave this host (no interface to send on, its
      // address gone, the link down): the round says nothing of the
      // trackers, none of them is judged gone.
      const std::string words =
          heard.code == NETROVA_E_NO_INTERFACE ? std::string(kNoInterface) : EngineFailureWords(heard.error);
      if (!words.empty()) notes.push_back(words);
      notes.push_back(kUnreachable);
      if (!unreachable && !screen) std::printf("%s\n", ReachJson(false, words, now).c_str());
      unreachable = true;
    } else {
      const std::string words = heard.code != NETROVA_OK ? EngineFailureWords(heard.error) : "";
      if (!words.empty()) notes.push_back(words);
      if (unreachable && !screen) std::printf("%s\n", ReachJson(true, "", now).c_str());
      unreachable = false;
      for (const Change& change : table.Round(Sightings(heard.trackers, table), now))
        if (!screen) std::printf("%s\n", ChangeJson(change, now).c_str());
      if (std::fflush(stdout) != 0 || std::ferror(stdout) || StandardOutputReaderGone()) {
        // The reader has gone (a pipe whose reader ended: no SIGPIPE ends
        // the process under Wine) or the output is full: nobody hears of
        // the changes any more.
        std::fprintf(stderr, "netrova watch: standard output can no longer be written\n");
        return kExitOutputLost;
      }
    }
    if (screen) {
      // Every time of a drawing in the zone of now, which the footer names.
      const int offset = LocalOffsetMinutes(now);
      warnings.Round(notes, now);
      char footer[128];
      std::snprintf(footer, sizeof footer, "round %d at %s, every %g s, times in %s; Ctrl-C ends", round,
                    TimeOfDayText(now, offset).c_str(), every, ZoneText(offset).c_str());
      // A table taller than the terminal gives way in its rows; the round's
      // line and the warnings below it stay.
      live.Show(ScreenLines(table, warnings, footer, offset), warnings.Lines().size() + 2);
    } else {
      for (const std::string& note : notes) std::fprintf(stderr, "netrova watch: %s\n", note.c_str());
    }
    // The next round starts one period after this one did. A round that
    // found the port taken, or that waited for it past its period, leaves
    // it to the others for a random part of a period first: another watch
    // (or a command) waiting for it gets its turn, and two watches of one
    // period do not keep asking at the same moments, one of them always
    // too late.
    next += period;
    const int64_t after = MonotonicMillis();
    if (heard.code == NETROVA_E_PORT_TAKEN || next < after) next = after + RandomPartOf(period);
    if (stop.WaitFor(uint32_t(next - after))) break;
  }
  return kExitOk;
}

} // namespace netrova
