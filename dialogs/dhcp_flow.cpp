/*
 * Keeps a DHCP run's counter and gateway flag, each step under the lock, so the probe's latest
 * answer sets the pace of later ticks.
 */
#include "dialogs/dhcp_flow.h"

#include "dialogs/srw_hold.h"

namespace netrova {
namespace {

// Made when the module is mapped, before any code of it runs.
DhcpFlow shared;

} // namespace

DhcpFlow& DhcpFlow::Shared() { return shared; }

int DhcpFlow::Press() {
  SrwHold hold(lock_);
  counter_ += kPressStep;
  return counter_;
}

const char* DhcpFlow::Probed(bool answered) {
  SrwHold hold(lock_);
  gateway_ = answered;
  return answered ? kStarting : kNoDhcp;
}

DhcpFlow::Tick DhcpFlow::Advance() {
  SrwHold hold(lock_);
  // After one press from 0, the counter reaches 600 in 99 answered ticks (6 + 99 * 6) or 594
  // silent ones.
  counter_ += gateway_ ? kAnsweredStep : kSilentStep;
  return {counter_, counter_ >= kEnd};
}

const char* DhcpFlow::Complete() {
  SrwHold hold(lock_);
  counter_ = 0;
  return gateway_ ? kDone : kDefaultApplied;
}

int DhcpFlow::Counter() const {
  SrwHold hold(lock_);
  return counter_;
}

bool DhcpFlow::Gateway() const {
  SrwHold hold(lock_);
  return gateway_;
}

} // namespace netrova
