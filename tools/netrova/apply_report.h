// The report of `netrova apply`: one row per row of the plan, what became of
// it, as a table, JSON or CSV, and the exit code of the worst row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netrova {

enum class RowResult {
  Confirmed,    // the tracker answers at its planned address, and no longer where it was
  Already,      // it answered there before, with nothing else to change: nothing sent
  SameAddress,  // (DHCP) it answers where it was: the same lease, or no DHCP server answered
  Unconfirmed,  // the command went out; the tracker was not seen where it should be in time
  NotFound,     // the tracker does not answer; nothing sent
  InUse,        // the planned address answers already; nothing sent
  Refused,      // the row's setting is refused; nothing sent
  Failed,       // the command could not be sent, or a step of the system failed
  NotAttempted, // the run ended (interrupted, or after an error) before this row's turn
};

const char* RowResultWord(RowResult result); // "confirmed", "already", ... "not-attempted"
// A row's end as the library gives it (a NetrovaRowResult); an unknown value
// is not-attempted.
RowResult RowResultOf(int result);
// set-ip's exit codes: 0 for the good ones, 1, 2, 3; not-attempted is 130
// (what was interrupted), as the rows it stands for were never tried.
int RowExitCode(RowResult result);

struct ReportRow {
  size_t line = 0; // the plan's line
  uint32_t serial = 0;
  std::string from; // where it answered before; empty when unknown
  std::string to;   // the planned address, or "dhcp"; for a DHCP row that moved, where it went
  RowResult result = RowResult::NotAttempted;
  std::string reason;
  int sends = 0;
  bool viaScratch = false;        // it was moved through a scratch address (a ring of moves)
  std::string mask, gateway;      // a static row's planned ones; empty for a DHCP row
  std::vector<std::string> extra; // the plan's other columns
};

struct ApplyReport {
  std::vector<std::string> extraColumns;
  std::vector<ReportRow> rows;
  // The CSV form as the plan was written, so that the spreadsheet that wrote
  // the plan reads its report the same way.
  std::string lineEnd = "\n";
  bool byteOrderMark = false; // a UTF-8 one
};

// The run in one line: "45 confirmed, 5 already, 0 failed in 8.1 s", with
// the DHCP rows that kept their address and the rows not attempted when
// there are any. Failed counts every row that did not end well.
std::string ApplySummaryText(const ApplyReport& report, double seconds);

// A row of an earlier report that ended well (confirmed, already or
// same-address): where the tracker went, and with what mask and gateway.
struct EarlierRow {
  uint32_t serial = 0;
  std::string to, mask, gateway; // as the report has them; mask and gateway empty when it has none
};

// The good rows of an earlier report, in its CSV or JSON form; other lines
// (a header, a row that ended badly, text that is no report) give none.
std::vector<EarlierRow> ReadEarlierReport(const std::string& text);

// The fields of one CSV line: quoted fields with "" for a quote.
std::vector<std::string> CsvLineFields(const std::string& line);

// The worst row's exit code (0 for a plan with no rows).
int ReportExitCode(const ApplyReport& report);

std::vector<std::string> ReportTable(const ApplyReport& report); // lines, with a header
std::string ReportJson(const ApplyReport& report);               // one object: {"schema": 1, "rows": [...]}
// A header and a line per row, with the report's line end (and mark):
// line, serial, from, to, result, sends, reason, mask, gateway, then the
// plan's other columns; one named like a column of the report's own is
// "plan_" and its name.
std::string ReportCsv(const ApplyReport& report);

// Writes `text` to `path` whole or not at all: a temporary file beside it,
// then a rename. False with the system's words in `error`.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error);
// Whether the temporary file of WriteFileAtomically can be made beside
// `path` (it is made and removed at once). False with the system's words.
bool CanMakeFileBeside(const std::string& path, std::string* error);

} // namespace netrova
