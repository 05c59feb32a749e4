#include "ipv4/ipv4.h"

namespace netrova {

namespace {

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

// Blanks as the C library's isspace knows them in the "C" locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// One part of a dotted address in C notation; false on no digits or a value
// beyond 32 bits.
bool ParseCPart(const char*& p, uint64_t* value) {
  unsigned base = 10;
  if (*p == '0') {
    base = 8;
    if (p[1] == 'x' || p[1] == 'X') {
      base = 16;
      p += 2;
      if (DigitValue(*p) >= 16) return false;
    }
  }
  uint64_t v = 0;
  bool any = false;
  for (; DigitValue(*p) < int(base); ++p) {
    v = v * base + uint64_t(DigitValue(*p));
    if (v > 0xFFFFFFFFull) return false;
    any = true;
  }
  if (!any) return false;
  *value = v;
  return true;
}

} // namespace

std::optional<Ipv4Address> Ipv4Address::Parse(const char* text) {
  if (text == nullptr) return std::nullopt;
  uint32_t value = 0;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *p++ != '.') return std::nullopt;
    unsigned octet = 0;
    int digits = 0;
    for (; IsDecimal(*p); ++p) {
      if (++digits > 3) return std::nullopt;
      octet = octet * 10 + unsigned(*p - '0');
    }
    if (digits == 0 || octet > 255) return std::nullopt;
    value = value << 8 | octet;
  }
  if (*p != '\0') return std::nullopt;
  return Ipv4Address(value);
}

Ipv4Address Ipv4Address::ParseAsPlatform(const char* text) {
  if (text == nullptr) return kIpv4None;
  const char* p = text;
  uint64_t parts[4] = {};
  int count = 0;
  for (;;) {
    if (count == 4 || !ParseCPart(p, &parts[count])) return kIpv4None;
    ++count;
    if (*p != '.') break;
    ++p;
  }
  while (IsSpace(*p)) ++p;
  if (*p != '\0') return kIpv4None;
  // The last part fills the bytes the earlier ones leave: a, a.b, a.b.c, a.b.c.d.
  static const uint64_t kLastLimit[] = {0xFFFFFFFFull, 0xFFFFFFull, 0xFFFFull, 0xFFull};
  for (int i = 0; i < count - 1; ++i)
    if (parts[i] > 0xFF) return kIpv4None;
  if (parts[count - 1] > kLastLimit[count - 1]) return kIpv4None;
  uint32_t number = 0;
  for (int i = 0; i < count - 1; ++i) number |= uint32_t(parts[i]) << (24 - 8 * i);
  return Ipv4Address(number | uint32_t(parts[count - 1]));
}

void Ipv4Address::WriteText(char* out) const {
  // Written by hand rather than by snprintf: at most three digits a part and
  // no locale, so the 16 bytes always suffice.
  char* p = out;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) *p++ = '.';
    const unsigned octet = Octet(i);
    if (octet >= 100) *p++ = char('0' + octet / 100);
    if (octet >= 10) *p++ = char('0' + octet / 10 % 10);
    *p++ = char('0' + octet % 10);
  }
  *p = '\0';
}

Ipv4Text Ipv4Address::Text() const {
  Ipv4Text text;
  WriteText(text.chars);
  return text;
}

std::optional<unsigned> PrefixOfMask(uint32_t mask) {
  if (!IsContiguousMask(mask)) return std::nullopt;
  unsigned prefix = 0;
  for (uint32_t bits = mask; bits & 0x80000000u; bits <<= 1) ++prefix;
  return prefix;
}

} // namespace netrova
