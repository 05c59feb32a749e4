// A discovery: a session of its own, one or more requests within the time
// asked for, the distinct trackers that answer (by serial and address), each
// with the hardware address this host's neighbour table holds for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/cancel_wait.h"
#include "config/hardware.h"
#include "link/link_result.h"

namespace netrova::config {

struct DiscoverRequest {
  double seconds = 2;
  std::string through; // an interface name or an address this host holds; empty: every interface
  int requests = 1;
};

// How long request `index` (from 0) of a round of `requests` listens before
// the next goes out, in a discovery of `seconds`: the requests spread over
// the first half, and the last listens through the second. One request
// listens for all of it. A lossy LAN loses a request now and then; the next
// one is heard.
//
// Where the answers to all but the last of them show loss (a tracker missed
// one, or none answered at all), the round sends as many again: the last of
// the first ones and the extra ones go out over the third quarter, and the
// last listens through the fourth. `lossSeen` is that evidence, and counts
// from request `requests - 1` on.
double RequestListens(double seconds, int requests, int index, bool lossSeen = false);

// How many requests a round of `requests` sends in all, with or without the
// evidence of loss. One request is only ever one.
int RequestsInRound(int requests, bool lossSeen);

// Whether the answers so far show loss: `answers` holds, for each tracker
// heard, how many of `requests` requests it answered.
bool AnswersShowLoss(const std::vector<int>& answers, int requests);

struct FoundTracker {
  uint32_t serial = 0;
  uint32_t address = 0; // address number
  uint32_t status = 1;
  Hardware hardware;
};

// How a discovery ended.
enum class DiscoverEnd {
  Done,
  PortTaken,   // another program holds the tracker port
  NoInterface, // no interface of this host has the name or address asked for, or it has none to send on
  System,      // a step failed: `failure` says which, with its code
  Cancelled,
};

struct DiscoverReport {
  DiscoverEnd end = DiscoverEnd::Done;
  LinkError failure{LinkStep::Send, 0}; // for System
  LinkResult sendTrouble; // sends that failed while at least one went out: no failure of the discovery
};

// Runs the discovery on the calling thread and hands each tracker to
// `found` once, as soon as its hardware address is known (or known to be
// unknown). Nothing is sent when the port could not be had or the interface
// is unknown; a discovery whose every request failed to leave ends System.
DiscoverReport Discover(const DiscoverRequest& request, const Cancel& cancel,
                        const std::function<void(const FoundTracker&)>& found);

} // namespace netrova::config
