/*
 * Finds one UDP counter in the kernel's SNMP text by walking the heading line and the value line
 * in step, so its column may stand anywhere.
 */
#include "tests/support/kernel_drops.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/sandbox.h"

namespace netrova::test {

long KernelReceiveDrops() {
#ifdef _WIN32
  const char* path = "Z:/proc/net/snmp";
#else
  const char* path = "/proc/net/snmp";
#endif
  // Two "Udp:" lines: the field names, then their values.
  std::string names, values;
  for (const std::string& line : ReadLines(path)) {
    // The colon is part of the match, so "UdpLite:" lines are passed over.
    if (line.rfind("Udp:", 0) != 0) continue;
    if (names.empty())
      names = line;
    else if (values.empty())
      values = line;
  }
  std::istringstream n(names), v(values);
  for (std::string name, value; n >> name && v >> value;)
    if (name == "RcvbufErrors") return std::atol(value.c_str());
  return -1;
}

} // namespace netrova::test
