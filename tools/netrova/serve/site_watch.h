// The site as `netrova watch` sees it, round after round on a thread of its
// own, each change published to the page as it is heard.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/netrova/serve/event_hub.h"
#include "tools/netrova/serve/site_api.h"
#include "tools/netrova/watch_table.h"

namespace netrova::serve {

class SiteWatch {
 public:
  // Rounds every `every` seconds, each listening at most 1 s (half of `every`).
  SiteWatch(EventHub& hub, double every);
  ~SiteWatch(); // stops and joins
  SiteWatch(const SiteWatch&) = delete;
  SiteWatch& operator=(const SiteWatch&) = delete;

  void Start();
  void Stop();

  // The trackers present now, by serial: (serial, address).
  std::vector<std::pair<uint32_t, std::string>> Present();

 private:
  void Run();
  void Greet(const EventHub::Sink& sink) const; // under the hub's lock
  std::string RoundJson() const;

  EventHub& hub_;
  double every_;
  DiscoveryRounds rounds_;
  WatchTable table_; // guarded by the hub's lock
  int round_ = 0;    // guarded by the hub's lock
  int64_t roundAt_ = 0;
  std::string warning_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

} // namespace netrova::serve
