// The survey before a write: discovery requests one after another, whose
// answers are united, until what is wanted has answered often enough to say
// that nothing else of it hides behind a lost datagram. A serial that
// answers from two addresses in any of the requests is a serial with two
// answerers, however many of the other requests missed one of them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "config/cancel_wait.h"
#include "config/session.h"
#include "link/link_result.h"

namespace netrova::config {

// How many requests a survey sends.
struct SurveyRule {
  int leastRequests = 3;       // on a LAN that shows no loss
  int mostRequests = 3;        // once it shows loss, or while what is wanted has not answered
  double requestSeconds = 0.5; // each request listens this long before the next
};

// What the requests so far show.
struct SurveyCount {
  int sent = 0;            // requests that went out (one that could not counts for nothing)
  int sentAfterWanted = 0; // of them, those after the first in which everything wanted had answered
  bool wantedHeard = false;
  bool lossSeen = false; // an answerer missed a request that went out after its first answer
};

// Whether the survey has heard enough: what is wanted answered, at least
// `leastRequests` went out and one more after that answer; on a LAN that
// shows loss, `mostRequests`. Past `mostRequests` it is over either way.
bool SurveyEnough(const SurveyCount& count, const SurveyRule& rule);

// The answers of a survey, request by request.
class SurveyTally {
 public:
  // A request went out (`sent`) or could not; `heard` is what answered it.
  void Add(bool sent, const std::vector<Sighting>& heard);
  // Everything wanted has answered, in the request just added or before.
  void WantedHeard();

  const SurveyCount& Count() const { return count_; }
  // Every distinct answer (serial and address), in the order first heard.
  const std::vector<Sighting>& Heard() const { return heard_; }

 private:
  SurveyCount count_;
  std::vector<Sighting> heard_;
  std::map<uint64_t, int>
      lastHeard_; // by serial and address: the request (counted from 1) that it last answered
};

// Runs a survey on `session`: `wanted` says whether the answers so far hold
// everything the caller needs. False when cancelled; `tally` holds what was
// heard, `failure` the last send that failed (untouched when none did).
bool RunSurvey(TrackerSession& session, const SurveyRule& rule, const Cancel& cancel,
               const std::function<bool(const std::vector<Sighting>&)>& wanted, SurveyTally* tally,
               std::optional<LinkError>* failure);

} // namespace netrova::config
