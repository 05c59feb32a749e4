#include "tools/netrova/apply_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "netrova_config.h"
#include "tools/netrova/outcome.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace netrova {

// These words are part of the report format. EarlierLeases compares against "confirmed", "already"
// and "same-address", so renaming one of them here must be matched there.
const char* RowResultWord(RowResult result) {
  switch (result) {
    case RowResult::Confirmed: return "confirmed";
    case RowResult::Already: return "already";
    case RowResult::SameAddress: return "same-address";
    case RowResult::Unconfirmed: return "unconfirmed";
    case RowResult::NotFound: return "not-found";
    case RowResult::InUse: return "in-use";
    case RowResult::Refused: return "refused";
    case RowResult::Failed: return "failed";
    case RowResult::NotAttempted: return "not-attempted";
  }
  return "not-attempted";
}

RowResult RowResultOf(int result) {
  switch (result) {
    case NETROVA_ROW_CONFIRMED: return RowResult::Confirmed;
    case NETROVA_ROW_ALREADY: return RowResult::Already;
    case NETROVA_ROW_SAME_ADDRESS: return RowResult::SameAddress;
    case NETROVA_ROW_UNCONFIRMED: return RowResult::Unconfirmed;
    case NETROVA_ROW_NOT_FOUND: return RowResult::NotFound;
    case NETROVA_ROW_IN_USE: return RowResult::InUse;
    case NETROVA_ROW_REFUSED: return RowResult::Refused;
    case NETROVA_ROW_FAILED: return RowResult::Failed;
    default: return RowResult::NotAttempted;
  }
}

// The codes double as a ranking, since ReportExitCode takes the largest. That puts an interrupted
// row, at 130, above every other result.
int RowExitCode(RowResult result) {
  switch (result) {
    case RowResult::Confirmed:
    case RowResult::Already:
    case RowResult::SameAddress: return 0;
    case RowResult::Unconfirmed:
    case RowResult::NotFound:
    case RowResult::InUse: return 1;
    case RowResult::Refused: return 2;
    case RowResult::Failed: return 3;
    case RowResult::NotAttempted: return 130;
  }
  return 130;
}

std::string ApplySummaryText(const ApplyReport& report, double seconds) {
  size_t confirmed = 0, already = 0, same = 0, failed = 0, notAttempted = 0;
  for (const ReportRow& row : report.rows) {
    switch (row.result) {
      case RowResult::Confirmed: ++confirmed; break;
      case RowResult::Already: ++already; break;
      case RowResult::SameAddress: ++same; break;
      case RowResult::NotAttempted: ++notAttempted; break;
      default: ++failed; break;
    }
  }
  std::string text = std::to_string(confirmed) + " confirmed, " + std::to_string(already) + " already, ";
  if (same != 0) text += std::to_string(same) + " same-address, ";
  text += std::to_string(failed) + " failed";
  if (notAttempted != 0) text += ", " + std::to_string(notAttempted) + " not attempted";
  char time[32];
  std::snprintf(time, sizeof time, " in %.1f s", seconds);
  return text + time;
}

std::vector<std::string> CsvLineFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else if (c != '\r' || quoted) {
      fields.back() += c;
    }
  }
  return fields;
}

std::vector<EarlierRow> ReadEarlierReport(const std::string& text) {
  std::vector<EarlierRow> rows;
  const auto good = [](const std::string& result) {
    return result == "confirmed" || result == "already" || result == "same-address";
  };
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    EarlierRow row;
    std::string serial, result;
    if (line.find("{\"line\"") != std::string::npos) {
      // {"line": 3, "serial": 70001, "from": "...", "to": "...", "result": "...", ...}: our own
      // JSON, one row a line, whose values here hold no quote.
      const auto value = [&](const char* key) -> std::string {
        const std::string tag = std::string("\"") + key + "\": ";
        const size_t p = line.find(tag);
        if (p == std::string::npos) return {};
        size_t v = p + tag.size();
        const bool quoted = v < line.size() && line[v] == '"';
        if (quoted) ++v;
        size_t e = v;
        while (e < line.size() && (quoted ? line[e] != '"' : line[e] != ',' && line[e] != '}')) ++e;
        return line.substr(v, e - v);
      };
      serial = value("serial");
      row.to = value("to");
      result = value("result");
      row.mask = value("mask");
      row.gateway = value("gateway");
    } else {
      const std::vector<std::string> fields = CsvLineFields(line);
      if (fields.size() < 5) continue;
      serial = fields[1];
      row.to = fields[3];
      result = fields[4];
      if (fields.size() >= 9) {
        row.mask = fields[7];
        row.gateway = fields[8];
      }
    }
    if (serial.empty() || serial.find_first_not_of("0123456789") != std::string::npos || serial.size() > 10 ||
        !good(result))
      continue;
    const unsigned long long number = std::stoull(serial);
    if (number > 0xFFFFFFFFull) continue;
    row.serial = uint32_t(number);
    rows.push_back(row);
  }
  return rows;
}

// Rows with codes 0, 2 and 1 give 2.
int ReportExitCode(const ApplyReport& report) {
  int worst = 0;
  for (const ReportRow& row : report.rows) {
    const int code = RowExitCode(row.result);
    if (code > worst) worst = code;
  }
  return worst;
}

namespace {

std::string Or(const std::string& text, const char* none) { return text.empty() ? none : text; }

// One CSV field: quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text) {
  // Text without special characters passes unchanged. Otherwise it is wrapped in quotes and inner
  // quotes are doubled: 5" rack, left becomes "5"" rack, left".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Adds the scratch move to the words for the table and CSV, which have no column for it. JSON uses
// row.reason alone and carries a separate "scratch" flag.
std::string Reason(const ReportRow& row) {
  if (!row.viaScratch) return row.reason;
  const std::string note = "moved twice, through a scratch address";
  return row.reason.empty() ? note : row.reason + "; " + note;
}

} // namespace

std::vector<std::string> ReportTable(const ApplyReport& report) {
  std::vector<std::string> lines = {
      "line  serial      from            to              result         sends  reason"};
  char text[160];
  for (const ReportRow& row : report.rows) {
    std::snprintf(text, sizeof text, "%-5zu %-11lu %-15s %-15s %-14s %-6d ", row.line,
                  (unsigned long)row.serial, Or(row.from, "-").c_str(), Or(row.to, "-").c_str(),
                  RowResultWord(row.result), row.sends);
    lines.push_back(text + Reason(row));
  }
  return lines;
}

std::string ReportJson(const ApplyReport& report) {
  std::string out = "{\"schema\": 1, \"rows\": [";
  for (size_t i = 0; i < report.rows.size(); ++i) {
    const ReportRow& row = report.rows[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"line\": " + std::to_string(row.line) + ", \"serial\": " + std::to_string(row.serial);
    out += ", \"from\": " + (row.from.empty() ? std::string("null") : JsonString(row.from));
    out += ", \"to\": " + (row.to.empty() ? std::string("null") : JsonString(row.to));
    out += ", \"result\": " + JsonString(RowResultWord(row.result));
    out += ", \"sends\": " + std::to_string(row.sends);
    out += ", \"scratch\": " + std::string(row.viaScratch ? "true" : "false");
    if (!row.reason.empty()) out += ", \"reason\": " + JsonString(row.reason);
    if (!row.mask.empty())
      out += ", \"mask\": " + JsonString(row.mask) + ", \"gateway\": " + JsonString(row.gateway);
    if (!report.extraColumns.empty()) {
      out += ", \"columns\": {";
      for (size_t c = 0; c < report.extraColumns.size(); ++c) {
        out += (c ? ", " : "") + JsonString(report.extraColumns[c]) + ": ";
        out += JsonString(c < row.extra.size() ? row.extra[c] : std::string());
      }
      out += "}";
    }
    out += "}";
  }
  out += report.rows.empty() ? "]}\n" : "\n]}\n";
  return out;
}

std::string ReportCsv(const ApplyReport& report) {
  const std::string& end = report.lineEnd;
  std::string out = report.byteOrderMark ? "\xEF\xBB\xBF" : "";
  out += "line,serial,from,to,result,sends,reason,mask,gateway";
  // Spreadsheets take names without regard to case.
  const auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
  };
  std::set<std::string> taken = {"line",  "serial", "from", "to",     "result",
                                 "sends", "reason", "mask", "gateway"};
  for (const std::string& column : report.extraColumns) {
    std::string name = column;
    while (taken.count(lower(name)) != 0) name = "plan_" + name;
    taken.insert(lower(name));
    out += "," + CsvField(name);
  }
  out += end;
  for (const ReportRow& row : report.rows) {
    out += std::to_string(row.line) + "," + std::to_string(row.serial) + "," + CsvField(row.from) + "," +
           CsvField(row.to) + "," + RowResultWord(row.result) + "," + std::to_string(row.sends) + "," +
           CsvField(Reason(row)) + "," + row.mask + "," + row.gateway;
    for (size_t c = 0; c < report.extraColumns.size(); ++c)
      out += "," + CsvField(c < row.extra.size() ? row.extra[c] : std::string());
    out += end;
  }
  return out;
}

namespace {

// Beside the report, so that the rename stays on one file system; named
// after this process, so that two runs never share it.
std::string TemporaryBeside(const std::string& path) {
#ifdef _WIN32
  const unsigned long pid = GetCurrentProcessId();
#else
  const unsigned long pid = (unsigned long)getpid();
#endif
  return path + ".tmp" + std::to_string(pid);
}

} // namespace

bool CanMakeFileBeside(const std::string& path, std::string* error) {
  const std::string temporary = TemporaryBeside(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  std::fclose(file);
  std::remove(temporary.c_str());
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  // The words name the file asked for: the temporary one is ours alone.
  const std::string temporary = TemporaryBeside(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  bool flushed = std::fflush(file) == 0;
#ifndef _WIN32
  flushed = flushed && fsync(fileno(file)) == 0; // the rename must not land before the bytes
#endif
  const int savedErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !flushed || !closed) {
    *error = "cannot write " + path + ": " + std::strerror(savedErrno ? savedErrno : errno);
    std::remove(temporary.c_str());
    return false;
  }
#ifdef _WIN32
  const bool renamed = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  const bool renamed = std::rename(temporary.c_str(), path.c_str()) == 0;
#endif
  if (!renamed) {
    *error = "cannot put the report in place as " + path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

} // namespace netrova
