#include "dialogs/set_ip_flow.h"

#include <cstring>
#include <mutex>
#include <set>

namespace netrova {
namespace {

// Serial numbers of the trackers that heard a command with no completed run
// for them since; the dialogs of every host thread read and write it.
class Unsettled {
 public:
  static Unsettled& OfProcess() {
    static Unsettled trackers;
    return trackers;
  }

  void Add(uint32_t serial) {
    std::lock_guard<std::mutex> hold(lock_);
    serials_.insert(serial);
  }
  void Remove(uint32_t serial) {
    std::lock_guard<std::mutex> hold(lock_);
    serials_.erase(serial);
  }
  bool Holds(uint32_t serial) const {
    std::lock_guard<std::mutex> hold(lock_);
    return serials_.count(serial) != 0;
  }

 private:
  mutable std::mutex lock_;
  std::set<uint32_t> serials_;
};

void CopyAddress(char* out, const char* text) {
  size_t n = text != nullptr ? std::strlen(text) : 0;
  if (n > SetIpAim::kAddressSize - 1) n = SetIpAim::kAddressSize - 1;
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

} // namespace

SetIpFlow& SetIpFlow::OfThisThread() {
  static thread_local SetIpFlow flow;
  return flow;
}

void SetIpAim::Open(uint32_t serial, const char* address) {
  serial_ = serial;
  CopyAddress(address_, address);
  known_ = !Unsettled::OfProcess().Holds(serial);
}

const char* SetIpAim::Target() const { return known_ ? address_ : kEveryone; }

void SetIpAim::Sent(uint32_t serial) {
  Unsettled::OfProcess().Add(serial);
  if (serial == serial_) known_ = false;
}

void SetIpAim::Completed(uint32_t serial, const char* address) {
  Unsettled::OfProcess().Remove(serial);
  if (serial != serial_) return; // a command for another serial left this tracker where it was
  CopyAddress(address_, address);
  known_ = true;
}

} // namespace netrova
