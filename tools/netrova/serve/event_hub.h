// The page's live feed: events in one order for every subscriber. A source
// changes its state and publishes under the hub's lock, and a new subscriber
// is greeted with every source's state under the same lock, so that no page
// misses a change or sees one twice.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace netrova::serve {

class EventHub {
 public:
  // Takes one event as a Server-Sent Events frame; called under the hub's
  // lock, so it must only queue the text.
  using Sink = std::function<void(const std::string& frame)>;
  // Publishes a source's whole state to one new subscriber.
  using Greeter = std::function<void(const Sink& sink)>;

  // "event: NAME\ndata: DATA\n\n", with DATA on one line.
  static std::string Frame(const std::string& name, const std::string& data);

  void AddGreeter(Greeter greeter);
  // The sink gets every source's state, then every later event, until it is removed.
  int Subscribe(Sink sink);
  // When it returns, the sink is not running and is never called again.
  void Unsubscribe(int id);

  // Runs `change` under the hub's lock; `publish` within it reaches every subscriber.
  void Change(
      const std::function<void(const std::function<void(const std::string&, const std::string&)>&)>& change);

 private:
  std::mutex lock_;
  std::vector<Greeter> greeters_;
  std::map<int, Sink> sinks_;
  int next_ = 1;
};

} // namespace netrova::serve
