// A plan's bytes as the spreadsheets write them, made into UTF-8 text for
// the CSV reader: UTF-8 with or without a byte-order mark, UTF-16 with one
// (either order), or Windows-1252 (what a spreadsheet writes as "CSV" in
// many Windows locales). Pure.
#pragma once

#include <optional>
#include <string>

namespace netrova {

enum class PlanEncoding { Utf8, Utf16, Windows1252 };

struct PlanText {
  std::string text; // UTF-8, without the byte-order mark
  PlanEncoding encoding = PlanEncoding::Utf8;
  bool byteOrderMark = false; // the file began with one
  std::string lineEnd = "\n"; // the file's first line end: "\r\n" or "\n"
};

// The text of `bytes`, or nullopt with the words of what is not text (a
// control character, a UTF-16 file cut short or with a lone surrogate, a
// byte that no encoding here gives a letter) in `error`, and the line (from
// 1) where it stands in `line`.
std::optional<PlanText> DecodePlanBytes(const std::string& bytes, std::string* error, size_t* line);

// The separator of the header line `line`: of comma, semicolon and tab, the
// one that splits it into the most of `names` (lower-case column names);
// comma when none does better.
char SniffSeparator(const std::string& line, const char* const* names, size_t count);

} // namespace netrova
