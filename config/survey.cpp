#include "config/survey.h"

namespace netrova::config {

namespace {
uint64_t KeyOf(const Sighting& seen) { return uint64_t(seen.serial) << 32 | seen.address; }
} // namespace

bool SurveyEnough(const SurveyCount& count, const SurveyRule& rule) {
  if (count.sent >= rule.mostRequests) return true;
  if (!count.wantedHeard || count.sentAfterWanted < 1) return false;
  return count.sent >= (count.lossSeen ? rule.mostRequests : rule.leastRequests);
}

void SurveyTally::Add(bool sent, const std::vector<Sighting>& heard) {
  // An answer is evidence enough that the request went out.
  if (!sent && heard.empty()) return;
  ++count_.sent;
  if (count_.wantedHeard) ++count_.sentAfterWanted;
  std::map<uint64_t, bool> answered;
  for (const Sighting& seen : heard) {
    const uint64_t key = KeyOf(seen);
    if (lastHeard_.count(key) == 0) heard_.push_back(seen);
    lastHeard_[key] = count_.sent;
  }
  // Nothing has answered yet: every request lost, or nobody there.
  if (lastHeard_.empty()) count_.lossSeen = true;
  for (const auto& [key, last] : lastHeard_)
    if (last != count_.sent) count_.lossSeen = true;
}

void SurveyTally::WantedHeard() { count_.wantedHeard = true; }

bool RunSurvey(TrackerSession& session, const SurveyRule& rule, const Cancel& cancel,
               const std::function<bool(const std::vector<Sighting>&)>& wanted, SurveyTally* tally,
               std::optional<LinkError>* failure) {
  // Bounded even when no request can go out: each try costs its time.
  for (int tries = 0; tries < rule.mostRequests && !SurveyEnough(tally->Count(), rule); ++tries) {
    std::vector<Sighting> heard;
    LinkResult sent;
    if (!session.Round(rule.requestSeconds, cancel, &heard, &sent)) return false;
    for (const LinkError& error : sent)
      if (error.step == LinkStep::Send) *failure = error;
    tally->Add(!sent.Failed(LinkStep::Send), heard);
    if (!tally->Count().wantedHeard && wanted(tally->Heard())) tally->WantedHeard();
  }
  return true;
}

} // namespace netrova::config
