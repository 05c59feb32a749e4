// The run of a plan whose steps are ordered (config/apply.h): each command
// sent once what it waits for is confirmed, a bounded number in flight,
// shared discovery rounds that confirm them, resend them or see them kept.
#pragma once

#include <cstddef>
#include <set>

#include "config/apply.h"
#include "config/session.h"

namespace netrova::config {

// Gives row `i` of `outcome` its end, and counts it in `ended`.
void EndRow(ApplyOutcome* outcome, std::set<size_t>* ended, size_t i, RowEnd end, RowWhy why);

// Runs `outcome->steps` through `session`, whose survey found the rows'
// trackers: every row that a step serves ends here (in `outcome->rows`,
// counted in `ended`, which holds the rows that ended before the run).
void RunSteps(const ApplyRequest& request, TrackerSession& session, ApplyOutcome* outcome,
              std::set<size_t>* ended);

} // namespace netrova::config
