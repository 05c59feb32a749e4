// Where `netrova apply --report FILE` may write, judged before anything is
// sent: never over the plan it reports on, never over a file that holds
// something else (unless asked to), and only where a file can be made.
#pragma once

#include <string>

namespace netrova {

// True when `bytes` (the start of a file) is a report of `netrova apply`, in
// its CSV or its JSON form; an empty file counts as one (nothing is lost).
bool IsApplyReport(const std::string& bytes);

// Whether the report may go to `report` for the plan read from `plan` ("-"
// for standard input). False with the words, which name `report` itself.
// `force`: an existing file that is no report may be replaced; the plan's
// own file never is.
bool CheckReportTarget(const std::string& report, const std::string& plan, bool force, std::string* error);

} // namespace netrova
