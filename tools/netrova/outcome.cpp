#include "tools/netrova/outcome.h"

#include <cstdint>
#include <cstdio>

#include "tools/netrova/utf8.h"

namespace netrova {

const char* ResultWord(Result result) {
  switch (result) {
    case Result::Confirmed: return "confirmed";
    case Result::SameAddress: return "same-address";
    case Result::Unconfirmed: return "unconfirmed";
    case Result::NotFound: return "not-found";
    case Result::InUse: return "in-use";
    case Result::Refused: return "refused";
    case Result::NetworkError: return "network-error";
    case Result::Unchecked: return "unchecked";
    case Result::Interrupted: return "interrupted";
  }
  // A value outside the enum reads as refused, in step with the 2 that ExitCode falls back to.
  return "refused";
}

int ExitCode(Result result) {
  switch (result) {
    case Result::Confirmed:
    case Result::SameAddress: return 0;
    case Result::Unconfirmed:
    case Result::NotFound:
    case Result::InUse: return 1;
    case Result::Refused: return 2;
    case Result::NetworkError: return 3;
    case Result::Unchecked: return 4;
    // 130 is the shell's custom for a stop by SIGINT: 128 plus signal number 2.
    case Result::Interrupted: return 130;
  }
  return 2;
}

namespace {

void AppendEscaped(std::string* out, uint8_t byte) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(byte));
  *out += escaped;
}

} // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // The loop header does not step; each branch moves `at` on by the bytes it used up.
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    const size_t length = Utf8SequenceAt(text, at);
    if (length == 0) {
      // Not UTF-8: typed text in an 8-bit code page (Windows hands the
      // arguments over in its ANSI code page). The byte is read as Latin-1,
      // which is how those pages read most letters, so that the JSON stays
      // valid and still shows what was typed.
      AppendEscaped(&out, uint8_t(c));
      ++at;
    } else if (length > 1) {
      out.append(text, at, length);
      at += length;
    } else {
      if (c == '"' || c == '\\')
        (out += '\\') += c;
      else if (uint8_t(c) < 0x20)
        AppendEscaped(&out, uint8_t(c));
      else
        out += c;
      ++at;
    }
  }
  return out + "\"";
}

namespace {

// "result" is the one key that is always there. Optional keys before it end with a comma and those
// after it begin with one, so no combination leaves a stray comma: a serial alone gives {"serial":
// 70001, "result": "refused"}.
void PrintJson(const Outcome& o) {
  std::string line = "{";
  if (o.serial) line += "\"serial\": " + std::to_string(*o.serial) + ", ";
  if (!o.address.empty()) line += "\"address\": " + JsonString(o.address) + ", ";
  line += "\"result\": " + JsonString(ResultWord(o.result));
  if (o.sends > 0) line += ", \"sends\": " + std::to_string(o.sends);
  if (!o.reason.empty()) line += ", \"reason\": " + JsonString(o.reason);
  if (!o.addresses.empty()) {
    line += ", \"addresses\": [";
    for (size_t i = 0; i < o.addresses.size(); ++i) line += (i ? ", " : "") + JsonString(o.addresses[i]);
    line += "]";
  }
  // Tests whether the value is set, not whether it is true, so a known false is printed too.
  if (o.sent) line += std::string(", \"sent\": ") + (*o.sent ? "true" : "false");
  if (!o.from.empty()) line += ", \"from\": " + JsonString(o.from);
  std::printf("%s}\n", line.c_str());
}

// "confirmed 70001 at 192.168.0.60", "unconfirmed 70001 at -: why",
// "refused 70001: why", "refused: why" (no serial known).
std::string TextLine(const Outcome& o) {
  std::string line = ResultWord(o.result);
  if (o.serial) line += " " + std::to_string(*o.serial);
  const bool placed =
      o.result == Result::Confirmed || o.result == Result::SameAddress || o.result == Result::Unconfirmed;
  if (placed) line += " at " + (o.address.empty() ? std::string("-") : o.address);
  if (!o.reason.empty()) line += ": " + o.reason;
  return line;
}

} // namespace

int Report(const Outcome& outcome, bool json) {
  if (json)
    PrintJson(outcome);
  else
    std::printf("%s\n", TextLine(outcome).c_str());
  // A device may have been changed: its outcome must reach someone.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    std::fprintf(stderr, "netrova: standard output lost the result: %s\n", TextLine(outcome).c_str());
  return ExitCode(outcome.result);
}

} // namespace netrova
