#include "config/words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "link/address_rules.h"
#include "link/datagram.h"
#include "link/link_messages.h"
#include "platform/neighbours.h"
#include "platform/sockets.h"

namespace netrova {

namespace {

// Built during static initialization, so the functions that quote the port are for use after that,
// not from another file's static initializer.
const std::string kPort = std::to_string(kTrackerPort);

// Null is an answer here, not a failure: the words for Bind contain the port number, which a
// literal cannot hold, so LinkErrorLine makes them itself.
const char* StepWords(LinkStep step) {
  switch (step) {
    case LinkStep::StartSockets: return "starting sockets";
    case LinkStep::SocketVersion: return "starting sockets";
    case LinkStep::CreateSocket: return "making the socket";
    case LinkStep::Bind: return nullptr; // "taking port <the tracker port>"
    case LinkStep::SetBroadcast: return "allowing broadcasts";
    case LinkStep::SetReceiveTimeout: return "setting the receive time-out";
    case LinkStep::StartReceiver: return "starting the receive thread";
    case LinkStep::Send: return "sending";
    case LinkStep::SetReuseAddress: return "sharing the port";
  }
  // Reached only by a value with no case above. The switch has no default, so that compilers which
  // warn about unhandled enumerators can point at a new step.
  return "a socket call";
}

// The codes a LAN's troubles give; others are said by number only.
#ifdef _WIN32
const char* CodeWords(int code) {
  namespace wsa = platform::wsa;
  switch (code) {
    case wsa::kAccessDenied: return "access denied";
    case wsa::kAddressInUse: return "the address is in use";
    case wsa::kAddressNotAvailable: return "the address is not available on this host";
    case wsa::kNetworkDown: return "the network is down";
    case wsa::kNetworkUnreachable: return "the network is unreachable";
    case wsa::kHostUnreachable: return "the host is unreachable";
    case wsa::kNoBufferSpace: return "no buffer space";
    case wsa::kTooManySockets: return "no more sockets";
    case wsa::kMessageSize: return "the message is too long";
    // Null makes SystemErrorText stop after the number, so an unlisted code is still reported.
    default: return nullptr;
  }
}
#endif

// The result is a string of its own, copied before the temporary address object and its text go
// away, so callers may keep it or append to it.
std::string Text(uint32_t number) { return Ipv4Address(number).Text().c_str(); }

std::string Join(const std::vector<uint32_t>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + Text(items[i]);
  return out;
}

// %g drops trailing zeros and keeps six significant digits: 20 gives "20 s" and 2.5 gives "2.5 s".
// The longest finite double in this form fits in the buffer with room to spare.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// "192.168.0.0/24": the subnet of `address` under a contiguous `mask` (the
// rules refuse any other before a subnet is named).
std::string Subnet(uint32_t address, uint32_t mask) {
  const unsigned prefix = PrefixOfMask(mask).value_or(0);
  return Text(NetworkOf(Ipv4Address(address), mask).Number()) + "/" + std::to_string(prefix);
}

} // namespace

std::string LinkErrorLine(const LinkError& error) {
  LinkMessage message;
  // MessageFor decides which errors are silent. Its false must end the call here, before the
  // message is read.
  if (!MessageFor(error, &message)) return {};
  const char* step = StepWords(error.step);
  // The shape is "caption: text (step: code)". For Bind the step reads "taking port" and the
  // number, since StepWords gave null.
  std::string line = std::string(message.caption) + ": " + message.text + " (" +
                     (step != nullptr ? std::string(step) : "taking port " + kPort);
  // Code 0 stands for no system code, and the parenthesis then closes right after the step.
  if (error.code != 0) line += ": " + SystemErrorText(error.code);
  return line + ")";
}

#ifdef _WIN32

const char* WinsockCodeWords(int code) { return CodeWords(code); }

// The number comes first in every case, so it can be looked up even when CodeWords knows no words
// for it.
std::string SystemErrorText(int code) {
  std::string text = "Winsock error " + std::to_string(code);
  if (const char* words = CodeWords(code)) text += std::string(", ") + words;
  return text;
}

#else

namespace {

// The errno that the POSIX platform layer made each Winsock code of.
struct ErrnoName {
  // `code` is what a LinkError or a ProbeResult carries, on POSIX too; `number` is this system's
  // errno, needed for strerror. The two numberings differ, so neither can be used in place of the
  // other.
  int code;
  int number;
  const char* name;
};
// SystemErrorText searches this from the top and takes the first match, so a code should stand
// here once. A code that the platform layer starts to produce needs a row, or people see its
// Winsock number without a name.
const ErrnoName kErrnoNames[] = {
    {platform::wsa::kInterrupted, EINTR, "EINTR"},
    {platform::wsa::kAccessDenied, EACCES, "EACCES"},
    {platform::wsa::kInvalidArgument, EINVAL, "EINVAL"},
    {platform::wsa::kTooManySockets, EMFILE, "EMFILE"},
    {platform::wsa::kInProgress, EINPROGRESS, "EINPROGRESS"},
    {platform::wsa::kNotSocket, ENOTSOCK, "ENOTSOCK"},
    {platform::wsa::kMessageSize, EMSGSIZE, "EMSGSIZE"},
    {platform::wsa::kProtocolType, EPROTOTYPE, "EPROTOTYPE"},
    {platform::wsa::kProtocolNotSupported, EPROTONOSUPPORT, "EPROTONOSUPPORT"},
    {platform::wsa::kSocketTypeNotSupported, ESOCKTNOSUPPORT, "ESOCKTNOSUPPORT"},
    {platform::wsa::kAddressFamilyNotSupported, EAFNOSUPPORT, "EAFNOSUPPORT"},
    {platform::wsa::kAddressInUse, EADDRINUSE, "EADDRINUSE"},
    {platform::wsa::kAddressNotAvailable, EADDRNOTAVAIL, "EADDRNOTAVAIL"},
    {platform::wsa::kNetworkDown, ENETDOWN, "ENETDOWN"},
    {platform::wsa::kNetworkUnreachable, ENETUNREACH, "ENETUNREACH"},
    {platform::wsa::kNoBufferSpace, ENOBUFS, "ENOBUFS"},
    {platform::wsa::kTimedOut, ETIMEDOUT, "ETIMEDOUT"},
    {platform::wsa::kConnectionRefused, ECONNREFUSED, "ECONNREFUSED"},
    {platform::wsa::kHostUnreachable, EHOSTUNREACH, "EHOSTUNREACH"},
};

} // namespace

int ErrnoOfEngineCode(int code) {
  for (const ErrnoName& each : kErrnoNames)
    if (each.code == code) return each.number;
  return code; // the platform layer passes an errno it has no Winsock code for as it is
}

// Translates the Winsock code back to the errno people know on this system. For kAddressInUse the
// line starts with "EADDRINUSE: " and goes on with strerror's text, which is copied at once
// because a later strerror call may overwrite it.
std::string SystemErrorText(int code) {
  for (const ErrnoName& each : kErrnoNames)
    if (each.code == code) return std::string(each.name) + ": " + std::strerror(each.number);
  return "system error " + std::to_string(code);
}

#endif

namespace config {

std::string OffLinkWords(const StaticSetting& s) {
  const std::string gateway =
      s.gateway != 0 ? ", nor is its gateway " + Text(s.gateway) : ", and it has no gateway";
  return Text(s.address) + " is on no network of this host" + gateway +
         ": the tracker would be out of this host's reach (--off-link sends it all the same)";
}

std::string SettingWords(const StaticSetting& s, SettingFault fault) {
  const std::string invalid = "IP Address " + Text(s.address) + " Is Invalid: ";
  const std::string gateway = "the gateway " + Text(s.gateway);
  switch (fault) {
    case SettingFault::None: return {};
    case SettingFault::MaskNotContiguous:
      return "the mask " + Text(s.mask) + " is not a contiguous subnet mask";
    case SettingFault::AddressInZeroNetwork: return invalid + "it lies in 0.0.0.0/8";
    case SettingFault::AddressIsLoopback: return invalid + "it is a loopback address (127.0.0.0/8)";
    case SettingFault::AddressIsMulticastOrReserved:
      return invalid + "it is a multicast, reserved or broadcast address (224.0.0.0 and up)";
    case SettingFault::AddressIsSubnetNetwork:
      return invalid + "it is the network address of " + Subnet(s.address, s.mask);
    case SettingFault::AddressIsSubnetBroadcast:
      return invalid + "it is the broadcast address of " + Subnet(s.address, s.mask);
    case SettingFault::AddressEndsInOneOr255: return invalid + "it ends in .1 or .255";
    case SettingFault::GatewayOutsideSubnet:
      return gateway + " lies outside the new subnet " + Subnet(s.address, s.mask);
    case SettingFault::GatewayIsAddress: return gateway + " is the new address itself";
    case SettingFault::GatewayIsSubnetNetwork:
      return gateway + " is the network address of " + Subnet(s.address, s.mask);
    case SettingFault::GatewayIsSubnetBroadcast:
      return gateway + " is the broadcast address of " + Subnet(s.address, s.mask);
    case SettingFault::GatewayNotAHost:
      return gateway + " is no host address (0.0.0.0/8, 127.0.0.0/8, 224.0.0.0 and up)";
  }
  return "the setting is refused";
}

std::string CannotProbeWords(const ProbeResult& probe, const std::string& address) {
  switch (probe.reach) {
    // These three are not failures to send: the probe got its answer, heard nothing, or was
    // cancelled. ReasonWords words an answered probe and a cancelled call itself.
    case Reach::Answered:
    case Reach::Silent:
    case Reach::Cancelled: return {};
    case Reach::NoRoute: return "cannot probe: this host has no route to " + address;
    case Reach::CannotSend:
      return "cannot probe: the echo request to " + address + " could not be sent (" +
             SystemErrorText(probe.systemCode) + ")";
    // Left for after the switch, because the words depend on the platform and on whether a raw
    // socket was allowed at all.
    case Reach::NoMeans: break;
  }
  // Separates a raw socket that could not be had from one the user ruled out with --no-raw, since
  // the remedy differs.
  const std::string raw = probe.rawAllowed ? "no raw socket" : "the raw socket is not to be used (--no-raw)";
#ifdef _WIN32
  return "cannot probe: " + raw +
         ", and the ICMP echo service cannot send (under Wine it needs ICMP datagram sockets: see "
         "net.ipv4.ping_group_range)";
#else
  return "cannot probe: " + raw +
         ", and ICMP datagram sockets are not allowed for this group: see net.ipv4.ping_group_range";
#endif
}

std::string ReasonWords(const SetRequest& request, const SetOutcome& o) {
  const std::string name = "tracker " + std::to_string(o.serial);
  const std::string address = Text(request.setting.address);
  const std::string used = "IP " + address + " Is Used By Other Device";
  const std::string noCheck = "; --no-check sends without the check";
  const std::string at = request.at ? Text(*request.at) : std::string();
  switch (o.why) {
    case Why::None: return {};
    case Why::Setting: return SettingWords(request.setting, o.fault);
    case Why::OwnAddress: return name + " already has the address " + address;
    case Why::OffLink: return OffLinkWords(request.setting);
    case Why::SettingUnseen:
      return "it answers at " + address +
             ", as before; the mask and gateway were sent, not seen (no answer of a tracker carries them)";
    case Why::SeveralAddresses:
      return name + " answers from more than one address (" + Join(o.answered) +
             "): pick one with --at ADDRESS";
    case Why::BroadcastOnly:
      return "a command to " + at + " goes out by broadcast, and every " + name +
             " takes it: no network of this host holds " + at;
    case Why::DoesNotAnswer: return name + " does not answer";
    case Why::NotAtAddress:
      return name + " does not answer at " + at + " (it answers at " + Join(o.answered) + ")";
    case Why::TakenByTracker: return used + " (tracker " + std::to_string(o.otherSerial) + " answers there)";
    case Why::HostAddress: return used + " (it is an address of this host)";
    case Why::NoInterface: return "this host has no interface to send on: nothing was sent";
    case Why::ProbeAnswered: return used + " (it answered a ping)";
    case Why::ArpAnswered:
      return used + " (it answered ARP, hardware address " + platform::HardwareAddressText(o.hardware) + ")";
    case Why::NeighbourHeld:
      return used + " (this host's neighbour table holds hardware address " +
             platform::HardwareAddressText(o.hardware) + " for it)";
    case Why::ProbeCannotRun: return CannotProbeWords(o.probe, address) + noCheck;
    case Why::ArpCannotRun:
      return std::string("cannot check by ARP: ") +
             (o.arpTrouble == ArpTrouble::PromptNotSent
                  ? "the datagram that makes this host resolve the address could not be sent"
                  : "this host's neighbour table cannot be read") +
             noCheck;
    case Why::PortTaken: return "UDP port " + kPort + " is already in use by another program";
    case Why::PortFailed: return "the tracker port " + kPort + " could not be opened";
    case Why::SendFailed: return "the command could not be sent";
    case Why::Cancelled:
      return o.sends > 0 ? "cancelled after the command went out" : "cancelled before anything was sent";
    case Why::NotConfirmed: break;
  }
  const std::string from = Text(o.from);
  const std::string within = " within " + Seconds(o.timeout);
  if (!o.seenAtNew) {
    const std::string stayed = o.stayed ? " (it still answers at " + from + ")" : "";
    if (request.dhcp) return name + " was not seen at a new address" + within + stayed;
    return name + " did not answer at " + address + within + stayed;
  }
  // An answer came from where it should be, but not as the tracker that was
  // at the old address: the evidence against it.
  std::vector<std::string> against;
  if (o.stillAtOld || o.stayed) against.push_back("it still answers at " + from);
  if (o.hardwareDiffers)
    against.push_back("the hardware address at " + Text(o.seenAt) + " differs: " +
                      (o.hardware == platform::HardwareAddress{}
                           ? std::string("unknown")
                           : platform::HardwareAddressText(o.hardware)) +
                      ", not " + platform::HardwareAddressText(o.fromHardware));
  std::string evidence;
  for (size_t i = 0; i < against.size(); ++i) evidence += (i ? "; " : "") + against[i];
  const std::string where = request.dhcp ? "at a new address" : "at " + address;
  return name + " was not confirmed " + where + within + (evidence.empty() ? "" : " (" + evidence + ")");
}

std::string RowReasonWords(const PlanEntry& e, const RowOutcome& o, double timeout) {
  const std::string name = "tracker " + std::to_string(e.serial);
  const std::string address = Text(e.setting.address);
  const std::string used = "IP " + address + " Is Used By Other Device";
  const std::string other = "tracker " + std::to_string(o.otherSerial);
  switch (o.why) {
    case RowWhy::None: return {};
    case RowWhy::Setting: return SettingWords(e.setting, o.fault);
    case RowWhy::OffLink: return OffLinkWords(e.setting);
    case RowWhy::SerialTwice:
      return "serial " + std::to_string(e.serial) + " is planned on row " + std::to_string(o.otherRow) +
             " too";
    case RowWhy::AddressTwice:
      return "the address " + address + " is planned on row " + std::to_string(o.otherRow) + " too";
    case RowWhy::DoesNotAnswer: return name + " does not answer";
    case RowWhy::SeveralAddresses:
      return name + " answers from more than one address (" + Join(o.addresses) + ")";
    case RowWhy::AtPlannedAddress:
      return name + " answers at " + address + " already, with the mask and gateway an earlier run confirmed";
    case RowWhy::SettingUnseen:
      return "it answers at " + address +
             ", as before; the mask and gateway were sent, not seen (no answer of a tracker carries them)";
    case RowWhy::AtLeaseAddress:
      return name + " answers at " + Text(o.from) + ", where it took its DHCP lease";
    case RowWhy::OwnAddress: return used + " (it is an address of this host)";
    case RowWhy::TakenByTracker: return used + " (" + other + ", which is not in the plan, answers there)";
    case RowWhy::ProbeAnswered: return used + " (it answered a ping)";
    case RowWhy::ArpAnswered:
      return used + " (it answered ARP, hardware address " + platform::HardwareAddressText(o.hardware) + ")";
    case RowWhy::NeighbourHeld:
      return used + " (this host's neighbour table holds hardware address " +
             platform::HardwareAddressText(o.hardware) + " for it)";
    case RowWhy::ProbeCannotRun: return CannotProbeWords(o.probe, address);
    case RowWhy::ArpCannotRun:
      return std::string("cannot check by ARP: ") +
             (o.arpTrouble == ArpTrouble::PromptNotSent
                  ? "the datagram that makes this host resolve the address could not be sent"
                  : "this host's neighbour table cannot be read");
    case RowWhy::HolderStays: return "waits for " + other + " to leave " + address + ", which it did not";
    case RowWhy::HolderWillNotMove:
      return "waits for " + other + " to leave " + address + ", whose own row does not move it";
    case RowWhy::SendFailed: return "the command could not be sent: " + LinkErrorLine(o.failure);
    case RowWhy::NotConfirmed: {
      const std::string within = " within " + Seconds(timeout);
      const std::string stayed = o.stayed ? " (it still answers at " + Text(o.from) + ")" : "";
      if (o.hardwareDiffers)
        return name + " was not confirmed" + within + " (the hardware address at " + Text(o.seenAt) +
               " differs: " +
               (o.hardware == platform::HardwareAddress{} ? std::string("unknown")
                                                          : platform::HardwareAddressText(o.hardware)) +
               ", not " + platform::HardwareAddressText(o.fromHardware) + ")";
      if (e.dhcp) return name + " was not seen at a new address" + within + stayed;
      return name + " did not answer at " + Text(o.viaScratch && o.to == 0 ? o.scratchAddress : o.to) +
             within + stayed;
    }
    case RowWhy::CutShort: return "the watch was cut short before " + name + " was seen where it should be";
    case RowWhy::WatchOver: return name + " was not seen where it should be within 30 s of the stop";
    case RowWhy::Stopped: return "stopped before its turn";
    case RowWhy::AtScratch:
      return "stopped half-way: " + name + " answers at the scratch address " + Text(o.scratchAddress) +
             "; run the plan again";
    case RowWhy::StoppedHolder: return "stopped before " + other + " left " + address;
  }
  return {};
}

std::string ScratchWords(const ApplyOutcome& o) {
  const std::string rings = std::to_string(o.rings) + (o.rings == 1 ? " ring" : " rings");
  switch (o.scratchTrouble) {
    case ScratchTrouble::None: return {};
    case ScratchTrouble::Taken: {
      std::string why;
      switch (o.scratchWhy) {
        case RowWhy::OwnAddress: why = "it is an address of this host"; break;
        case RowWhy::TakenByTracker:
          why = "tracker " + std::to_string(o.scratchSerial) + " answers there";
          break;
        case RowWhy::ProbeAnswered: why = "it answered a ping"; break;
        case RowWhy::ArpAnswered: why = "it answered ARP"; break;
        case RowWhy::NeighbourHeld:
          why = "this host's neighbour table holds a hardware address for it";
          break;
        case RowWhy::ProbeCannotRun:
        case RowWhy::ArpCannotRun: why = "it cannot be checked"; break;
        default: why = "the plan or a tracker uses it"; break;
      }
      return "the scratch address " + Text(o.scratch) + " is not free: " + why;
    }
    case ScratchTrouble::NoneFree:
      return "no free scratch address found in the subnet of " + Text(o.scratch) + " for the " + rings +
             " of moves; give one with --scratch ADDRESS";
    case ScratchTrouble::NotOnLink:
      return "the scratch address " + Text(o.scratch) +
             " is not a host of the subnet of the planned addresses on a network of this host";
    case ScratchTrouble::Refused:
      return "the scratch address " + Text(o.scratch) +
             " cannot take the setting of the ring's rows: " + SettingWords(o.scratchSetting, o.scratchFault);
  }
  return {};
}

} // namespace config

} // namespace netrova
