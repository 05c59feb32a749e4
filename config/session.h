// The tracker session: a user of the process's one engine on the tracker
// port (link/engine_share.h), joined for as long as one or more operations
// need it, and discovery in rounds through it: to list trackers, to find one
// by its serial before a command, and to see where it answers afterwards.
// Sessions of several threads, and one opened from inside a callback of
// another, run side by side on the shared port, and each hears every reply
// that arrives while it is open. Every operation on a session runs on the
// thread that owns it; several operations may follow each other on one
// session and share its rounds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "config/cancel_wait.h"
#include "config/host_networks.h"
#include "link/engine_share.h"
#include "link/link_result.h"
#include "link/sock_server.h"
#include "platform/event.h"

namespace netrova::config {

// One answer to a discovery request.
struct Sighting {
  uint32_t serial = 0;
  uint32_t address = 0; // address number of the reply's source
  uint32_t status = 1;
};

// Whether `items` holds `item`.
bool Holds(const std::vector<uint32_t>& items, uint32_t item);

// The addresses `serial` answered from in `heard`, each once, in address order.
std::vector<uint32_t> AddressesOf(const std::vector<Sighting>& heard, uint32_t serial);

class TrackerSession {
 public:
  TrackerSession();
  ~TrackerSession(); // stops the receiver, closes the socket, gives the port back
  TrackerSession(const TrackerSession&) = delete;
  TrackerSession& operator=(const TrackerSession&) = delete;

  // Joins the process's engine on the tracker port, opening it when no call
  // of this process holds it. While another program holds the port, asks
  // again for up to `portWaitMs`. What the last start ran into (a taken port
  // is a Bind failure with the system's code for "address in use"), or a
  // cancel.
  struct Opened {
    LinkResult failure; // empty when the port is ours
    bool cancelled = false;
    bool takenHere = false; // never: the calls of this process share the port
  };
  Opened Open(uint32_t portWaitMs, const Cancel& cancel);

  // The interfaces and own addresses read when the session opened.
  const Interfaces& HostInterfaces() const { return interfaces_; }
  const std::vector<uint32_t>& OwnAddresses() const { return own_; }

  // Later discovery requests leave only through interface `index`.
  // False, and nothing changes, when no interface of the session has it.
  bool LimitDiscoveryTo(uint32_t index);

  // Sends one discovery request and hands every distinct answer (serial and
  // address) that arrives within `seconds` to `heard`, in the order first
  // heard; what the send ran into goes to `sent` (may be null). A reply whose
  // source is 0.0.0.0, or the network or broadcast address of a network of
  // this host, is no tracker's and is dropped. False when cancelled.
  bool Round(double seconds, const Cancel& cancel, const std::function<void(const Sighting&)>& heard,
             LinkResult* sent);
  // The same, gathered into a list.
  bool Round(double seconds, const Cancel& cancel, std::vector<Sighting>* heard, LinkResult* sent);

  // Takes and drops every answer that arrives within `seconds`, sending
  // nothing: what comes before a command had time to act says nothing of it.
  bool Ignore(double seconds, const Cancel& cancel);

  // Sends one discovery request, for a front that paces itself and takes
  // the answers with Take; what the send ran into. Later commands of the
  // engine go to everyone until it is aimed again.
  LinkResult Request();

  // Takes one answer that waits, without waiting for one, for a front
  // that paces itself: answers no tracker gives (as Round drops them) are
  // taken and dropped on the way. False when none waits, or the session is
  // not open. Replies() is set while answers wait.
  bool Take(Sighting* seen);
  platform::Event& Replies() { return reply_; }

  // Open has joined the engine, and the session has not shut since.
  bool IsOpen() const { return share_.Joined(); }

  // This session's own engine on the shared port: its destination and
  // interface choice are its own. Only while open.
  CSockServer& Engine() { return share_.Engine(); }

 private:
  bool Gather(double seconds, const Cancel& cancel, const std::function<void(const Sighting&)>& take);
  void Shut();

  platform::Event reply_;
  EngineShare share_;
  Interfaces interfaces_;
  std::vector<uint32_t> own_;
};

} // namespace netrova::config
