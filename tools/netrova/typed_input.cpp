#include "tools/netrova/typed_input.h"

#include <cstdlib>

#include "link/address_rules.h"
#include "link/datagram.h"

namespace netrova {

bool ParseSerial(const char* text, uint32_t* serial) {
  if (text == nullptr || *text == '\0') return false;
  uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + uint64_t(*p - '0');
    if (value > 0xFFFFFFFFull) return false; // stops long before uint64_t could wrap
  }
  *serial = uint32_t(value);
  return true;
}

bool ParseSeconds(const char* text, double* seconds) {
  if (text == nullptr) return false;
  int digits = 0, points = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9')
      ++digits;
    else if (*p == '.' && ++points == 1)
      continue;
    else
      return false;
  }
  if (digits == 0) return false;
  *seconds = std::strtod(text, nullptr); // only digits and one point: read as written
  return true;
}

bool ReadTypedAddress(const char* typed, TypedAddress* out) {
  uint32_t number = 0;
  if (!ParseDottedAddress(typed, &number)) return false;
  char text[kAddressTextSize];
  AddressNumberToText(number, text);
  out->number = number;
  out->text = text;
  return true;
}

std::string NotDottedAddress(const char* what, const char* typed) {
  return std::string("the ") + what + " \"" + (typed ? typed : "") + "\" is not a dotted address";
}

} // namespace netrova
