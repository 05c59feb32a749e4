/*
 * Fills a fixed array from the front after a linear search for the address; dotted text is parsed
 * and handed to the numeric Add.
 */
#include "link/tracker_list.h"

#include <optional>

namespace netrova {

bool TrackerList::Add(uint32_t serial, Ipv4Address address, uint32_t status) {
  if (count_ >= kCapacity || address == Ipv4Address()) return false;
  // A repeat leaves the serial and status of the first record as they were.
  for (int i = 0; i < count_; ++i)
    if (entries_[i].at == address) return false;
  Entry& entry = entries_[count_++];
  entry.serial = serial;
  entry.status = status;
  entry.at = address;
  address.WriteText(entry.address);
  return true;
}

bool TrackerList::Add(uint32_t serial, const char* address, uint32_t status) {
  const std::optional<Ipv4Address> parsed = Ipv4Address::Parse(address);
  return parsed && Add(serial, *parsed, status);
}

} // namespace netrova
