#include "tools/netrova/configure_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netrova_config.h"
#include "tools/netrova/discovery_run.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/outcome.h"
#include "tools/netrova/terminal.h"
#include "tools/netrova/typed_input.h"

namespace netrova {

namespace {

constexpr double kDefaultTimeout = 20;
constexpr double kLeastTimeout = 1; // one discovery round
constexpr double kLongestTimeout = 600;

const char kSetIpUsage[] =
    "usage: netrova set-ip [--dry-run] [--json] [--timeout S] [--at ADDRESS] [--no-check]\n"
    "                      SERIAL ADDRESS MASK GATEWAY\n"
    "  Gives the tracker SERIAL (decimal, as discover prints it) a static address.\n"
    "  ADDRESS, MASK and GATEWAY are dotted decimal. ADDRESS must be a host of its\n"
    "  subnet (not its network or broadcast address, not in 0/8, 127/8 or 224 and up),\n"
    "  MASK contiguous, GATEWAY a host of the subnet other than ADDRESS, or 0.0.0.0\n"
    "  for none. ADDRESS must not answer a probe, nor ARP on a network of this host,\n"
    "  nor be held by another tracker.\n"
    "  The tracker is then given 2 s to act and looked for at ADDRESS for S seconds\n"
    "  (1 to 600, default 20).\n"
    "  --at ADDRESS  the tracker SERIAL that answers at ADDRESS, when the serial\n"
    "                answers from more than one address\n"
    "  --no-check    send without checking ADDRESS first (for a host that cannot probe)\n"
    "  --dry-run     print the datagram that would be sent, and send nothing\n"
    "  --json        print the result as a JSON object\n"
    "Results: confirmed (exit 0); unconfirmed, not-found, in-use (1); refused (2);\n"
    "network-error (3); unchecked: the probe cannot run, nothing sent (4).\n";

const char kSetDhcpUsage[] =
    "usage: netrova set-dhcp [--dry-run] [--json] [--timeout S] [--at ADDRESS] SERIAL\n"
    "  Switches the tracker SERIAL (decimal, as discover prints it) to DHCP, gives it\n"
    "  2 s to act, then looks for it for S seconds (1 to 600, default 20).\n"
    "  --at ADDRESS  the tracker SERIAL that answers at ADDRESS, when the serial\n"
    "                answers from more than one address\n"
    "  --dry-run     print the datagram that would be sent, and send nothing\n"
    "  --json        print the result as a JSON object\n"
    "Results: confirmed at a new address or same-address (exit 0); unconfirmed,\n"
    "not-found (1); refused (2); network-error (3).\n";

struct Options {
  bool dryRun = false;
  bool json = false;
  bool noCheck = false;
  double timeout = kDefaultTimeout;
  const char* at = nullptr; // as typed
  TypedAddress atAddress;   // read from `at` by ReadAtArgument
  std::vector<const char*> positional;
};

enum class Parsed { Run, Help, Wrong };

// Options of both commands (--no-check only with `staticForm`). Usage
// errors go to standard error.
Parsed ParseOptions(const char* command, const char* usage, bool staticForm, int argc, char** argv,
                    Options* out) {
  auto wrong = [&](const std::string& what) {
    std::fprintf(stderr, "netrova %s: %s\n%s", command, what.c_str(), usage);
    return Parsed::Wrong;
  };
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    const bool takesValue = std::strcmp(arg, "--timeout") == 0 || std::strcmp(arg, "--at") == 0;
    if (takesValue && i + 1 == argc) return wrong(std::string(arg) + " needs a value");
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      return Parsed::Help;
    } else if (std::strcmp(arg, "--dry-run") == 0) {
      out->dryRun = true;
    } else if (std::strcmp(arg, "--json") == 0) {
      out->json = true;
    } else if (staticForm && std::strcmp(arg, "--no-check") == 0) {
      out->noCheck = true;
    } else if (std::strcmp(arg, "--at") == 0) {
      out->at = argv[++i];
    } else if (std::strcmp(arg, "--timeout") == 0) {
      const char* text = argv[++i];
      if (!ParseSeconds(text, &out->timeout) || !(out->timeout >= kLeastTimeout) ||
          out->timeout > kLongestTimeout)
        return wrong(std::string("--timeout wants seconds from 1 to 600, not \"") + text + "\"");
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return wrong(std::string("unknown option \"") + arg + "\"");
    } else {
      out->positional.push_back(arg);
    }
  }
  return Parsed::Run;
}

void PrintHex(const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) std::printf("%s%02X", i ? " " : "", data[i]);
  std::printf("\n");
}

// What the library says of its progress, on standard error: the stages
// while it is a terminal; that only the ping checks an address off-link,
// always.
struct ProgressWords {
  bool dhcp = false;
  std::string address; // the new static address
};

void OnProgress(int stage, void* user) {
  const auto* words = static_cast<const ProgressWords*>(user);
  const char* text = nullptr;
  switch (stage) {
    case NETROVA_STAGE_LOOKING: text = "looking for the tracker..."; break;
    case NETROVA_STAGE_PROBING: text = "probing the new address..."; break;
    case NETROVA_STAGE_WAITING:
      text = words->dhcp ? "waiting for the tracker..." : "waiting for the tracker at its new address...";
      break;
    case NETROVA_STAGE_OFF_LINK:
      std::fprintf(
          stderr,
          "netrova set-ip: only the ping could check %s: ARP reaches only the networks of this host\n",
          words->address.c_str());
      return;
    default: return;
  }
  if (StandardErrorIsTerminal()) std::fprintf(stderr, "%s\n", text);
}

Result ResultOf(int result) {
  switch (result) {
    case NETROVA_CONFIRMED: return Result::Confirmed;
    case NETROVA_SAME_ADDRESS: return Result::SameAddress;
    case NETROVA_UNCONFIRMED: return Result::Unconfirmed;
    case NETROVA_NOT_FOUND: return Result::NotFound;
    case NETROVA_IN_USE: return Result::InUse;
    case NETROVA_NETWORK_ERROR: return Result::NetworkError;
    case NETROVA_UNCHECKED: return Result::Unchecked;
    default: return Result::Refused;
  }
}

// The library's outcome as the command line says it. An engine failure is
// said first, on standard error, in the system's own words.
Outcome OutcomeOf(const NetrovaOutcome& done) {
  if (done.error.code == NETROVA_E_SYSTEM) PrintEngineFailure(done.error);
  Outcome outcome;
  outcome.result = ResultOf(done.result);
  outcome.serial = done.serial;
  outcome.address = done.address;
  outcome.reason = done.reason;
  outcome.sends = done.sends;
  for (int i = 0; i < done.address_count; ++i) outcome.addresses.push_back(done.addresses[i]);
  return outcome;
}

NetrovaSetOptions SetOptions(const Options& options, ProgressWords* words) {
  NetrovaSetOptions set{};
  set.timeout = options.timeout;
  set.at = options.at != nullptr ? options.atAddress.text.c_str() : nullptr;
  set.no_check = options.noCheck;
  set.dry_run = options.dryRun;
  set.progress = OnProgress;
  set.progress_user = words;
  return set;
}

// What the library did, said; the datagram in hex for a dry run.
int Say(const NetrovaOutcome& done, bool json) {
  if (done.result == NETROVA_DRY_RUN) {
    PrintHex(done.datagram, done.datagram_size);
    return kExitOk;
  }
  return Report(OutcomeOf(done), json);
}

// SERIAL as typed; false with the refusal in `outcome`.
bool ReadSerialArgument(const char* text, uint32_t* serial, Outcome* outcome) {
  if (ParseSerial(text, serial)) {
    outcome->serial = *serial;
    return true;
  }
  outcome->result = Result::Refused;
  outcome->reason = std::string("the serial \"") + text + "\" is not a decimal number";
  return false;
}

// --at ADDRESS, when given, into options->atAddress; false with the
// refusal in `outcome`.
bool ReadAtArgument(Options* options, Outcome* outcome) {
  if (options->at == nullptr || ReadTypedAddress(options->at, &options->atAddress)) return true;
  outcome->result = Result::Refused;
  outcome->reason = NotDottedAddress("address", options->at) + " (--at)";
  return false;
}

// SERIAL ADDRESS MASK GATEWAY, read strictly.
struct StaticRequest {
  uint32_t serial = 0;
  TypedAddress address, mask, gateway;
};

// False with the refusal in `outcome`.
bool ReadStaticRequest(const Options& options, StaticRequest* request, Outcome* outcome) {
  if (!ReadSerialArgument(options.positional[0], &request->serial, outcome)) return false;
  const char* names[] = {"address", "mask", "gateway"};
  TypedAddress* fields[] = {&request->address, &request->mask, &request->gateway};
  for (int i = 0; i < 3; ++i) {
    if (!ReadTypedAddress(options.positional[1 + i], fields[i])) {
      outcome->result = Result::Refused;
      outcome->reason = NotDottedAddress(names[i], options.positional[1 + i]);
      return false;
    }
  }
  return true;
}

} // namespace

int RunSetIpCommand(int argc, char** argv) {
  Options options;
  switch (ParseOptions("set-ip", kSetIpUsage, true, argc, argv, &options)) {
    case Parsed::Help: std::fputs(kSetIpUsage, stdout); return kExitOk;
    case Parsed::Wrong: return kExitUsage;
    case Parsed::Run: break;
  }
  if (options.positional.size() != 4) {
    std::fprintf(stderr, "netrova set-ip: wants four arguments\n%s", kSetIpUsage);
    return kExitUsage;
  }
  StaticRequest request;
  Outcome refusal;
  if (!ReadStaticRequest(options, &request, &refusal)) return Report(refusal, options.json);
  // The setting's rules before --at, as the library judges the setting
  // first: it refuses with the same words whatever --at says.
  NetrovaOutcome done;
  if (!ReadAtArgument(&options, &refusal)) {
    NetrovaSetOptions judged{};
    judged.dry_run = 1;
    netrova_set_static(request.serial, request.address.text.c_str(), request.mask.text.c_str(),
                       request.gateway.text.c_str(), &judged, &done);
    if (done.result == NETROVA_REFUSED) return Say(done, options.json);
    return Report(refusal, options.json);
  }
  ProgressWords words{false, request.address.text};
  const NetrovaSetOptions set = SetOptions(options, &words);
  netrova_set_static(request.serial, request.address.text.c_str(), request.mask.text.c_str(),
                     request.gateway.text.c_str(), &set, &done);
  return Say(done, options.json);
}

int RunSetDhcpCommand(int argc, char** argv) {
  Options options;
  switch (ParseOptions("set-dhcp", kSetDhcpUsage, false, argc, argv, &options)) {
    case Parsed::Help: std::fputs(kSetDhcpUsage, stdout); return kExitOk;
    case Parsed::Wrong: return kExitUsage;
    case Parsed::Run: break;
  }
  if (options.positional.size() != 1) {
    std::fprintf(stderr, "netrova set-dhcp: wants one argument\n%s", kSetDhcpUsage);
    return kExitUsage;
  }
  uint32_t serial = 0;
  Outcome refusal;
  if (!ReadSerialArgument(options.positional[0], &serial, &refusal) || !ReadAtArgument(&options, &refusal))
    return Report(refusal, options.json);
  ProgressWords words{true, {}};
  const NetrovaSetOptions set = SetOptions(options, &words);
  NetrovaOutcome done;
  netrova_set_dhcp(serial, &set, &done);
  return Say(done, options.json);
}

} // namespace netrova
