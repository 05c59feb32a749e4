#include "link/tracker_list.h"

#include <cstdio>
#include <cstring>

#include "link/sock_server.h"

namespace netrova {

bool TrackerList::Add(uint32_t serial, const char* address, uint32_t status) {
  if (count_ >= kCapacity || address == nullptr) return false;
  if (std::strcmp(address, "0.0.0.0") == 0) return false;
  for (int i = 0; i < count_; ++i)
    if (std::strncmp(entries_[i].address, address, kAddressSize) == 0) return false;
  Entry& entry = entries_[count_++];
  entry.serial = serial;
  entry.status = status;
  std::snprintf(entry.address, kAddressSize, "%s", address);
  return true;
}

size_t TrackerList::TakeFrom(CSockServer& engine) {
  size_t taken = 0;
  Entry record;
  while (engine.TakeTrackerInfo(&record.serial, record.address, &record.status)) {
    Add(record.serial, record.address, record.status);
    ++taken;
  }
  return taken;
}

} // namespace netrova
