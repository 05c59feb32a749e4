#include "tools/netrova/probe_command.h"

#include <cstdio>
#include <cstring>

#include "link/datagram.h"
#include "link/ping.h"
#include "platform/sockets.h"

namespace netrova {

namespace {

const char kUsage[] = "usage: netrova probe [--no-raw] ADDRESS\n";

void PrintHelp() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "Sends one ICMP echo request to ADDRESS (dotted IPv4 text) and waits up to 5 seconds\n"
      "for an answer from exactly that address. Prints `answered` (exit 0) or `silent` (exit 1).\n"
      "  --no-raw  do not use a raw ICMP socket even where one could be opened; use the\n"
      "            system's unprivileged echo (ICMP datagram socket or echo service)\n",
      stdout);
}

int UsageError(const char* what) {
  std::fprintf(stderr, "netrova probe: %s\n%s", what, kUsage);
  return 2;
}

// Dotted text that names an address; inet_addr's "no address" answer
// (255.255.255.255) would otherwise send to the broadcast address.
bool IsAddressText(const char* text) {
  return std::strcmp(text, "255.255.255.255") == 0 || AddressNumberFromText(text) != kAddressNone;
}

} // namespace

int RunProbeCommand(int argc, char** argv) {
  PingRoutes routes;
  const char* address = nullptr;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      PrintHelp();
      return 0;
    }
    if (std::strcmp(arg, "--no-raw") == 0) {
      routes.rawSocket = false;
    } else if (arg[0] == '-') {
      return UsageError("unknown option");
    } else if (address != nullptr) {
      return UsageError("one address only");
    } else {
      address = arg;
    }
  }
  if (address == nullptr) return UsageError("no address given");
  if (!IsAddressText(address)) return UsageError("not a dotted IPv4 address");

  // The probe relies on the process having started the sockets.
  // A failure to start them is one more way of getting no answer.
  const bool started = platform::StartSockets(nullptr, nullptr);
  bool answered = false;
  if (started) {
    CPing probe(routes);
    answered = probe.Ping(address);
    probe.Close();
  }
  if (started) platform::StopSockets();
  std::puts(answered ? "answered" : "silent");
  std::fflush(stdout);
  return answered ? 0 : 1;
}

} // namespace netrova
