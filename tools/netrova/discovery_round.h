// One discovery through an engine of its own, for the commands that list
// trackers themselves: the tracker port is held only while the round
// listens, and what the engine ran into comes back as values.
#pragma once

#include "link/link_result.h"
#include "link/tracker_list.h"
#include "platform/event.h"

namespace netrova {

struct DiscoveryRound {
  LinkResult started;         // what the engine's start ran into
  LinkResult sent;            // what sending the request ran into
  bool interfaceKnown = true; // false when no interface of the host holds `through`
  bool stopped = false;       // `stop` was set before the time was up
  TrackerList trackers;       // the distinct trackers that answered, in the order first heard
};

// Takes the tracker port, sends the discovery request (only out of the
// interface that holds the dotted address `through`, when it is given),
// keeps what answers within `seconds` or until `stop` (when given) is set,
// and gives the port back. Nothing is sent when the start failed or no
// interface holds `through`.
DiscoveryRound RunDiscoveryRound(double seconds, const char* through, platform::Event* stop);

} // namespace netrova
