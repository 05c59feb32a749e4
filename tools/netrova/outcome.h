// What set-ip and set-dhcp end with: one result word, said the same way in
// text and in JSON, on standard output, with its exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace netrova {

enum class Result {
  Confirmed,    // the tracker answers at its new address (exit 0)
  SameAddress,  // after the command it answers where it was before (exit 0)
  Unconfirmed,  // the command went out; the tracker was not seen where it should be (exit 1)
  NotFound,     // the tracker does not answer, so nothing was sent (exit 1)
  InUse,        // the new address answers already, so nothing was sent (exit 1)
  Refused,      // the arguments or the setting are refused, so nothing was sent (exit 2)
  NetworkError, // the tracker port or the network could not be used (exit 3)
  Unchecked,    // the conflict check cannot run, so nothing was sent (exit 4)
  Interrupted,  // stopped by SIGINT or SIGTERM; `sent` says whether the command went out (exit 130)
};

const char* ResultWord(Result result); // "confirmed", "same-address", ...
int ExitCode(Result result);

struct Outcome {
  Result result = Result::Refused;
  std::optional<uint32_t> serial;     // unknown when the serial itself is refused
  std::string address;                // where the tracker is now, or was asked to be
  std::string reason;                 // why, for every result but confirmed and same-address
  std::vector<std::string> addresses; // every address a serial answers from, when there are several
  std::optional<bool> sent;           // for Interrupted: whether the command went out
  std::string from;                   // for Interrupted: where the tracker answered before, when known
  int sends = 0;                      // how often the command went out (in JSON when it did)
};

// `text` as a JSON string: quoted, with quotes, backslashes and control
// characters escaped; UTF-8 passes through, and every byte that is not part
// of it is escaped as the Latin-1 character of that value, so that any bytes
// give valid JSON.
std::string JsonString(const std::string& text);

// Prints `outcome` on standard output, one line of text or one JSON object,
// and returns its exit code.
int Report(const Outcome& outcome, bool json);

} // namespace netrova
