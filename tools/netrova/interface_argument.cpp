#include "tools/netrova/interface_argument.h"

#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <iphlpapi.h>
#include <netioapi.h>
#else
#include <net/if.h>
#endif

#include "tools/netrova/echo_text.h"
#include "tools/netrova/typed_input.h"

namespace netrova {

namespace {

// Digits and points only: meant as an address, whatever became of it.
bool LooksNumeric(const char* text) {
  // Empty text passes too, as no character fails the test.
  for (const char* p = text; *p != '\0'; ++p)
    if ((*p < '0' || *p > '9') && *p != '.') return false;
  return true;
}

bool HasControlCharacter(const char* text) {
  for (const char* p = text; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return true;
  return false;
}

} // namespace

// On success `why` is left alone; on refusal `out` is.
bool ReadInterfaceArgument(const char* typed, InterfaceArgument* out, std::string* why) {
  TypedAddress address;
  if (ReadTypedAddress(typed, &address)) {
    out->isAddress = true;
    out->text = address.text;
    return true;
  }
  // "12" is refused here rather than looked up as a name.
  if (*typed == '\0' || LooksNumeric(typed)) {
    *why = NotDottedAddress("interface address", typed);
    return false;
  }
  if (HasControlCharacter(typed)) {
    *why = "the interface name \"" + EchoText(typed) + "\" holds control characters";
    return false;
  }
  out->isAddress = false;
  out->text = typed;
  return true;
}

std::string NoSuchInterface(const InterfaceArgument& asked) {
  if (asked.isAddress) return "no interface of this host holds the address \"" + asked.text + "\"";
  // The name may be an interface that discovery cannot use.
  if (if_nametoindex(asked.text.c_str()) != 0)
    return "the interface \"" + EchoText(asked.text) +
           "\" has no network that discovery can use (it is the loopback, down, or without an IPv4 address)";
  return "no interface of this host is named \"" + EchoText(asked.text) + "\"";
}

} // namespace netrova
