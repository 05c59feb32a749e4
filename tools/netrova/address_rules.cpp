/*
 * Reads typed IPv4 addresses into numbers and judges a static address, mask and gateway, answering
 * with the first rule broken. Numbers hold the first octet in the top byte, so subnet tests are
 * plain bit operations.
 */
#include "tools/netrova/address_rules.h"

#include <cstdio>

#include "link/datagram.h"

namespace netrova {

bool ParseDottedAddress(const char* text, uint32_t* number) {
  if (text == nullptr) return false;
  uint32_t value = 0;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *p++ != '.') return false;
    if (*p < '0' || *p > '9') return false;
    unsigned octet = 0;
    int digits = 0;
    // Takes up to four digits so that a fourth is noticed: 1920 leaves digits at 4 and is refused
    // below.
    while (*p >= '0' && *p <= '9' && digits < 4) {
      octet = octet * 10 + unsigned(*p++ - '0');
      ++digits;
    }
    if (octet > 255 || digits > 3) return false;
    value = value << 8 | octet;
  }
  if (*p != '\0') return false;
  *number = value;
  return true;
}

bool IsContiguousMask(uint32_t mask) {
  const uint32_t inverted = ~mask;
  return (inverted & (inverted + 1)) == 0; // zeros below form one run: 0...01...1
}

std::string CheckStaticSetting(uint32_t address, uint32_t mask, uint32_t gateway) {
  char text[kAddressTextSize];
  AddressNumberToText(address, text);
  const uint32_t last = address & 0xFF;
  if (last == 1 || last == 255) return std::string("IP Address ") + text + " Is Invalid";
  if (!IsContiguousMask(mask) || mask == 0) {
    AddressNumberToText(mask, text);
    return std::string("the mask ") + text + " is not a contiguous subnet mask";
  }
  if (gateway != 0 && (gateway & mask) != (address & mask)) {
    AddressNumberToText(gateway, text);
    return std::string("the gateway ") + text + " lies outside the new subnet";
  }
  return {};
}

} // namespace netrova
