// What an operation of the socket engine ran into, as values: each failed
// step with its Winsock code. The engine never talks to the user; whoever
// owns it turns these into words where the user is spoken to.
#pragma once

#include <cstddef>

namespace netrova {

// The step of an engine operation that failed.
enum class LinkStep {
  StartSockets,      // the sockets library would not start
  SocketVersion,     // it started, but not with version 2.2
  CreateSocket,      // no datagram socket could be had
  Bind,              // the tracker port could not be bound (another program holds it)
  SetBroadcast,      // SO_BROADCAST
  SetReceiveTimeout, // SO_RCVTIMEO
  StartReceiver,     // the receive thread could not be created
  Send,              // a datagram did not go out
  SetReuseAddress,   // SO_REUSEADDR after the discovery request
};

struct LinkError {
  LinkStep step;
  int code; // the Winsock code; 0 where the step has none
};

// The failures of one operation, in the order they happened; true when there
// were none. An operation that goes on past a failure may record several.
class LinkResult {
 public:
  static constexpr size_t kMaxErrors = 4;

  LinkResult() = default;
  LinkResult(LinkStep step, int code) { Add(step, code); }

  void Add(LinkStep step, int code) {
    if (count_ < kMaxErrors) errors_[count_++] = LinkError{step, code};
  }
  void Add(const LinkResult& other) {
    for (const LinkError& error : other) Add(error.step, error.code);
  }
  // True when nothing failed.
  explicit operator bool() const { return count_ == 0; }
  bool Failed(LinkStep step) const {
    for (const LinkError& error : *this)
      if (error.step == step) return true;
    return false;
  }

  const LinkError* begin() const { return errors_; }
  const LinkError* end() const { return errors_ + count_; }
  size_t size() const { return count_; }

 private:
  LinkError errors_[kMaxErrors] = {};
  size_t count_ = 0;
};

// One datagram sent out of several interfaces, `errors[i]` the Winsock code
// of the send out of the i-th (0 where it went out): it went out when any
// interface carried it; only when none did is it a failure, the first one.
inline LinkResult BroadcastOutcome(const int* errors, size_t count) {
  int first = 0;
  for (size_t i = 0; i < count; ++i) {
    if (errors[i] == 0) return {};
    if (first == 0) first = errors[i];
  }
  if (count == 0) return {};
  return {LinkStep::Send, first};
}

} // namespace netrova
