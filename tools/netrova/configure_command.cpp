#include "tools/netrova/configure_command.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ipv4/ipv4.h"
#include "netrova_config.h"
#include "tools/netrova/command_line.h"
#include "tools/netrova/discovery_run.h"
#include "tools/netrova/echo_text.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/help_text.h"
#include "tools/netrova/hex_text.h"
#include "tools/netrova/outcome.h"
#include "tools/netrova/set_dry_run.h"
#include "tools/netrova/stop_request.h"
#include "tools/netrova/terminal.h"
#include "tools/netrova/typed_input.h"
#include "tools/netrova/verbose_datagrams.h"

namespace netrova {

namespace {

constexpr double kDefaultTimeout = 20;
constexpr double kLeastTimeout = 1; // one discovery round
constexpr double kLongestTimeout = 600;

// The tracker kept its address after the DHCP command: nothing in its
// answers tells a renewed lease from a fallback after no server answered.
const char kSameAddressReason[] =
    "it answers at its old address: the same lease, or no DHCP server answered it";

struct Options {
  bool dryRun = false;
  bool json = false;
  bool noCheck = false;
  bool offLink = false; // send a setting that leaves the tracker out of this host's reach
  bool verbose = false;
  double timeout = kDefaultTimeout;
  double probeSeconds = 0;  // 0: the library's 5 s
  const char* at = nullptr; // as typed
  TypedAddress atAddress;   // read from `at` by ReadAtArgument
  std::vector<const char*> positional;
};

enum class Parsed { Run, Help, Wrong };

// Options of both commands (--no-check only with `staticForm`). Usage
// errors go to standard error.
Parsed ParseOptions(const char* command, bool staticForm, int argc, char** argv, Options* out) {
  std::vector<OptionSpec> specs = {{"--dry-run", 0, nullptr},
                                   {"--json", 'j', nullptr},
                                   {"--timeout", 0, "S"},
                                   {"--at", 0, "ADDRESS"},
                                   kVerboseOption};
  if (staticForm) specs.push_back({"--no-check", 0, nullptr});
  if (staticForm) specs.push_back({"--probe-seconds", 0, "S"});
  if (staticForm) specs.push_back({"--off-link", 0, nullptr});
  CommandLine line;
  const bool read = line.Read(specs, argc, argv);
  if (line.Help()) return Parsed::Help;
  if (!read) {
    UsageError(command, line.Error());
    return Parsed::Wrong;
  }
  out->dryRun = line.Has("--dry-run");
  out->json = line.Has("--json");
  out->verbose = line.Has(kVerboseOption.name);
  out->noCheck = line.Has("--no-check");
  out->offLink = line.Has("--off-link");
  out->at = line.Value("--at");
  if (const char* text = line.Value("--timeout")) {
    if (!ParseSeconds(text, &out->timeout) || !(out->timeout >= kLeastTimeout) ||
        out->timeout > kLongestTimeout) {
      UsageError(command,
                 std::string("--timeout wants seconds from 1 to 600, not \"") + EchoText(text) + "\"");
      return Parsed::Wrong;
    }
  }
  if (const char* text = line.Value("--probe-seconds")) {
    if (!ReadProbeSeconds(text, &out->probeSeconds)) {
      UsageError(command, ProbeSecondsRefusal(text));
      return Parsed::Wrong;
    }
  }
  out->positional = line.Positional();
  return Parsed::Run;
}

void PrintHelp(const char* command) {
  std::fputs(CommandHelpText(*FindCommandHelp(command)).c_str(), stdout);
}

// What the library says of its progress, on standard error: the stages
// while it is a terminal; that only the ping checks an address off-link,
// always.
struct ProgressWords {
  bool dhcp = false;
  std::string address; // the new static address
};

void OnProgress(NetrovaStage stage, void* user) {
  const auto* words = static_cast<const ProgressWords*>(user);
  const char* text = nullptr;
  switch (stage) {
    case NETROVA_STAGE_LOOKING: text = "looking for the tracker..."; break;
    case NETROVA_STAGE_PROBING: text = "probing the new address..."; break;
    case NETROVA_STAGE_SENT: text = "the command went out"; break;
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
    case NETROVA_INTERRUPTED: return Result::Interrupted;
    default: return Result::Refused;
  }
}

// What an interrupted call had done: whether the command went out, and
// what was seen of the tracker.
std::string InterruptedReason(const NetrovaOutcome& done, bool dhcp) {
  std::string reason;
  if (done.sends == 0) {
    reason = "stopped before anything was sent";
  } else {
    reason = "stopped after the command was sent";
    reason += dhcp ? "; the tracker was not yet seen at a new address"
                   : std::string("; the tracker was not yet seen at ") + done.address;
  }
  if (done.from[0] != '\0') reason += std::string(" (it answered at ") + done.from + " before)";
  return reason;
}

// The library's outcome as the command line says it. An engine failure is
// said first, on standard error, in the system's own words.
Outcome OutcomeOf(const NetrovaOutcome& done, bool dhcp) {
  if (done.error.code == NETROVA_E_SYSTEM) PrintEngineFailure(done.error);
  Outcome outcome;
  outcome.result = ResultOf(done.result);
  outcome.serial = done.serial;
  outcome.address = done.address;
  outcome.reason = done.reason;
  if (outcome.result == Result::SameAddress && outcome.reason.empty()) outcome.reason = kSameAddressReason;
  if (outcome.result == Result::Interrupted) {
    outcome.reason = InterruptedReason(done, dhcp);
    outcome.sent = done.sends > 0;
    outcome.from = done.from;
    if (dhcp && done.sends > 0) outcome.address.clear(); // where it is now is not known
  }
  outcome.sends = done.sends;
  for (int i = 0; i < done.address_count; ++i) outcome.addresses.push_back(done.addresses[i]);
  return outcome;
}

NetrovaSetOptions SetOptions(const Options& options, ProgressWords* words) {
  NetrovaSetOptions set = NETROVA_SET_OPTIONS_INIT;
  set.timeout = options.timeout;
  set.probe_seconds = options.probeSeconds;
  set.at = options.at != nullptr ? options.atAddress.text.c_str() : nullptr;
  set.no_check = options.noCheck;
  set.off_link = options.offLink;
  set.progress = OnProgress;
  set.progress_user = words;
  return set;
}

// What the library did, said.
int Say(const NetrovaOutcome& done, bool json, bool dhcp) { return Report(OutcomeOf(done, dhcp), json); }

// A dry run: the checks of the real command, then the datagram it would
// send (`judged`, the library's dry run of the call) in hex, or one JSON
// object that holds it.
int DryRun(const SetDryRun& request, const NetrovaOutcome& judged, bool json) {
  StopRequest stop; // before any thread starts
  Outcome refusal;
  if (!CheckSetDryRun(request, &stop, &refusal)) return Report(refusal, json);
  const std::string hex = HexText(judged.datagram, judged.datagram_size);
  if (json) {
    std::string line = "{\"result\": \"dry-run\", \"serial\": " + std::to_string(request.serial);
    if (!request.dhcp) line += ", \"address\": " + JsonString(request.address);
    line += ", \"datagram\": \"" + hex + "\"}";
    std::printf("%s\n", line.c_str());
  } else {
    std::printf("%s\n", hex.c_str());
  }
  return kExitOk;
}

// What a dry run takes of the options; the setting is the caller's.
SetDryRun DryRunOf(const Options& options) {
  SetDryRun dry;
  if (options.at != nullptr) dry.at = options.atAddress.text;
  dry.noCheck = options.noCheck;
  dry.offLink = options.offLink;
  dry.probeSeconds = options.probeSeconds;
  return dry;
}

// SERIAL as typed; false with the refusal in `outcome`.
bool ReadSerialArgument(const char* text, uint32_t* serial, Outcome* outcome) {
  if (ParseSerial(text, serial)) {
    outcome->serial = *serial;
    return true;
  }
  outcome->result = Result::Refused;
  outcome->reason = SerialRefusal(text);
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

// SERIAL ADDRESS MASK GATEWAY, or SERIAL ADDRESS/PREFIX GATEWAY, read strictly.
struct StaticRequest {
  uint32_t serial = 0;
  TypedAddress address, mask, gateway;
};

// "/24" after an address: the mask of that many leading ones (0 to 32,
// decimal, one or two digits).
bool ReadPrefix(const std::string& text, TypedAddress* mask) {
  if (text.empty() || text.size() > 2) return false;
  unsigned bits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    bits = bits * 10 + unsigned(c - '0');
  }
  if (bits > 32) return false;
  mask->number = MaskOfPrefix(bits);
  mask->text = DottedText(mask->number);
  return true;
}

// False with the refusal in `outcome`.
bool ReadStaticRequest(const Options& options, StaticRequest* request, Outcome* outcome) {
  if (!ReadSerialArgument(options.positional[0], &request->serial, outcome)) return false;
  const auto refuse = [&](const std::string& reason) {
    outcome->result = Result::Refused;
    outcome->reason = reason;
    return false;
  };
  const char* gatewayText = nullptr;
  if (options.positional.size() == 4 && std::strchr(options.positional[1], '/') != nullptr)
    return refuse("too many arguments: ADDRESS/PREFIX is followed by GATEWAY alone, not also \"" +
                  EchoText(options.positional[3]) + "\"");
  if (options.positional.size() == 3) {
    const std::string typed = options.positional[1];
    const size_t slash = typed.find('/');
    if (slash == std::string::npos)
      return refuse("the address \"" + EchoText(typed) +
                    "\" has no /PREFIX: give ADDRESS/PREFIX GATEWAY or "
                    "ADDRESS MASK GATEWAY");
    const std::string addressText = typed.substr(0, slash);
    if (!ReadTypedAddress(addressText.c_str(), &request->address))
      return refuse(NotDottedAddress("address", addressText.c_str()));
    if (!ReadPrefix(typed.substr(slash + 1), &request->mask))
      return refuse("the prefix \"" + EchoText(typed.substr(slash + 1)) + "\" is not a length from 0 to 32");
    gatewayText = options.positional[2];
  } else {
    if (!ReadTypedAddress(options.positional[1], &request->address))
      return refuse(NotDottedAddress("address", options.positional[1]));
    if (!ReadTypedAddress(options.positional[2], &request->mask))
      return refuse(NotDottedAddress("mask", options.positional[2]));
    gatewayText = options.positional[3];
  }
  if (!ReadTypedAddress(gatewayText, &request->gateway))
    return refuse(NotDottedAddress("gateway", gatewayText));
  return true;
}

// Runs a started set call to its end, a stop cancelling it, into `done`.
template <class Start>
void SetUntilStopped(StopRequest* stop, NetrovaOutcome* done, Start start) {
  NetrovaSet* set = nullptr;
  NetrovaError error{};
  if (start(&set, &error) != NETROVA_OK) { // no thread, say: nothing was sent
    *done = NETROVA_OUTCOME_INIT;
    done->result = NETROVA_NETWORK_ERROR;
    done->error = error;
    return;
  }
  stop->OnStop([set] { netrova_set_cancel(set); });
  netrova_set_wait(set, -1, done);
  stop->OnStop({});
  netrova_set_free(set);
}

} // namespace

int RunSetIpCommand(int argc, char** argv) {
  Options options;
  switch (ParseOptions("set-ip", true, argc, argv, &options)) {
    case Parsed::Help: PrintHelp("set-ip"); return kExitOk;
    case Parsed::Wrong: return kExitUsage;
    case Parsed::Run: break;
  }
  if (options.positional.size() > 4)
    return UsageError("set-ip",
                      "too many arguments: wants SERIAL ADDRESS MASK GATEWAY or SERIAL ADDRESS/PREFIX "
                      "GATEWAY, not also \"" +
                          EchoText(options.positional[4]) + "\"");
  if (options.positional.size() != 4 && options.positional.size() != 3)
    return UsageError("set-ip", "wants SERIAL ADDRESS MASK GATEWAY or SERIAL ADDRESS/PREFIX GATEWAY");
  StaticRequest request;
  Outcome refusal;
  if (!ReadStaticRequest(options, &request, &refusal)) return Report(refusal, options.json);
  // The setting's rules before --at, as the library judges the setting
  // first: it refuses with the same words whatever --at says.
  NetrovaOutcome done = NETROVA_OUTCOME_INIT;
  if (!ReadAtArgument(&options, &refusal)) {
    NetrovaSetOptions judged = NETROVA_SET_OPTIONS_INIT;
    judged.dry_run = 1;
    netrova_set_static(request.serial, request.address.text.c_str(), request.mask.text.c_str(),
                       request.gateway.text.c_str(), &judged, &done);
    if (done.result == NETROVA_REFUSED) return Say(done, options.json, false);
    return Report(refusal, options.json);
  }
  if (options.dryRun) {
    // The setting's rules first, with no round of the network.
    NetrovaSetOptions judged = NETROVA_SET_OPTIONS_INIT;
    judged.dry_run = 1;
    netrova_set_static(request.serial, request.address.text.c_str(), request.mask.text.c_str(),
                       request.gateway.text.c_str(), &judged, &done);
    if (done.result != NETROVA_DRY_RUN) return Say(done, options.json, false);
    const VerboseDatagrams verbose(options.verbose);
    SetDryRun dry = DryRunOf(options);
    dry.serial = request.serial;
    dry.address = request.address.text;
    dry.mask = request.mask.text;
    dry.gateway = request.gateway.text;
    return DryRun(dry, done, options.json);
  }
  StopRequest stop; // before any thread starts
  const VerboseDatagrams verbose(options.verbose);
  ProgressWords words{false, request.address.text};
  const NetrovaSetOptions set = SetOptions(options, &words);
  SetUntilStopped(&stop, &done, [&](NetrovaSet** started, NetrovaError* error) {
    return netrova_set_static_start(request.serial, request.address.text.c_str(), request.mask.text.c_str(),
                                    request.gateway.text.c_str(), &set, nullptr, nullptr, started, error);
  });
  return Say(done, options.json, false);
}

int RunSetDhcpCommand(int argc, char** argv) {
  Options options;
  switch (ParseOptions("set-dhcp", false, argc, argv, &options)) {
    case Parsed::Help: PrintHelp("set-dhcp"); return kExitOk;
    case Parsed::Wrong: return kExitUsage;
    case Parsed::Run: break;
  }
  if (options.positional.size() != 1) return UsageError("set-dhcp", "wants one argument, SERIAL");
  uint32_t serial = 0;
  Outcome refusal;
  if (!ReadSerialArgument(options.positional[0], &serial, &refusal) || !ReadAtArgument(&options, &refusal))
    return Report(refusal, options.json);
  if (options.dryRun) {
    NetrovaSetOptions judged = NETROVA_SET_OPTIONS_INIT;
    judged.dry_run = 1;
    NetrovaOutcome done = NETROVA_OUTCOME_INIT;
    netrova_set_dhcp(serial, &judged, &done);
    if (done.result != NETROVA_DRY_RUN) return Say(done, options.json, true);
    const VerboseDatagrams verbose(options.verbose);
    SetDryRun dry = DryRunOf(options);
    dry.serial = serial;
    dry.dhcp = true;
    return DryRun(dry, done, options.json);
  }
  StopRequest stop; // before any thread starts
  const VerboseDatagrams verbose(options.verbose);
  ProgressWords words{true, {}};
  const NetrovaSetOptions set = SetOptions(options, &words);
  NetrovaOutcome done = NETROVA_OUTCOME_INIT;
  SetUntilStopped(&stop, &done, [&](NetrovaSet** started, NetrovaError* error) {
    return netrova_set_dhcp_start(serial, &set, nullptr, nullptr, started, error);
  });
  return Say(done, options.json, true);
}

} // namespace netrova
