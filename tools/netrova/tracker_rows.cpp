#include "tools/netrova/tracker_rows.h"

#include <cstdio>

#include "tools/netrova/outcome.h"
#include "tools/netrova/typed_input.h"

namespace netrova {

std::string TrackerRowsText(const std::vector<NetrovaTracker>& trackers, bool header) {
  std::string out;
  char line[96];
  if (header) {
    std::snprintf(line, sizeof line, "%-10s %-15s %-10s %s\n", "serial", "address", "status", "mac");
    out += line;
  }
  for (const NetrovaTracker& t : trackers) {
    std::snprintf(line, sizeof line, "%-10lu %-15.15s %-10lu %.17s\n", (unsigned long)t.serial, t.address,
                  (unsigned long)t.status, t.mac[0] != '\0' ? t.mac : "-");
    out += line;
  }
  return out;
}

// The header line comes even with no trackers. An unknown mac leaves the last field empty, so the
// row ends in a comma.
std::string TrackerCsvText(const std::vector<NetrovaTracker>& trackers) {
  std::string out = "serial,address,status,mac\n";
  char line[96];
  for (const NetrovaTracker& t : trackers) {
    std::snprintf(line, sizeof line, "%lu,%.15s,%lu,%.17s\n", (unsigned long)t.serial, t.address,
                  (unsigned long)t.status, t.mac);
    out += line;
  }
  return out;
}

std::string TrackerPlanText(const std::vector<NetrovaTracker>& trackers,
                            const std::vector<HostNetwork>& networks) {
  std::string out = "serial,address,mask,gateway,mac,status,new_address\n";
  for (const NetrovaTracker& t : trackers) {
    TypedAddress address;
    const HostNetwork* network =
        ReadTypedAddress(t.address, &address) ? NetworkHolding(networks, address.number) : nullptr;
    const std::string mask = network != nullptr ? DottedText(network->mask) : "";
    const std::string gateway =
        network != nullptr && network->gateway != 0 ? DottedText(network->gateway) : "";
    out += std::to_string(t.serial) + "," + t.address + "," + mask + "," + gateway + "," + t.mac + "," +
           std::to_string(t.status) + ",\n";
  }
  return out;
}

std::string TrackerJsonText(const std::vector<NetrovaTracker>& trackers) {
  std::string out = "[";
  for (size_t i = 0; i < trackers.size(); ++i) {
    const NetrovaTracker& t = trackers[i];
    // The separator goes before each element, so none trails the last; an empty list gives "[]".
    out += i ? ",\n  " : "\n  ";
    out += "{\"serial\": " + std::to_string(t.serial) + ", \"address\": " + JsonString(t.address) +
           ", \"status\": " + std::to_string(t.status) +
           ", \"mac\": " + (t.mac[0] != '\0' ? JsonString(t.mac) : std::string("null")) + "}";
  }
  return out + (trackers.empty() ? "]\n" : "\n]\n");
}

} // namespace netrova
