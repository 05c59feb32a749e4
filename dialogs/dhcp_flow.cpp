#include "dialogs/dhcp_flow.h"

namespace netrova {

DhcpFlow& DhcpFlow::OfThisThread() {
  static thread_local DhcpFlow flow;
  return flow;
}

int DhcpFlow::Press() {
  counter_ += kPressStep;
  return counter_;
}

const char* DhcpFlow::Probed(bool answered) {
  gateway_ = answered;
  return answered ? kStarting : kNoDhcp;
}

DhcpFlow::Tick DhcpFlow::Advance() {
  counter_ += gateway_ ? kAnsweredStep : kSilentStep;
  return {counter_, counter_ >= kEnd};
}

const char* DhcpFlow::Complete() {
  counter_ = 0;
  return gateway_ ? kDone : kDefaultApplied;
}

int DhcpFlow::Counter() const { return counter_; }

bool DhcpFlow::Gateway() const { return gateway_; }

} // namespace netrova
