#include "dialogs/set_ip_flow.h"

#include "dialogs/dialog_parts.h"
#include "dialogs/srw_hold.h"

#include <cstring>
#include <set>

namespace netrova {
namespace {

// Serial numbers of the trackers that heard a command with no completed run
// for them since; the dialogs of every host thread read and write it.
class Unsettled {
 public:
  static Unsettled& OfProcess();

  void Add(uint32_t serial) {
    SrwHold hold(lock_);
    serials_.insert(serial);
  }
  void Remove(uint32_t serial) {
    SrwHold hold(lock_);
    serials_.erase(serial);
  }
  bool Holds(uint32_t serial) const {
    SrwHold hold(lock_);
    return serials_.count(serial) != 0;
  }

 private:
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  std::set<uint32_t> serials_;
};

// Made when the module is mapped, before any code of it runs.
SetIpFlow sharedFlow;
Unsettled unsettled;
Unsettled& Unsettled::OfProcess() { return unsettled; }

} // namespace

SetIpFlow& SetIpFlow::Shared() { return sharedFlow; }

bool ParseSerialText(const char* text, uint32_t* serial) {
  if (text == nullptr || serial == nullptr) return false;
  while (*text == ' ') ++text;
  const bool negative = *text == '-';
  if (negative) ++text;
  uint64_t value = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
    value = value * 10 + static_cast<uint64_t>(*text - '0');
    if (value > UINT32_MAX) return false;
  }
  while (*text == ' ') ++text;
  if (digits == 0 || *text != '\0') return false;
  if (negative && value > uint64_t{1} << 31) return false;
  *serial = negative ? static_cast<uint32_t>(0 - value) : static_cast<uint32_t>(value);
  return true;
}

NewAddressVerdict JudgeNewAddress(config::NewAddressFinding finding) {
  switch (finding) {
    case config::NewAddressFinding::Free: return NewAddressVerdict::Send;
    case config::NewAddressFinding::OwnAddress:
    case config::NewAddressFinding::ProbeAnswered:
    case config::NewAddressFinding::ArpAnswered:
    case config::NewAddressFinding::NeighbourHeld: return NewAddressVerdict::Used;
    case config::NewAddressFinding::CannotCheck:
    case config::NewAddressFinding::Cancelled: break;
  }
  return NewAddressVerdict::NotChecked;
}

void SetIpFlow::Press() {
  SrwHold hold(lock_);
  sent_ = false;
}

int SetIpFlow::Tick() {
  SrwHold hold(lock_);
  return ++ticks_;
}

void SetIpFlow::MarkSent() {
  SrwHold hold(lock_);
  sent_ = true;
}

bool SetIpFlow::Sent() const {
  SrwHold hold(lock_);
  return sent_;
}

bool SetIpFlow::Done() const {
  SrwHold hold(lock_);
  return sent_ && ticks_ >= kTicksPerRun;
}

void SetIpFlow::Complete() {
  SrwHold hold(lock_);
  ticks_ = 0;
}

int SetIpFlow::Ticks() const {
  SrwHold hold(lock_);
  return ticks_;
}

void SetIpAim::Open(uint32_t serial, const char* address) {
  serial_ = serial;
  dialogs::CopyText(address_, sizeof address_, address);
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
  dialogs::CopyText(address_, sizeof address_, address);
  known_ = true;
}

} // namespace netrova
