#include "tools/netrova/configure_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/datagram.h"
#include "link/ping.h"
#include "tools/netrova/address_rules.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/terminal.h"
#include "tools/netrova/tracker_session.h"

namespace netrova {

namespace {

constexpr double kFindSeconds = 3.0;

const char kSetIpUsage[] =
    "usage: netrova set-ip [--dry-run] [--json] [--timeout S] SERIAL ADDRESS MASK GATEWAY\n"
    "  Gives the tracker SERIAL a static address. ADDRESS must not end in .1 or .255 and\n"
    "  must not answer a probe; MASK must be contiguous; GATEWAY must lie in the new\n"
    "  subnet, or be 0.0.0.0 for none. Afterwards the tracker is looked for at ADDRESS\n"
    "  for S seconds (default 20): `confirmed` (exit 0) or `unconfirmed` (exit 1).\n"
    "  --dry-run prints the datagram that would be sent, and sends nothing.\n";

const char kSetDhcpUsage[] =
    "usage: netrova set-dhcp [--dry-run] [--json] [--timeout S] SERIAL\n"
    "  Switches the tracker SERIAL to DHCP, then looks for it at a new address for S\n"
    "  seconds (default 20): `confirmed` (exit 0) or `unconfirmed` (exit 1).\n"
    "  --dry-run prints the datagram that would be sent, and sends nothing.\n";

struct Common {
  bool dryRun = false;
  bool json = false;
  double timeout = 20;
  std::vector<const char*> positional;
};

// Parses the options both commands share; false after printing a usage error.
bool ParseCommon(const char* command, const char* usage, int argc, char** argv, Common* out, bool* help) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      *help = true;
      return true;
    } else if (std::strcmp(argv[i], "--dry-run") == 0) {
      out->dryRun = true;
    } else if (std::strcmp(argv[i], "--json") == 0) {
      out->json = true;
    } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      char* end = nullptr;
      out->timeout = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(out->timeout > 0) || out->timeout > 600) {
        std::fprintf(stderr, "netrova %s: --timeout wants seconds from 0 to 600, not \"%s\"\n%s", command,
                     argv[i], usage);
        return false;
      }
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "netrova %s: unknown option \"%s\"\n%s", command, argv[i], usage);
      return false;
    } else {
      out->positional.push_back(argv[i]);
    }
  }
  return true;
}

bool ParseSerial(const char* text, uint32_t* serial) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (*end != '\0' || errno != 0 || value > 0xFFFFFFFFull) return false;
  *serial = uint32_t(value);
  return true;
}

void PrintHex(const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) std::printf("%s%02X", i ? " " : "", data[i]);
  std::printf("\n");
}

void PrintOutcome(bool json, uint32_t serial, const std::string& address, bool confirmed) {
  const char* result = confirmed ? "confirmed" : "unconfirmed";
  if (json)
    std::printf("{\"serial\": %lu, \"address\": \"%s\", \"result\": \"%s\"}\n", (unsigned long)serial,
                address.c_str(), result);
  else
    std::printf("%s %lu at %s\n", result, (unsigned long)serial, address.empty() ? "-" : address.c_str());
}

int Fail(const char* command, int code, const std::string& why) {
  std::fprintf(stderr, "netrova %s: %s\n", command, why.c_str());
  return code;
}

void Progress(const char* text) {
  if (StandardErrorIsTerminal()) std::fprintf(stderr, "%s\n", text);
}

// Opens the engine and finds the tracker; its current address on success.
int FindTracker(const char* command, TrackerSession& session, uint32_t serial, std::string* address) {
  std::string error;
  if (!session.Open(&error)) return Fail(command, kExitNetworkError, error);
  Progress("looking for the tracker...");
  if (!session.AwaitAnswer(serial, "", "", kFindSeconds, address))
    return Fail(command, kExitNotFound, "tracker " + std::to_string(serial) + " does not answer");
  return kExitOk;
}

} // namespace

int RunSetIpCommand(int argc, char** argv) {
  Common options;
  bool help = false;
  if (!ParseCommon("set-ip", kSetIpUsage, argc, argv, &options, &help)) return kExitUsage;
  if (help) {
    std::fputs(kSetIpUsage, stdout);
    return kExitOk;
  }
  uint32_t serial = 0, address = 0, mask = 0, gateway = 0;
  if (options.positional.size() != 4)
    return Fail("set-ip", kExitUsage, std::string("wants four arguments\n") + kSetIpUsage);
  if (!ParseSerial(options.positional[0], &serial))
    return Fail("set-ip", kExitUsage, std::string("\"") + options.positional[0] + "\" is no serial number");
  const char* names[] = {"address", "mask", "gateway"};
  uint32_t* values[] = {&address, &mask, &gateway};
  for (int i = 0; i < 3; ++i)
    if (!ParseDottedAddress(options.positional[1 + i], values[i]))
      return Fail(
          "set-ip", kExitUsage,
          std::string("the ") + names[i] + " \"" + options.positional[1 + i] + "\" is no dotted address");
  const std::string refusal = CheckStaticSetting(address, mask, gateway);
  if (!refusal.empty()) return Fail("set-ip", kExitUsage, refusal);

  uint8_t datagram[kCommandSize];
  BuildStaticCommand(datagram, sizeof datagram, serial, address, mask, gateway);
  if (options.dryRun) {
    PrintHex(datagram, sizeof datagram);
    return kExitOk;
  }

  char newText[kAddressTextSize];
  AddressNumberToText(address, newText);
  TrackerSession session;
  std::string oldAddress;
  if (int code = FindTracker("set-ip", session, serial, &oldAddress)) return code;
  if (oldAddress == newText)
    return Fail("set-ip", kExitNotFound, std::string("IP ") + newText + " Is Used By Other Device");
  Progress("probing the new address...");
  CPing probe;
  const bool taken = probe.Ping(newText);
  probe.Close();
  if (taken) return Fail("set-ip", kExitNotFound, std::string("IP ") + newText + " Is Used By Other Device");

  PrintLinkErrors(session.Engine().SelectTarget(oldAddress.c_str()));
  const LinkResult sent = session.Engine().SendStaticIp(serial, address, mask, gateway);
  PrintLinkErrors(sent);
  if (!sent) return Fail("set-ip", kExitNetworkError, "the command could not be sent");
  Progress("waiting for the tracker at its new address...");
  std::string seen;
  const bool confirmed = session.AwaitAnswer(serial, newText, "", options.timeout, &seen);
  PrintOutcome(options.json, serial, newText, confirmed);
  return confirmed ? kExitOk : kExitNotFound;
}

int RunSetDhcpCommand(int argc, char** argv) {
  Common options;
  bool help = false;
  if (!ParseCommon("set-dhcp", kSetDhcpUsage, argc, argv, &options, &help)) return kExitUsage;
  if (help) {
    std::fputs(kSetDhcpUsage, stdout);
    return kExitOk;
  }
  uint32_t serial = 0;
  if (options.positional.size() != 1)
    return Fail("set-dhcp", kExitUsage, std::string("wants one argument\n") + kSetDhcpUsage);
  if (!ParseSerial(options.positional[0], &serial))
    return Fail("set-dhcp", kExitUsage, std::string("\"") + options.positional[0] + "\" is no serial number");

  uint8_t datagram[kCommandSize];
  BuildDhcpCommand(datagram, sizeof datagram, serial);
  if (options.dryRun) {
    PrintHex(datagram, sizeof datagram);
    return kExitOk;
  }

  TrackerSession session;
  std::string oldAddress;
  if (int code = FindTracker("set-dhcp", session, serial, &oldAddress)) return code;
  PrintLinkErrors(session.Engine().SelectTarget(oldAddress.c_str()));
  const LinkResult sent = session.Engine().SendDhcp(serial);
  PrintLinkErrors(sent);
  if (!sent) return Fail("set-dhcp", kExitNetworkError, "the command could not be sent");
  Progress("waiting for the tracker at its new address...");
  std::string seen;
  const bool confirmed = session.AwaitAnswer(serial, "", oldAddress, options.timeout, &seen);
  PrintOutcome(options.json, serial, seen, confirmed);
  return confirmed ? kExitOk : kExitNotFound;
}

} // namespace netrova
