#include "tools/netrova/plan_file.h"

#include <cstdio>
#include <map>
#include <optional>

#include "ipv4/ipv4.h"
#include "tools/netrova/echo_text.h"
#include "tools/netrova/outcome.h"
#include "tools/netrova/plan_text.h"
#include "tools/netrova/typed_input.h"
#include "tools/netrova/utf8.h"

namespace netrova {

namespace {

// One field of a CSV record, with where it began.
struct Field {
  // Trimmed of blanks when not quoted; a quoted field keeps its blanks.
  std::string text;
  size_t line = 0;
  size_t column = 0; // 1-based field number
  // Tells "" from nothing at all, which decides whether a line is blank.
  bool quoted = false;
};

struct Record {
  // The line the record begins on. A quoted field may hold line ends, so later fields can have a
  // higher line of their own.
  size_t line = 0;
  std::vector<Field> fields;
};

// Blanks around a field; a tab is none where it separates the fields.
bool IsBlank(char c, char separator = ',') { return c == ' ' || (c == '\t' && separator != '\t'); }

std::string Trimmed(const std::string& text, char separator = ',') {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin], separator)) ++begin;
  while (end > begin && IsBlank(text[end - 1], separator)) --end;
  return text.substr(begin, end - begin);
}

// Changes ASCII letters only, so the bytes of longer UTF-8 sequences stay whole and the locale
// plays no part.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The records of RFC 4180 text: fields split at the separator, records at line
// ends (CRLF or LF), quoted fields with "" for a quote and line ends kept.
// Lines that begin with '#' and blank lines are no records. The first
// syntax error ends the reading: what follows an unclosed quote has no
// sure meaning.
std::vector<Record> SplitRecords(const std::string& text, char separator, std::vector<PlanError>* errors) {
  std::vector<Record> records;
  size_t i = 0, line = 1;
  auto fail = [&](size_t at_line, size_t column, const std::string& what) {
    errors->push_back({at_line, column, "", what});
  };
  while (i < text.size()) {
    // A record starts here.
    if (text[i] == '#') { // a comment line, to its end
      while (i < text.size() && text[i] != '\n') ++i;
      if (i < text.size()) ++i, ++line;
      continue;
    }
    Record record;
    record.line = line;
    for (;;) {
      Field field;
      field.line = line;
      field.column = record.fields.size() + 1;
      size_t start = i;
      while (start < text.size() && IsBlank(text[start], separator)) ++start;
      if (start < text.size() && text[start] == '"') {
        field.quoted = true;
        size_t quote_line = line;
        i = start + 1;
        bool closed = false;
        while (i < text.size()) {
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field.text += '"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          if (text[i] == '\n') ++line;
          if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) field.text += text[i];
          ++i;
        }
        if (!closed) {
          fail(quote_line, field.column, "a quoted field that never closes");
          return records;
        }
        while (i < text.size() && IsBlank(text[i], separator)) ++i;
        if (i < text.size() && text[i] != separator && text[i] != '\n' && text[i] != '\r') {
          fail(line, field.column, "text after the closing quote of a quoted field");
          return records;
        }
      } else {
        while (i < text.size() && text[i] != separator && text[i] != '\n' && text[i] != '\r') {
          if (text[i] == '"') {
            fail(line, field.column, "a quote inside a field that is not quoted (quote the whole field)");
            return records;
          }
          field.text += text[i++];
        }
        field.text = Trimmed(field.text, separator);
      }
      record.fields.push_back(field);
      if (i < text.size() && text[i] == separator) {
        ++i;
        continue;
      }
      // The record's end: CRLF, LF, a lone CR, or the end of the text.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      ++line;
      break;
    }
    bool blank = true;
    for (const Field& field : record.fields) blank = blank && field.text.empty() && !field.quoted;
    if (!blank) records.push_back(std::move(record));
  }
  return records;
}

// Lower case, as header names are lowered before they are compared with these.
const char* const kRequired[] = {"serial", "address", "mask", "gateway"};

// A dotted address as typed, or nullopt with the error noted.
std::optional<uint32_t> Dotted(const Field& field, const char* what, std::vector<PlanError>* errors,
                               const std::string& column) {
  TypedAddress address;
  if (ReadTypedAddress(field.text.c_str(), &address)) return address.number;
  errors->push_back(
      {field.line, field.column, column,
       std::string("the ") + what + " \"" + EchoText(field.text) + "\" is not a dotted address"});
  return std::nullopt;
}

// A mask as dotted decimal or "/N" (N from 0 to 32).
std::optional<uint32_t> Mask(const Field& field, std::vector<PlanError>* errors, const std::string& column) {
  const std::string& text = field.text;
  if (!text.empty() && text[0] == '/') {
    uint32_t prefix = 0;
    if (text.size() <= 3 && ParseSerial(text.c_str() + 1, &prefix) && prefix <= 32)
      return MaskOfPrefix(prefix);
    errors->push_back({field.line, field.column, column,
                       "the mask \"" + EchoText(text) + "\" is not a prefix length from /0 to /32"});
    return std::nullopt;
  }
  return Dotted(field, "mask", errors, column);
}

} // namespace

std::string PlanErrorText(const PlanError& error) {
  std::string where;
  if (error.line != 0) where = "line " + std::to_string(error.line);
  if (error.column != 0) {
    where += ", column " + std::to_string(error.column);
    if (!error.column_name.empty()) where += " (" + error.column_name + ")";
  }
  return where.empty() ? error.what : where + ": " + error.what;
}

std::string PlanErrorsJsonText(const std::vector<PlanError>& errors) {
  std::string out = "{\"errors\": [";
  for (size_t i = 0; i < errors.size(); ++i) {
    const PlanError& e = errors[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"line\": " + (e.line != 0 ? std::to_string(e.line) : std::string("null"));
    out += ", \"column\": " + (e.column != 0 ? std::to_string(e.column) : std::string("null"));
    out += ", \"field\": " + (e.column_name.empty() ? std::string("null") : JsonString(e.column_name));
    out += ", \"text\": " + JsonString(e.what) + "}";
  }
  return out + (errors.empty() ? "]}\n" : "\n]}\n");
}

Plan ReadPlan(const std::string& bytes, const std::string& addressColumn) {
  const std::string address_name = Lower(addressColumn);
  const char* const required[] = {"serial", address_name.c_str(), "mask", "gateway"};
  Plan plan;
  if (bytes.size() > kPlanMaxBytes) {
    plan.errors.push_back(
        {0, 0, "",
         "the plan is larger than " + std::to_string(kPlanMaxBytes) + " bytes, the most a plan may be"});
    return plan;
  }
  std::string notText;
  size_t line = 0;
  std::optional<PlanText> decoded = DecodePlanBytes(bytes, &notText, &line);
  if (!decoded) {
    plan.errors.push_back({line, 0, "", notText});
    return plan;
  }
  const std::string& text = decoded->text;
  plan.encoding = decoded->encoding;
  plan.byte_order_mark = decoded->byteOrderMark;
  plan.line_end = decoded->lineEnd;
  // The header is the first line that is no comment and not blank.
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string candidate = Trimmed(text.substr(begin, end - begin));
    if (!candidate.empty() && candidate != "\r" && text[begin] != '#') {
      plan.separator = SniffSeparator(candidate, kRequired, sizeof kRequired / sizeof kRequired[0]);
      break;
    }
    begin = end + 1;
  }

  const std::vector<Record> records = SplitRecords(text, plan.separator, &plan.errors);
  if (records.empty()) {
    if (plan.errors.empty())
      plan.errors.push_back(
          {0, 0, "", "the plan is empty: it needs a header naming serial, address, mask and gateway"});
    return plan;
  }

  // The header: every required column once, in any order; others are kept.
  const Record& header = records[0];
  std::map<std::string, size_t> index; // lower-case name -> field index
  std::vector<std::string> names;
  for (size_t f = 0; f < header.fields.size(); ++f) {
    const std::string name = Lower(Trimmed(header.fields[f].text));
    names.push_back(header.fields[f].text);
    if (name.empty()) continue;
    if (!index.emplace(name, f).second)
      plan.errors.push_back(
          {header.line, f + 1, name, "the header names the column \"" + EchoText(name) + "\" twice"});
  }
  bool isHeader = false;
  for (const char* name : required) isHeader = isHeader || index.count(name) != 0;
  if (!isHeader) {
    plan.errors.push_back(
        {header.line, 0, "",
         "no header: the first line must name the columns serial, address, mask and gateway"});
    return plan;
  }
  for (const char* name : required)
    if (index.count(name) == 0)
      plan.errors.push_back({header.line, 0, "", std::string("the header has no column \"") + name + "\""});
  if (!plan.errors.empty()) return plan;
  plan.serial_column = index["serial"] + 1;
  plan.address_column = index[address_name] + 1;
  plan.mask_column = index["mask"] + 1;
  plan.gateway_column = index["gateway"] + 1;
  std::vector<size_t> extras;
  for (size_t f = 0; f < header.fields.size(); ++f) {
    bool isRequired = false;
    for (const char* name : required) isRequired = isRequired || index[name] == f;
    if (!isRequired) {
      extras.push_back(f);
      plan.extra_columns.push_back(names[f]);
    }
  }

  if (records.size() - 1 > kPlanMaxRows) {
    plan.errors.push_back({0, 0, "",
                           "the plan has " + std::to_string(records.size() - 1) + " rows; at most " +
                               std::to_string(kPlanMaxRows) + " are applied in one plan"});
    return plan;
  }

  std::map<uint32_t, size_t> serialLine, addressLine; // where each was planned first
  for (size_t r = 1; r < records.size(); ++r) {
    const Record& record = records[r];
    if (record.fields.size() != header.fields.size()) {
      plan.errors.push_back({record.line, 0, "",
                             std::to_string(record.fields.size()) + " fields where the header names " +
                                 std::to_string(header.fields.size())});
      continue;
    }
    auto field = [&](const char* name) -> const Field& { return record.fields[index[name]]; };
    const size_t before = plan.errors.size();
    PlanRow row;
    row.line = record.line;

    const Field& serial = field("serial");
    if (!ParseSerial(serial.text.c_str(), &row.serial))
      plan.errors.push_back({serial.line, serial.column, "serial", SerialRefusal(serial.text)});

    const Field& address = field(address_name.c_str());
    // A plan whose addresses come from a column of their own (a template
    // of discover) leaves out the rows where it is empty.
    if (address_name != "address" && address.text.empty() && !address.quoted) {
      ++plan.rows_left_out;
      continue;
    }
    const Field& mask = field("mask");
    const Field& gateway = field("gateway");
    if (plan.encoding == PlanEncoding::Windows1252) {
      // Read in a guessed code page, a letter beyond ASCII may have been
      // another: such a field is not taken as what it seems to say.
      bool guessed = false;
      for (const char* name : required) {
        const Field& f = field(name);
        for (char c : f.text) {
          if (static_cast<unsigned char>(c) < 0x80) continue;
          plan.errors.push_back({f.line, f.column, name,
                                 std::string("the ") + name + " \"" + EchoText(f.text) +
                                     "\" is not ASCII, in a plan that is not UTF-8 (read as Windows-1252)"});
          guessed = true;
          break;
        }
      }
      if (guessed) continue;
    }
    if (Lower(address.text) == "dhcp") {
      row.dhcp = true;
      // A template's mask and gateway describe the network the tracker is
      // on now; a DHCP row of it does not use them.
      const bool own = address_name == "address";
      if (own && !mask.text.empty())
        plan.errors.push_back({mask.line, mask.column, "mask", "a DHCP row has an empty mask"});
      if (own && !gateway.text.empty())
        plan.errors.push_back({gateway.line, gateway.column, "gateway", "a DHCP row has an empty gateway"});
    } else {
      if (const auto number = Dotted(address, "address", &plan.errors, address_name)) row.address = *number;
      if (mask.text.empty())
        plan.errors.push_back({mask.line, mask.column, "mask", "a static row needs a mask"});
      else if (const auto number = Mask(mask, &plan.errors, "mask"))
        row.mask = *number;
      if (!gateway.text.empty())
        if (const auto number = Dotted(gateway, "gateway", &plan.errors, "gateway")) row.gateway = *number;
    }
    for (size_t f : extras) row.extra.push_back(record.fields[f].text);
    if (plan.errors.size() != before) continue;

    if (!serialLine.emplace(row.serial, row.line).second)
      plan.errors.push_back({serial.line, serial.column, "serial",
                             "serial " + std::to_string(row.serial) + " is planned on line " +
                                 std::to_string(serialLine[row.serial]) + " too"});
    if (!row.dhcp && !addressLine.emplace(row.address, row.line).second)
      plan.errors.push_back({address.line, address.column, address_name,
                             "the address " + DottedText(row.address) + " is planned on line " +
                                 std::to_string(addressLine[row.address]) + " too"});
    plan.rows.push_back(std::move(row));
  }
  return plan;
}

} // namespace netrova
