#include "tools/tracker-sim/options.h"

#include "ipv4/ipv4.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {
namespace {

struct FaultEntry {
  const char* name;
  Fault fault;
};

// Read in both directions: ParseOptions() looks up a fault by name, FaultName() a name by fault. A
// kind without an entry here cannot be chosen and is logged as "?".
constexpr FaultEntry kFaults[] = {
    {"none", Fault::None},
    {"too-short", Fault::TooShort},
    {"no-start", Fault::NoStart},
    {"no-end", Fault::NoEnd},
    {"trailing-garbage", Fault::TrailingGarbage},
    {"not-a-reply", Fault::NotAReply},
    {"bad-checksum", Fault::BadChecksum},
    {"checksum-high-byte", Fault::ChecksumHighByte},
    {"extra-valid32", Fault::ExtraValid32},
    {"twice", Fault::Twice},
    {"silent", Fault::Silent},
};

// Base 0 lets the prefix pick the radix: "16" and "0x10" both give 16, while "010" gives 8. Empty
// text, trailing characters and values above 32 bits are refused, and `out` is written only on
// success.
bool ParseNumber(const char* text, uint32_t* out) {
  // strtoull() sets errno on overflow but does not clear it on success, so a stale value would
  // look like a failure.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

} // namespace

extern const char kUsage[] =
    "usage: tracker-sim --interface IF [--address A.B.C.D/P]... [--addresses A.B.C.D/P+N]...\n"
    "         [--serial N] [--serial-step N] [--status N] [--status-step N]\n"
    "         [--fault KIND] [--flood N | --flood-malformed N] [--flood-rate PER-SECOND]\n"
    "         [--fallback A.B.C.D/P] [--ignore-commands N] [--log FILE] [--ready FILE]\n"
    "         [--dhcp-script FILE]\n"
    "Plays one tracker per address on IF inside a sandbox network namespace.\n"
    "KIND: none too-short no-start no-end trailing-garbage not-a-reply bad-checksum\n"
    "      checksum-high-byte extra-valid32 twice silent\n"
    "--status-step N adds N to the status word after each answered request, so that\n"
    "every round of a watcher sees a new one.\n"
    "--flood N answers each request with N datagrams, valid replies of each address\n"
    "mixed with every malformed kind; --flood-malformed N sends only the malformed ones.\n"
    "--ignore-commands N hears the first N network-setting commands to its trackers and\n"
    "obeys none of them, as a tracker whose command was lost on the way.\n";

std::string NumberToText(uint32_t number) { return netrova::Ipv4Address(number).Text().c_str(); }

std::string ToText(const Address& address) {
  return NumberToText(address.number) + "/" + std::to_string(address.prefix);
}

std::optional<Address> ParseAddress(const std::string& text) {
  size_t slash = text.find('/');
  Address address;
  const std::optional<netrova::Ipv4Address> number =
      netrova::Ipv4Address::Parse(text.substr(0, slash).c_str());
  if (!number) return std::nullopt;
  address.number = number->Number();
  if (slash != std::string::npos) {
    uint32_t prefix = 0;
    if (!ParseNumber(text.c_str() + slash + 1, &prefix) || prefix < 1 || prefix > 32) return std::nullopt;
    address.prefix = static_cast<int>(prefix);
  }
  return address;
}

const char* FaultName(Fault fault) {
  for (const FaultEntry& entry : kFaults)
    if (entry.fault == fault) return entry.name;
  return "?";
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  // Returns the empty result itself, so that an error can be reported and returned in one
  // statement. An empty message prints the usage alone.
  auto fail = [](const std::string& message) -> std::optional<Options> {
    if (!message.empty()) std::fprintf(stderr, "tracker-sim: %s\n", message.c_str());
    std::fputs(kUsage, stderr);
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") return fail("");
    // Past --help every option takes exactly one value, so this is tested before the name is
    // looked at. An unknown name in last place is therefore reported as lacking a value.
    if (i + 1 >= argc) return fail(name + " needs a value");
    const std::string value = argv[++i];
    if (name == "--interface") {
      options.interface = value;
    } else if (name == "--address") {
      auto address = ParseAddress(value);
      if (!address) return fail("bad address " + value);
      options.addresses.push_back(*address);
    } else if (name == "--addresses") {
      size_t plus = value.find('+');
      uint32_t count = 0;
      auto first = ParseAddress(value.substr(0, plus));
      // The missing '+' has to be caught before the count is parsed, because npos + 1 is 0 and
      // would point at the start of the text.
      if (!first || plus == std::string::npos || !ParseNumber(value.c_str() + plus + 1, &count) ||
          count == 0 || count > 1000)
        return fail("bad address range " + value + " (want A.B.C.D/P+COUNT)");
      for (uint32_t k = 0; k < count; ++k)
        options.addresses.push_back(Address{first->number + k, first->prefix});
    } else if (name == "--serial") {
      if (!ParseNumber(value.c_str(), &options.serial)) return fail("bad serial " + value);
    } else if (name == "--serial-step") {
      if (!ParseNumber(value.c_str(), &options.serial_step)) return fail("bad step " + value);
    } else if (name == "--status") {
      if (!ParseNumber(value.c_str(), &options.status)) return fail("bad status " + value);
    } else if (name == "--status-step") {
      if (!ParseNumber(value.c_str(), &options.status_step)) return fail("bad status step " + value);
    } else if (name == "--fault") {
      bool known = false;
      for (const FaultEntry& entry : kFaults)
        if (value == entry.name) {
          options.fault = entry.fault;
          known = true;
        }
      if (!known) return fail("unknown fault " + value);
    } else if (name == "--flood" || name == "--flood-malformed") {
      if (!ParseNumber(value.c_str(), &options.flood)) return fail("bad count " + value);
      // Both flood options share one count and one flag, so whichever comes last decides the two
      // together.
      options.flood_malformed_only = name == "--flood-malformed";
    } else if (name == "--flood-rate") {
      if (!ParseNumber(value.c_str(), &options.flood_rate)) return fail("bad rate " + value);
    } else if (name == "--ignore-commands") {
      if (!ParseNumber(value.c_str(), &options.ignore_commands)) return fail("bad count " + value);
    } else if (name == "--fallback") {
      options.fallback = ParseAddress(value);
      if (!options.fallback) return fail("bad fallback address " + value);
    } else if (name == "--log") {
      options.log_path = value;
    } else if (name == "--ready") {
      options.ready_path = value;
    } else if (name == "--dhcp-script") {
      options.dhcp_script = value;
    } else {
      return fail("unknown option " + name);
    }
  }
  if (options.interface.empty()) return fail("--interface is required");
  if (options.addresses.empty()) return fail("give at least one --address or --addresses");
  return options;
}

} // namespace sim
