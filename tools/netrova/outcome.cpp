#include "tools/netrova/outcome.h"

#include <cstdio>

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
  }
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
  }
  return 2;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

void PrintJson(const Outcome& o) {
  std::string line = "{";
  if (o.serial) line += "\"serial\": " + std::to_string(*o.serial) + ", ";
  if (!o.address.empty()) line += "\"address\": " + JsonString(o.address) + ", ";
  line += "\"result\": " + JsonString(ResultWord(o.result));
  if (!o.reason.empty()) line += ", \"reason\": " + JsonString(o.reason);
  if (!o.addresses.empty()) {
    line += ", \"addresses\": [";
    for (size_t i = 0; i < o.addresses.size(); ++i) line += (i ? ", " : "") + JsonString(o.addresses[i]);
    line += "]";
  }
  std::printf("%s}\n", line.c_str());
}

// "confirmed 70001 at 192.168.0.60", "unconfirmed 70001 at -: why",
// "refused 70001: why", "refused: why" (no serial known).
void PrintText(const Outcome& o) {
  std::string line = ResultWord(o.result);
  if (o.serial) line += " " + std::to_string(*o.serial);
  const bool placed =
      o.result == Result::Confirmed || o.result == Result::SameAddress || o.result == Result::Unconfirmed;
  if (placed) line += " at " + (o.address.empty() ? std::string("-") : o.address);
  if (!o.reason.empty()) line += ": " + o.reason;
  std::printf("%s\n", line.c_str());
}

} // namespace

int Report(const Outcome& outcome, bool json) {
  if (json)
    PrintJson(outcome);
  else
    PrintText(outcome);
  std::fflush(stdout);
  return ExitCode(outcome.result);
}

} // namespace netrova
