// Reading a site plan: a CSV file (RFC 4180) whose header names its columns
// in any order, one tracker per row. Pure: bytes in, rows and errors out,
// each error with its line and column; nothing here sends or judges an
// address against the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/netrova/plan_text.h"

namespace netrova {

// What a plan may hold at most: a site is tens to hundreds of trackers.
constexpr size_t kPlanMaxBytes = 4 * 1024 * 1024;
constexpr size_t kPlanMaxRows = 10000;

// One error of a plan, where it was found. Line and column count from 1;
// column 0 means the whole line (or, with line 0, the whole file).
struct PlanError {
  size_t line = 0;
  size_t column = 0;
  std::string column_name; // the header's name of the column, when known
  std::string what;
};

// One row of the plan as it was written, and what it asks for.
struct PlanRow {
  size_t line = 0; // where the row starts
  uint32_t serial = 0;
  bool dhcp = false;    // "dhcp" in the address column
  uint32_t address = 0; // address numbers (host order); 0 for a DHCP row
  uint32_t mask = 0;
  uint32_t gateway = 0;           // 0: none
  std::vector<std::string> extra; // the other columns, in the header's order
};

struct Plan {
  std::vector<std::string> extra_columns; // names of the columns the plan keeps but does not use
  std::vector<PlanRow> rows;
  std::vector<PlanError> errors; // every error found; a plan with any is not applied
  // Where the header put each required column (from 1; 0 when it has none).
  size_t serial_column = 0, address_column = 0, mask_column = 0, gateway_column = 0;
  // How the file was written, for a report in the same form.
  PlanEncoding encoding = PlanEncoding::Utf8;
  bool byte_order_mark = false;
  std::string line_end = "\n";
  char separator = ',';
  size_t rows_left_out = 0; // rows without a planned address in the address column asked for
};

// Reads a whole plan. Takes UTF-8 with or without a byte-order mark, UTF-16
// with one, and other bytes as Windows-1252 (then its serial, address, mask
// and gateway fields must be ASCII); fields separated by commas, semicolons
// or tabs, whichever splits the header into its columns; CRLF line ends;
// skips blank lines and lines that begin with '#'. A row's serial is
// decimal, its address dotted decimal or "dhcp" (then mask and gateway
// are empty), its mask dotted decimal or "/N", its gateway dotted decimal,
// with 0.0.0.0 or empty meaning none. Checks each row's syntax and that no
// serial and no address is planned twice; the address rules with the mask
// are the caller's (the same as for a single command).
// `addressColumn` names the column of the planned addresses; another than
// "address" leaves out the rows where it is empty, and "address" is then a
// column like any other.
Plan ReadPlan(const std::string& bytes, const std::string& addressColumn = "address");

// "line 4, column 3 (mask): ..." as one line of text.
std::string PlanErrorText(const PlanError& error);

// {"errors": [{"line": 4, "column": 3, "field": "mask", "text": "..."}, ...]}
// and a line end; line, column and field null where the error has none.
std::string PlanErrorsJsonText(const std::vector<PlanError>& errors);

} // namespace netrova
