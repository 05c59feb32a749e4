// The one plan that the page applies at a time, on a thread of its own:
// its progress published as it goes, its report kept for download.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tools/netrova/serve/event_hub.h"
#include "tools/netrova/serve/site_api.h"

namespace netrova::serve {

class ApplyJob {
 public:
  explicit ApplyJob(EventHub& hub);
  ~ApplyJob(); // cancels as a stop does, and waits for the end
  ApplyJob(const ApplyJob&) = delete;
  ApplyJob& operator=(const ApplyJob&) = delete;

  // False when a plan is being applied already, or after Close. `steps`: a
  // judgement's order of the same plan, whose commands are told to the page
  // as they go out (none: only the rows' ends are).
  bool Start(const Plan& plan, const ApplySettings& settings, const std::vector<JudgedStep>& steps = {});
  // No plan starts from now on; the running one is cancelled. True when one ran.
  bool Close();
  // The first: no new command, the sent ones watched; the next: their watch ends too.
  // False when nothing runs.
  bool Cancel();
  // Waits for the running plan's end.
  void Wait();

  // The last finished run's report; false when there is none.
  bool Report(ApplyReport* report);

 private:
  void Greet(const EventHub::Sink& sink) const; // under the hub's lock
  std::string StateJson() const;

  EventHub& hub_;
  std::mutex lock_;
  std::condition_variable ended_;
  bool running_ = false;
  bool closed_ = false;
  int cancels_ = 0;
  volatile int cancel_ = 0, cutShort_ = 0; // read by the library atomically
  std::thread thread_;
  // Guarded by the hub's lock: what the page is told.
  std::string state_ = "idle"; // "idle", "running", "cancelling", "done"
  size_t done_ = 0, total_ = 0;
  std::string end_, reason_;
  bool hasReport_ = false;
  ApplyReport report_;
  Plan plan_;
  std::vector<JudgedStep> steps_;
};

} // namespace netrova::serve
