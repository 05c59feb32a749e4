// netrova: a host of the library for people and scripts.
#include <cstdio>
#include <cstring>

#include "tools/netrova/discover_command.h"
#include "tools/netrova/probe_command.h"

namespace {

const char kUsage[] =
    "usage: netrova COMMAND [ARGS]\n"
    "commands:\n"
    "  discover [--seconds S] [--json]   list the trackers that answer a discovery\n"
    "  probe ADDRESS                     does ADDRESS answer an ICMP echo within 5 s\n"
    "Each command takes --help.\n";

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* command = argv[1];
  if (std::strcmp(command, "discover") == 0) return RunDiscoverCommand(argc - 2, argv + 2);
  if (std::strcmp(command, "probe") == 0) return netrova::RunProbeCommand(argc - 2, argv + 2);
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fprintf(stderr, "netrova: unknown command \"%s\"\n%s", command, kUsage);
  return 2;
}
