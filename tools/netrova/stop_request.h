// Ctrl-C and SIGTERM (on Windows the console's Ctrl-C, Ctrl-Break and close
// events) as an event, so that a command that runs until it is stopped can
// end cleanly, with its own exit code.
#pragma once

#include "platform/event.h"

namespace netrova {

class StopRequest {
 public:
  // From now on these signals set Event() instead of ending the process.
  // Make it before any other thread starts (POSIX: the signals are blocked
  // in every thread but one of its own, which waits for them).
  StopRequest();
  // On Windows the console's events end the process again. The POSIX
  // signals stay blocked, so that a second Ctrl-C does not cut short the
  // end of a command that is ending anyway.
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  platform::Event& Event() { return stop_; }

  struct Impl;

 private:
  platform::Event stop_;
  Impl* impl_;
};

} // namespace netrova
