// netrova: a host of the library for people and scripts.
#include <cstdio>
#include <cstring>

#include "tools/netrova/apply_command.h"
#include "tools/netrova/configure_command.h"
#include "tools/netrova/dialog_command.h"
#include "tools/netrova/discover_command.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/probe_command.h"
#include "tools/netrova/watch_command.h"

namespace {

// Printed whole in three cases: no command, an unknown command and a request for help. The dialog
// entry stands under the same _WIN32 test as its branch in main, so the text offers that command
// just where it can run; keep the two together.
const char kUsage[] =
    "Usage: netrova COMMAND [OPTIONS] [ARGUMENTS]\n"
    "Finds trackers on the local IPv4 network and sets their network address.\n"
    "\n"
    "Commands:\n"
    "  discover [--seconds S] [--json|--csv] [--interface ADDRESS]\n"
    "      list the trackers that answer a discovery within S seconds (0.2 to 65),\n"
    "      with their hardware (MAC) addresses, optionally only through the\n"
    "      interface that holds ADDRESS\n"
    "  probe [--no-raw] ADDRESS\n"
    "      does ADDRESS answer an ICMP echo within 5 s\n"
    "  set-ip [--dry-run] [--json] [--timeout S] [--at ADDRESS] [--no-check]\n"
    "         SERIAL ADDRESS MASK GATEWAY\n"
    "      give a tracker a static address, then look for it there\n"
    "  set-dhcp [--dry-run] [--json] [--timeout S] [--at ADDRESS] SERIAL\n"
    "      switch a tracker to DHCP, then look for it at a new address\n"
    "  watch [--every S] [--json]\n"
    "      discover every S seconds (1 to 3600) until stopped: a live table on a\n"
    "      terminal, otherwise one JSON line per tracker that appeared, moved,\n"
    "      changed its status or is gone\n"
    "  apply [--dry-run] [--json|--csv] [--report FILE] [--parallel N]\n"
    "        [--scratch ADDRESS] [--timeout S] PLAN.csv|-\n"
    "      set every tracker of a site plan (CSV: serial,address,mask,gateway),\n"
    "      checked first, a few at a time, each confirmed; a report of every row\n"
#ifdef _WIN32
    "  dialog [--json]\n"
    "      show the \"Tracker Connection\" dialog and print the tracker connected\n"
#endif
    "\n"
    "Options:\n"
    "  --help     this text; each command also takes --help\n"
    "  --version  the version of netrova and its library\n"
    "\n"
    "Serials are decimal, addresses dotted decimal.\n";

} // namespace

int main(int argc, char** argv) {
  // Must come before argv[1] is compared, which is no string without a command. The usage goes to
  // stderr here, so that a script reading stdout gets no help text as data.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return netrova::kExitUsage;
  }
  const char* command = argv[1];
  if (std::strcmp(command, "discover") == 0) return RunDiscoverCommand(argc - 2, argv + 2);
  if (std::strcmp(command, "set-ip") == 0) return netrova::RunSetIpCommand(argc - 2, argv + 2);
  if (std::strcmp(command, "set-dhcp") == 0) return netrova::RunSetDhcpCommand(argc - 2, argv + 2);
#ifdef _WIN32
  // Elsewhere "dialog" matches nothing and ends as an unknown command.
  if (std::strcmp(command, "dialog") == 0) return netrova::RunDialogCommand(argc - 2, argv + 2);
#endif
  if (std::strcmp(command, "probe") == 0) return netrova::RunProbeCommand(argc - 2, argv + 2);
  if (std::strcmp(command, "watch") == 0) return netrova::RunWatchCommand(argc - 2, argv + 2);
  if (std::strcmp(command, "apply") == 0) return netrova::RunApplyCommand(argc - 2, argv + 2);
  // Only the first argument is tested, so `netrova probe --help` has already gone to the probe
  // command. Help that was asked for is a success: stdout and exit code 0.
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (std::strcmp(command, "--version") == 0) {
    std::printf("netrova %s\n", NETROVA_VERSION);
    return 0;
  }
  // Names are compared exactly, so "Probe" ends here too.
  std::fprintf(stderr, "netrova: unknown command \"%s\"\n%s", command, kUsage);
  return netrova::kExitUsage;
}
