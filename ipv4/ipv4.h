// IPv4 addresses as numbers: the one value type every layer keeps an address
// in, and the pure conversions between it and what people and the wire read
// (dotted text, masks, prefix lengths, a subnet's two ends).
//
// The number is in host order: a.b.c.d is a*2^24 + b*2^16 + c*2^8 + d. No OS
// call, no allocation, no words for the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace netrova {

// Dotted text "a.b.c.d" is at most 15 characters; with its terminator 16.
constexpr size_t kIpv4TextSize = 16;

// Dotted text held by value, so that a caller can keep or copy it.
struct Ipv4Text {
  char chars[kIpv4TextSize] = {};
  const char* c_str() const { return chars; }
};

class Ipv4Address {
 public:
  constexpr Ipv4Address() = default;
  constexpr explicit Ipv4Address(uint32_t number) : number_(number) {}
  static constexpr Ipv4Address Octets(unsigned a, unsigned b, unsigned c, unsigned d) {
    return Ipv4Address(uint32_t(a & 0xFF) << 24 | uint32_t(b & 0xFF) << 16 | uint32_t(c & 0xFF) << 8 |
                       uint32_t(d & 0xFF));
  }

  constexpr uint32_t Number() const { return number_; }
  // Octet 0 is "a" of a.b.c.d.
  constexpr unsigned Octet(int index) const { return unsigned(number_ >> (24 - 8 * index)) & 0xFF; }

  // Strict dotted decimal, as a person types it: exactly four parts, each of
  // one to three decimal digits with a value 0-255. Leading zeros are decimal
  // ("010" is ten). Short forms ("192.168.1"), a single number, hexadecimal,
  // octal, signs and blanks anywhere are not addresses. Nothing for them.
  static std::optional<Ipv4Address> Parse(const char* text);

  // The platform's reading of dotted text (inet_addr): one to four parts,
  // each decimal, octal with a leading 0 or hexadecimal with 0x, the last
  // part filling the bytes the earlier ones leave, blanks after the end
  // allowed. Text that is no address reads as 255.255.255.255, as it does
  // there. Only for the places whose reading of text is the platform's.
  static Ipv4Address ParseAsPlatform(const char* text);

  // "a.b.c.d", decimal, no leading zeros.
  Ipv4Text Text() const;
  // The same into `out`, which holds at least kIpv4TextSize bytes.
  void WriteText(char* out) const;

  friend constexpr bool operator==(Ipv4Address a, Ipv4Address b) { return a.number_ == b.number_; }
  friend constexpr bool operator!=(Ipv4Address a, Ipv4Address b) { return a.number_ != b.number_; }
  friend constexpr bool operator<(Ipv4Address a, Ipv4Address b) { return a.number_ < b.number_; }

 private:
  uint32_t number_ = 0;
};

// What the platform's parse gives for text that is no address.
constexpr Ipv4Address kIpv4None{0xFFFFFFFFu};

// --- masks and prefix lengths ------------------------------------------------

// The mask of `prefix` leading ones; a prefix above 32 gives all ones.
constexpr uint32_t MaskOfPrefix(unsigned prefix) {
  return prefix == 0 ? 0u : prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
}

// Ones from the top, then zeros only (255.255.255.0, not 255.0.255.0).
// 0.0.0.0 and 255.255.255.255 are contiguous too.
constexpr bool IsContiguousMask(uint32_t mask) {
  const uint32_t hostBits = ~mask;
  return (hostBits & (hostBits + 1)) == 0; // the host bits form one run at the bottom: 0...01...1
}

// The prefix length of a contiguous mask (0 to 32); nothing for any other.
std::optional<unsigned> PrefixOfMask(uint32_t mask);

// --- a subnet's ends -----------------------------------------------------------

// The network address (host bits all zero) and the broadcast address (host
// bits all one) of the subnet that holds `address` under `mask`.
constexpr Ipv4Address NetworkOf(Ipv4Address address, uint32_t mask) {
  return Ipv4Address(address.Number() & mask);
}
constexpr Ipv4Address BroadcastOf(Ipv4Address address, uint32_t mask) {
  return Ipv4Address(address.Number() | ~mask);
}
constexpr bool InSubnet(Ipv4Address address, Ipv4Address member, uint32_t mask) {
  return (address.Number() & mask) == (member.Number() & mask);
}

} // namespace netrova
