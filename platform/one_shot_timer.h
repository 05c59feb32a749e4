// Sets an event once, after a delay, without running any of our code on the
// timer's side: nothing is left to call into when the timer is cancelled.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/event.h"

namespace netrova::platform {

class OneShotTimer {
 public:
  OneShotTimer();
  ~OneShotTimer(); // cancels
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

  // Arms the timer, replacing one that is pending. False when the system
  // refuses the delay; nothing is armed then.
  bool Start(uint32_t delayMs, Event& event);
  void Cancel();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

} // namespace netrova::platform
