#include "dialogs/dhcp_flow.h"

namespace netrova {

DhcpFlow& DhcpFlow::Shared() {
  static DhcpFlow flow;
  return flow;
}

int DhcpFlow::Press() {
  std::lock_guard<std::mutex> hold(lock_);
  counter_ += kPressStep;
  return counter_;
}

const char* DhcpFlow::Probed(bool answered) {
  std::lock_guard<std::mutex> hold(lock_);
  gateway_ = answered;
  return answered ? kStarting : kNoDhcp;
}

DhcpFlow::Tick DhcpFlow::Advance() {
  std::lock_guard<std::mutex> hold(lock_);
  counter_ += gateway_ ? kAnsweredStep : kSilentStep;
  return {counter_, counter_ >= kEnd};
}

const char* DhcpFlow::Complete() {
  std::lock_guard<std::mutex> hold(lock_);
  counter_ = 0;
  return gateway_ ? kDone : kDefaultApplied;
}

int DhcpFlow::Counter() const {
  std::lock_guard<std::mutex> hold(lock_);
  return counter_;
}

bool DhcpFlow::Gateway() const {
  std::lock_guard<std::mutex> hold(lock_);
  return gateway_;
}

} // namespace netrova
