#include "tools/netrova/configure_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/datagram.h"
#include "link/target_selection.h"
#include "platform/interfaces.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/outcome.h"
#include "tools/netrova/reachability.h"
#include "tools/netrova/setting_check.h"
#include "tools/netrova/terminal.h"
#include "tools/netrova/tracker_session.h"
#include "tools/netrova/typed_input.h"

namespace netrova {

namespace {

using Sighting = TrackerSession::Sighting;

constexpr double kRoundSeconds = 1.0;  // one discovery round; a LAN answers within milliseconds
constexpr int kFindRounds = 3;         // before a command, the tracker has 3 s to answer
constexpr double kActSeconds = 2.0;    // answers within 2 s of a command say nothing of it
constexpr double kSettleSeconds = 5.0; // answers at the old address from 5 s on: it kept it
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

void Progress(const char* text) {
  if (StandardErrorIsTerminal()) std::fprintf(stderr, "%s\n", text);
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out;
}

bool Holds(const std::vector<std::string>& items, const std::string& item) {
  for (const std::string& each : items)
    if (each == item) return true;
  return false;
}

// The addresses `serial` answered from, in address order.
std::vector<std::string> AddressesOf(const std::vector<Sighting>& heard, uint32_t serial) {
  std::vector<std::string> addresses;
  for (const Sighting& seen : heard)
    if (seen.serial == serial && !Holds(addresses, seen.address)) addresses.push_back(seen.address);
  std::sort(addresses.begin(), addresses.end(), [](const std::string& a, const std::string& b) {
    return AddressNumberFromText(a.c_str()) < AddressNumberFromText(b.c_str());
  });
  return addresses;
}

// Before a command: rounds of discovery until `serial` answers, at most
// kFindRounds. Everything heard is kept: every address of the serial, and
// the addresses that other trackers hold.
std::vector<Sighting> Survey(TrackerSession& session, uint32_t serial) {
  std::vector<Sighting> heard;
  for (int round = 0; round < kFindRounds; ++round) {
    for (Sighting& seen : session.Round(kRoundSeconds)) heard.push_back(std::move(seen));
    if (!AddressesOf(heard, serial).empty()) break;
  }
  return heard;
}

// Every address of this host, as the engine's target selection weighs them.
std::vector<uint32_t> OwnAddresses(CSockServer& engine) {
  std::vector<uint32_t> own;
  char host[CSockServer::kTextSize] = {};
  engine.GetHostIp(host);
  if (host[0] != '\0') own.push_back(AddressNumberFromText(host));
  for (const platform::InterfaceAddress& each : platform::BroadcastInterfaces()) own.push_back(each.address);
  return own;
}

// Which of the serial's addresses the command goes to. False with the
// outcome filled in when there is none, or no single one.
bool PickTracker(const Options& options, uint32_t serial, const std::vector<std::string>& addresses,
                 CSockServer& engine, std::string* picked, Outcome* outcome) {
  const std::string name = "tracker " + std::to_string(serial);
  const TypedAddress& at = options.atAddress;
  outcome->serial = serial;
  if (addresses.size() > 1) outcome->addresses = addresses;
  if (addresses.empty()) {
    outcome->result = Result::NotFound;
    outcome->reason = name + " does not answer";
    return false;
  }
  if (options.at == nullptr) {
    if (addresses.size() == 1) {
      *picked = addresses[0];
      return true;
    }
    outcome->result = Result::Refused;
    outcome->reason =
        name + " answers from more than one address (" + Join(addresses) + "): pick one with --at ADDRESS";
    return false;
  }
  if (!Holds(addresses, at.text)) {
    outcome->result = Result::NotFound;
    outcome->address = at.text;
    outcome->reason = name + " does not answer at " + at.text + " (it answers at " + Join(addresses) + ")";
    return false;
  }
  // A broadcast command reaches every tracker of that serial, not the one picked.
  const std::vector<uint32_t> own = OwnAddresses(engine);
  if (addresses.size() > 1 &&
      ChooseTarget(own.data(), own.size(), at.text.c_str()).kind != TargetKind::Unicast) {
    outcome->result = Result::Refused;
    outcome->address = at.text;
    outcome->reason = "a command to " + at.text + " goes out by broadcast, and every " + name +
                      " takes it: no network of this host holds " + at.text;
    return false;
  }
  *picked = at.text;
  return true;
}

// After a command: the tracker is given kActSeconds, then looked for in
// rounds of discovery until `decide` says it has seen enough, or `timeout`
// seconds have passed. `decide` gets the addresses the serial answered from
// in a round and the seconds from the command to the start of that round.
template <typename Decide>
bool Watch(TrackerSession& session, uint32_t serial, double timeout, Decide decide) {
  session.Ignore(kActSeconds);
  const double end = kActSeconds + timeout;
  for (double start = kActSeconds; start < end;) {
    const double round = end - start < kRoundSeconds ? end - start : kRoundSeconds;
    if (decide(AddressesOf(session.Round(round), serial), start)) return true;
    start += round;
  }
  return false;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// What both commands do before they send: open the engine and find the
// tracker. False with the outcome filled in when the command must not go.
bool Prepare(const Options& options, uint32_t serial, TrackerSession& session, std::vector<Sighting>* heard,
             std::vector<std::string>* addresses, std::string* picked, Outcome* outcome) {
  std::string error;
  if (!session.Open(&error)) {
    outcome->result = Result::NetworkError;
    outcome->serial = serial;
    outcome->reason = error;
    return false;
  }
  Progress("looking for the tracker...");
  *heard = Survey(session, serial);
  *addresses = AddressesOf(*heard, serial);
  return PickTracker(options, serial, *addresses, session.Engine(), picked, outcome);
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

// SERIAL ADDRESS MASK GATEWAY, read and judged by the command line's rules.
struct StaticRequest {
  uint32_t serial = 0;
  TypedAddress address, mask, gateway;
  StaticSetting Setting() const { return {address.number, mask.number, gateway.number}; }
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
  outcome->address = request->address.text;
  outcome->reason = RefuseStaticSetting(request->Setting());
  outcome->result = Result::Refused;
  return outcome->reason.empty();
}

// The conflict check of the new address: the probe, and ARP where it
// reaches (the probe's wait is its wait too). False with the outcome filled
// in when the address is taken or the check cannot run.
bool CheckAddressIsFree(const TypedAddress& address, Outcome* outcome) {
  const std::string used = "IP " + address.text + " Is Used By Other Device";
  Progress("probing the new address...");
  ArpCheck arp(address.number);
  const ProbeReport probe = ProbeAddress(address.text);
  if (probe.reach == Reach::CannotProbe) {
    outcome->result = Result::Unchecked;
    outcome->reason = probe.why + "; --no-check sends without the check";
    return false;
  }
  if (probe.reach == Reach::Answered) {
    outcome->result = Result::InUse;
    outcome->reason = used + " (it answered a ping)";
    return false;
  }
  const ArpReport found = arp.Finish();
  switch (found.finding) {
    case ArpFinding::Silent: return true;
    case ArpFinding::OffLink:
      std::fprintf(
          stderr,
          "netrova set-ip: only the ping could check %s: ARP reaches only the networks of this host\n",
          address.text.c_str());
      return true;
    case ArpFinding::CannotCheck:
      outcome->result = Result::Unchecked;
      outcome->reason = "cannot check by ARP: " + found.why + "; --no-check sends without the check";
      return false;
    case ArpFinding::Answered:
      outcome->result = Result::InUse;
      outcome->reason = used + " (it answered ARP, hardware address " + found.hardware + ")";
      return false;
    case ArpFinding::Remembered:
      outcome->result = Result::InUse;
      outcome->reason =
          used + " (this host's neighbour table holds hardware address " + found.hardware + " for it)";
      return false;
  }
  return true;
}

Outcome SetIp(const Options& options, const StaticRequest& request) {
  Outcome outcome;
  const uint32_t serial = request.serial;
  const TypedAddress& address = request.address;
  const StaticSetting setting = request.Setting();
  outcome.serial = serial;
  outcome.address = address.text;

  TrackerSession session;
  std::vector<Sighting> heard;
  std::vector<std::string> addresses;
  std::string picked;
  if (!Prepare(options, serial, session, &heard, &addresses, &picked, &outcome)) return outcome;
  outcome.address = address.text;
  outcome.addresses.clear();

  if (picked == address.text) {
    outcome.result = Result::Refused;
    outcome.reason = "tracker " + std::to_string(serial) + " already has the address " + address.text;
    return outcome;
  }
  // A tracker that drops echo requests still answers a discovery.
  for (const Sighting& seen : heard) {
    if (seen.address != address.text) continue;
    outcome.result = Result::InUse;
    outcome.reason = "IP " + address.text + " Is Used By Other Device (tracker " +
                     std::to_string(seen.serial) + " answers there)";
    return outcome;
  }
  if (!options.noCheck && !CheckAddressIsFree(address, &outcome)) return outcome;

  PrintLinkErrors(session.Engine().SelectTarget(picked.c_str()));
  const LinkResult sent =
      session.Engine().SendStaticIp(serial, setting.address, setting.mask, setting.gateway);
  PrintLinkErrors(sent);
  if (!sent) {
    outcome.result = Result::NetworkError;
    outcome.reason = "the command could not be sent";
    return outcome;
  }
  Progress("waiting for the tracker at its new address...");
  bool stayed = false;
  const bool moved =
      Watch(session, serial, options.timeout, [&](const std::vector<std::string>& seen, double) {
        stayed = stayed || Holds(seen, picked);
        return Holds(seen, address.text);
      });
  if (moved) {
    outcome.result = Result::Confirmed;
    outcome.reason.clear();
    return outcome;
  }
  outcome.result = Result::Unconfirmed;
  outcome.reason = "tracker " + std::to_string(serial) + " did not answer at " + address.text + " within " +
                   Seconds(options.timeout) + (stayed ? " (it still answers at " + picked + ")" : "");
  return outcome;
}

Outcome SetDhcp(const Options& options, uint32_t serial) {
  Outcome outcome;
  outcome.serial = serial;

  TrackerSession session;
  std::vector<Sighting> heard;
  std::vector<std::string> addresses;
  std::string picked;
  if (!Prepare(options, serial, session, &heard, &addresses, &picked, &outcome)) return outcome;
  outcome.addresses.clear();

  PrintLinkErrors(session.Engine().SelectTarget(picked.c_str()));
  const LinkResult sent = session.Engine().SendDhcp(serial);
  PrintLinkErrors(sent);
  if (!sent) {
    outcome.result = Result::NetworkError;
    outcome.reason = "the command could not be sent";
    return outcome;
  }
  Progress("waiting for the tracker...");
  // A new address is one the serial did not answer from before the command;
  // the other trackers of the serial keep theirs.
  outcome.result = Result::Unconfirmed;
  bool stayed = false;
  Watch(session, serial, options.timeout, [&](const std::vector<std::string>& seen, double since) {
    for (const std::string& where : seen) {
      if (Holds(addresses, where)) continue;
      outcome.result = Result::Confirmed;
      outcome.address = where;
      return true;
    }
    stayed = stayed || Holds(seen, picked);
    if (!Holds(seen, picked) || since < kSettleSeconds) return false;
    outcome.result = Result::SameAddress;
    outcome.address = picked;
    return true;
  });
  if (outcome.result == Result::Unconfirmed)
    outcome.reason = "tracker " + std::to_string(serial) + " was not seen at a new address within " +
                     Seconds(options.timeout) + (stayed ? " (it still answers at " + picked + ")" : "");
  return outcome;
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
  if (!ReadStaticRequest(options, &request, &refusal) || !ReadAtArgument(&options, &refusal))
    return Report(refusal, options.json);
  if (options.dryRun) {
    uint8_t datagram[kCommandSize];
    const StaticSetting setting = request.Setting();
    BuildStaticCommand(datagram, sizeof datagram, request.serial, setting.address, setting.mask,
                       setting.gateway);
    PrintHex(datagram, sizeof datagram);
    return kExitOk;
  }
  return Report(SetIp(options, request), options.json);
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
  if (options.dryRun) {
    uint8_t datagram[kCommandSize];
    BuildDhcpCommand(datagram, sizeof datagram, serial);
    PrintHex(datagram, sizeof datagram);
    return kExitOk;
  }
  return Report(SetDhcp(options, serial), options.json);
}

} // namespace netrova
