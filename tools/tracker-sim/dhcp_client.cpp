/*
 * Runs udhcpc once in the foreground and reads the lease back from the scratch file, whose path
 * the script gets in TRACKER_SIM_LEASE.
 */
#include "tools/tracker-sim/dhcp_client.h"

#include "tools/tracker-sim/process.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace sim {

std::optional<Lease> RequestLease(const std::string& interface, const std::string& script,
                                  const std::string& scratch) {
  // Removes the file of an earlier run, so that an old lease is not read as the new one.
  unlink(scratch.c_str());
  int status = RunProgram({"udhcpc", "-i", interface, "-n", "-q", "-t", "3", "-T", "1", "-s", script},
                          std::string(), {"TRACKER_SIM_LEASE=" + scratch});
  if (status != 0) return std::nullopt;
  // The script writes one line: "IP PREFIX [ROUTER]".
  std::ifstream in(scratch);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  std::istringstream fields(line);
  std::string ip, prefix, router;
  fields >> ip >> prefix >> router;
  auto address = ParseAddress(ip + "/" + prefix);
  if (!address) return std::nullopt;
  Lease lease{*address, std::nullopt};
  // The router is optional: one that is absent or does not parse leaves the lease valid without
  // it.
  if (auto gw = ParseAddress(router)) lease.router = gw->number;
  return lease;
}

} // namespace sim
