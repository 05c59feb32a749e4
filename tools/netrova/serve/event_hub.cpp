#include "tools/netrova/serve/event_hub.h"

namespace netrova::serve {

std::string EventHub::Frame(const std::string& name, const std::string& data) {
  std::string frame = "event: " + name + "\ndata: ";
  for (char c : data) frame += c == '\n' || c == '\r' ? ' ' : c;
  return frame + "\n\n";
}

void EventHub::AddGreeter(Greeter greeter) {
  std::lock_guard<std::mutex> hold(lock_);
  greeters_.push_back(std::move(greeter));
}

int EventHub::Subscribe(Sink sink) {
  std::lock_guard<std::mutex> hold(lock_);
  for (const Greeter& greet : greeters_) greet(sink);
  sinks_[next_] = std::move(sink);
  return next_++;
}

void EventHub::Unsubscribe(int id) {
  std::lock_guard<std::mutex> hold(lock_);
  sinks_.erase(id);
}

void EventHub::Change(
    const std::function<void(const std::function<void(const std::string&, const std::string&)>&)>& change) {
  std::lock_guard<std::mutex> hold(lock_);
  change([this](const std::string& name, const std::string& data) {
    const std::string frame = Frame(name, data);
    for (auto& entry : sinks_) entry.second(frame);
  });
}

} // namespace netrova::serve
