// Ctrl-C and SIGTERM (on Windows the console's Ctrl-C, Ctrl-Break and close
// events) as a request to stop, so that a command that runs until it is
// stopped can end cleanly, with its own exit code.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace netrova {

class StopRequest {
 public:
  // From now on these signals stop the command instead of ending the
  // process. Make it before any other thread starts (POSIX: the signals are
  // blocked in every thread but one of its own, which waits for them).
  StopRequest();
  // On Windows the console's events end the process again. The POSIX
  // signals stay blocked, so that a Ctrl-C after the command's end does not
  // cut short the end of the process.
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  // True once stopped.
  bool Stopped();
  // Waits up to `milliseconds` for the stop; true when it came.
  bool WaitFor(uint32_t milliseconds);
  // While set, `hook` is called (on the thread that takes the signal) each
  // time a stop comes, and at once when one has come already: to cancel a
  // wait of the library. Empty: none.
  void OnStop(std::function<void()> hook);

  void Stop(); // what the signals do

  struct Impl;

 private:
  std::mutex lock_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::function<void()> hook_;
  Impl* impl_;
};

} // namespace netrova
