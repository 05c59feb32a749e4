// The distinct trackers of one timed auto-detection run: told apart by
// address, kept in the order first heard, at most kCapacity of them. The
// connection dialog keeps its rows in its list control instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ipv4/ipv4.h"

namespace netrova {

class TrackerList {
 public:
  static constexpr int kCapacity = 100;
  static constexpr size_t kAddressSize = 16; // dotted text or "<unknown ip>", with terminator

  struct Entry {
    uint32_t serial = 0;
    uint32_t status = 1;
    Ipv4Address at;                  // what tells the trackers apart
    char address[kAddressSize] = {}; // its dotted text, as the host's record carries it
  };

  // Keeps the record when its address is new and room is left: true then.
  // Once the list is full, records are dropped without a look. The address
  // 0.0.0.0 is no tracker's and is never kept.
  bool Add(uint32_t serial, Ipv4Address address, uint32_t status);
  // The same for dotted text; text that is no dotted address is not kept.
  bool Add(uint32_t serial, const char* address, uint32_t status);

  int Count() const { return count_; }
  bool Full() const { return count_ == kCapacity; }
  const Entry& operator[](int index) const { return entries_[index]; }

 private:
  Entry entries_[kCapacity];
  int count_ = 0;
};

} // namespace netrova
