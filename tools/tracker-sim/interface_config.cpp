#include "tools/tracker-sim/interface_config.h"

#include "tools/tracker-sim/process.h"
#include "ipv4/ipv4.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

bool InterfaceConfig::Batch(const std::string& commands) {
  // The "-" makes ip read the commands from its standard input.
  return RunProgram({"ip", "-batch", "-"}, commands) == 0;
}

bool InterfaceConfig::KeepSecondaries(std::string* error) {
  // The name becomes part of a path: nothing that could lead out of /proc/sys.
  if (interface_.empty() || interface_ == "." || interface_ == ".." ||
      interface_.find('/') != std::string::npos) {
    *error = "bad interface name " + interface_;
    return false;
  }
  // /proc/sys/net shows the settings of the network namespace we are in.
  const std::string path = "/proc/sys/net/ipv4/conf/" + interface_ + "/promote_secondaries";
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = write(fd, "1\n", 2) == 2;
  // Saved at once, because close may overwrite errno; the descriptor is closed even after a failed
  // write.
  const int written_errno = errno;
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    *error = "cannot write " + path + ": " + std::strerror(written ? errno : written_errno);
    return false;
  }
  return true;
}

bool InterfaceConfig::AddAll(const std::vector<Address>& addresses) {
  // "replace" adds an address or updates one already there, so running this again does not fail on
  // duplicates.
  std::string commands = "link set dev " + interface_ + " up\n";
  for (const Address& address : addresses)
    commands += "address replace " + ToText(address) + " dev " + interface_ + "\n";
  return Batch(commands);
}

bool InterfaceConfig::Replace(const Address& old_address, const Address& new_address,
                              std::optional<uint32_t> gateway) {
  std::string commands;
  // An unchanged address is not deleted, which spares the routes that depend on it.
  if (old_address.number != new_address.number || old_address.prefix != new_address.prefix)
    commands += "address del " + ToText(old_address) + " dev " + interface_ + "\n";
  commands += "address replace " + ToText(new_address) + " dev " + interface_ + "\n";
  // "onlink" lets the kernel accept a gateway outside the interface's subnets; without a gateway,
  // the default route names only the device.
  if (gateway)
    commands += "route replace default via " + NumberToText(*gateway) + " dev " + interface_ + " onlink\n";
  else
    commands += "route replace default dev " + interface_ + "\n";
  return Batch(commands);
}

std::optional<int> PrefixOfMask(uint32_t mask) {
  // No interface takes a /0: that mask is ignored as a non-contiguous one is.
  const std::optional<unsigned> prefix = netrova::PrefixOfMask(mask);
  if (!prefix || *prefix == 0) return std::nullopt;
  return int(*prefix);
}

} // namespace sim
