#include "tools/netrova/probe_command.h"

#include <cstdio>
#include <cstring>

#include "netrova_config.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/typed_input.h"

namespace netrova {

namespace {

const char kUsage[] = "usage: netrova probe [--no-raw] ADDRESS\n";

void PrintHelp() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "Sends one ICMP echo request to ADDRESS (dotted decimal; leading zeros are decimal)\n"
      "and waits up to 5 seconds for an answer from exactly that address. Prints\n"
      "`answered` (exit 0) or `silent` (exit 1); when no request can be sent at all,\n"
      "says why (exit 4). Probing needs a raw ICMP socket (root or CAP_NET_RAW on Linux,\n"
      "an administrator on Windows) or the system's unprivileged echo: on Linux an ICMP\n"
      "datagram socket, allowed when net.ipv4.ping_group_range holds the process's group;\n"
      "on Windows the ICMP echo service.\n"
      "  --no-raw  do not use a raw ICMP socket even where one could be opened; use the\n"
      "            system's unprivileged echo (ICMP datagram socket or echo service)\n",
      stdout);
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "netrova probe: %s\n%s", what.c_str(), kUsage);
  return kExitUsage;
}

} // namespace

int RunProbeCommand(int argc, char** argv) {
  NetrovaProbeOptions options{};
  const char* typed = nullptr;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      PrintHelp();
      return kExitOk;
    }
    if (std::strcmp(arg, "--no-raw") == 0) {
      options.no_raw = 1;
    } else if (arg[0] == '-') {
      return UsageError("unknown option");
    } else if (typed != nullptr) {
      return UsageError("one address only");
    } else {
      typed = arg;
    }
  }
  if (typed == nullptr) return UsageError("no address given");
  TypedAddress address;
  if (!ReadTypedAddress(typed, &address)) return UsageError(NotDottedAddress("address", typed));

  NetrovaProbeReport report{};
  NetrovaError error{};
  if (netrova_probe_report(address.text.c_str(), &options, &report, &error) != NETROVA_OK) {
    std::fprintf(stderr, "netrova probe: cannot probe: the sockets could not be started\n");
    return kExitCannotCheck;
  }
  if (report.reach != NETROVA_PROBE_ANSWERED && report.reach != NETROVA_PROBE_SILENT) {
    std::fprintf(stderr, "netrova probe: %s\n", report.reason);
    return kExitCannotCheck;
  }
  const bool answered = report.reach == NETROVA_PROBE_ANSWERED;
  std::puts(answered ? "answered" : "silent");
  std::fflush(stdout);
  return answered ? kExitOk : kExitNotFound;
}

} // namespace netrova
