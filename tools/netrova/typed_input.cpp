#include "tools/netrova/typed_input.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "ipv4/ipv4.h"
#include "tools/netrova/echo_text.h"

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

std::string SerialRefusal(const std::string& text) {
  bool digits = !text.empty();
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (digits) return "the serial " + EchoText(text) + " is larger than 4294967295, the largest serial";
  return "the serial \"" + EchoText(text) + "\" is not a decimal number";
}

bool ReadProbeSeconds(const char* text, double* seconds) {
  return ParseSeconds(text, seconds) && *seconds >= 0.5 && *seconds <= 5;
}

std::string ProbeSecondsRefusal(const char* text) {
  return std::string("--probe-seconds wants seconds from 0.5 to 5, not \"") + EchoText(text) + "\"";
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
  // Refuses "" and a lone ".", while ".5" and "2." go through.
  if (digits == 0) return false;
  *seconds = std::strtod(text, nullptr); // only digits and one point: read as written
  return true;
}

bool ReadTypedAddress(const char* typed, TypedAddress* out) {
  if (typed == nullptr) return false;
  const std::optional<Ipv4Address> address = Ipv4Address::Parse(typed);
  if (!address) return false;
  out->number = address->Number();
  out->text = address->Text().c_str();
  return true;
}

std::string DottedText(uint32_t number) { return Ipv4Address(number).Text().c_str(); }

std::string NotDottedAddress(const char* what, const char* typed) {
  return std::string("the ") + what + " \"" + EchoText(typed ? typed : "") + "\" is not a dotted address";
}

bool ParseCount(const char* text, int least, int most, int* count) {
  // Nine digits fit a 32-bit long, so strtol below cannot overflow; leading zeros count towards
  // the nine.
  if (text == nullptr || *text == '\0' || std::strlen(text) > 9) return false;
  for (const char* c = text; *c != '\0'; ++c)
    if (*c < '0' || *c > '9') return false;
  const long value = std::strtol(text, nullptr, 10);
  if (value < least || value > most) return false;
  *count = int(value);
  return true;
}

} // namespace netrova
