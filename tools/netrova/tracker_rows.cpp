/*
 * Renders the same list of trackers in three forms, in the order given, each as one string for the
 * caller to print. The precisions in the formats cap the address at 15 characters and the mac at
 * 17, so a row fits the 96-byte buffer even with 20-digit numbers.
 */
#include "tools/netrova/tracker_rows.h"

#include <cstdio>

#include "tools/netrova/outcome.h"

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
