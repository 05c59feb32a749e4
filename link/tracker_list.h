// The distinct trackers of one discovery: told apart by address text, kept
// in the order first heard, at most kCapacity of them: the list of a timed
// auto-detection run and of a round of netrova's discoveries. The connection
// dialog keeps its rows in its list control instead.
#pragma once

#include <cstddef>
#include <cstdint>

class CSockServer;

namespace netrova {

class TrackerList {
 public:
  static constexpr int kCapacity = 100;
  static constexpr size_t kAddressSize = 16; // dotted text or "<unknown ip>", with terminator

  struct Entry {
    uint32_t serial = 0;
    uint32_t status = 1;
    char address[kAddressSize] = {};
  };

  // Keeps the record when its address is new and room is left: true then.
  // Once the list is full, records are dropped without a look. The address
  // 0.0.0.0 is no tracker's and is never kept.
  bool Add(uint32_t serial, const char* address, uint32_t status);

  // Takes every record waiting in `engine` and adds each; how many were taken.
  size_t TakeFrom(CSockServer& engine);

  int Count() const { return count_; }
  bool Full() const { return count_ == kCapacity; }
  const Entry& operator[](int index) const { return entries_[index]; }

 private:
  Entry entries_[kCapacity];
  int count_ = 0;
};

} // namespace netrova
