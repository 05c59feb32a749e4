// Command line of the tracker simulator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// An IPv4 address (address number, a.b.c.d = a*2^24 + ...) with its prefix length.
struct Address {
  uint32_t number = 0;
  int prefix = 24;
};

std::string ToText(const Address& address);                   // "192.168.0.168/24"
std::string NumberToText(uint32_t number);                    // "192.168.0.168"
std::optional<Address> ParseAddress(const std::string& text); // "a.b.c.d/p"

// How the simulator spoils its discovery replies.
enum class Fault {
  None,
  TooShort,         // 24 framed bytes
  NoStart,          // first marker byte wrong
  NoEnd,            // last marker byte wrong
  TrailingGarbage,  // valid 28 bytes followed by 4 bytes that are no end marker
  NotAReply,        // byte 6 is 85 instead of 86
  BadChecksum,      // checksum off by one
  ChecksumHighByte, // right sum but byte 22 nonzero
  ExtraValid32,     // 32 bytes, end marker at 28: still a valid reply
  Twice,            // the valid reply, sent twice
  Silent,           // hears but never answers
};

const char* FaultName(Fault fault);

struct Options {
  std::string interface;
  std::vector<Address> addresses; // one simulated tracker per address
  uint32_t serial = 70001;        // serial of the first address
  uint32_t serial_step = 1;       // serial of address i is serial + i * step
  uint32_t status = 1;
  uint32_t status_step = 0; // added to the status word after each answered request (wrapping)
  Fault fault = Fault::None;
  uint32_t flood = 0;                // answer with this many datagrams of every kind (see FloodDatagram)
  bool flood_malformed_only = false; // ... leaving out the valid kinds
  uint32_t flood_rate = 0;           // datagrams per second; 0: as fast as the socket takes them
  uint32_t ignore_commands = 0;      // the first this many commands to its trackers are heard and not obeyed
  std::optional<Address> fallback;   // taken when DHCP finds no server
  std::string log_path;              // empty: standard error
  std::string ready_path;            // "ready" is written there once listening
  std::string dhcp_script;           // udhcpc script; empty: next to the binary
};

// Parses argv; on error or --help prints to stderr and returns nothing.
// The command's usage text.
extern const char kUsage[];

std::optional<Options> ParseOptions(int argc, char** argv);

} // namespace sim
