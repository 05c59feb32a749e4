// The tracker port within this process: one engine holds it, and every call
// of the process that needs it shares that engine, side by side. The first
// user opens it, the last one closes it and so gives the port back. Each
// user has an engine of its own on the shared socket, with its own
// destination, interface choice and tracer, which hears every reply that
// arrives on the port while the user is joined. A child forked while the
// port is held starts with it free: it closes its copy of the socket (the
// parent's stays open), and the users it inherited are nobody's.
//
// The engines of the share send and receive through the EngineIo the process
// had chosen when they were made (netrova::ChooseEngineIo, link/engine_io.h):
// the system's, unless a test program chose one with faults.
#pragma once

#include <cstdint>
#include <memory>

#include "link/datagram_trace.h"
#include "link/link_result.h"
#include "link/sock_server.h"
#include "platform/event.h"

namespace netrova {

class EngineShare {
 public:
  EngineShare();
  ~EngineShare(); // leaves
  EngineShare(const EngineShare&) = delete;
  EngineShare& operator=(const EngineShare&) = delete;

  // Joins the process's engine, opening it (and so binding the tracker port)
  // when nobody holds it. `replyEvent` is set while replies wait for this
  // user; its sends go to `tracer` (null: untraced), and while any traced
  // user is joined, so do the datagrams the port receives. What opening the
  // port ran into; on a failure nothing is joined.
  LinkResult Join(platform::Event* replyEvent, DatagramTracer tracer, void* context);
  bool Joined() const { return mine_ != nullptr; }

  // This user's engine; only while joined.
  CSockServer& Engine() { return *mine_; }

  // Stops hearing replies; the last user to leave closes the port.
  void Leave();

 private:
  std::unique_ptr<CSockServer> mine_;
  bool traced_ = false;
  uint64_t generation_ = 0; // of the process's engine it joined (see the fork above)
};

} // namespace netrova
