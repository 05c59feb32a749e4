// Which requests the page's server answers: the Host of every request and
// the Origin of every changing one must name the address it listens on (which
// also stops DNS rebinding), and every request of the API carries the token.
// Pure: the request's headers in, a verdict out.
#pragma once

#include <cstddef>
#include <string>

#include "tools/netrova/plan_file.h"

namespace netrova::serve {

// The bound on a request's body: a plan of the largest size, written as JSON
// (where a line end takes twice its bytes), with room for the rest.
constexpr size_t kBodyLimit = 2 * kPlanMaxBytes + 64 * 1024;

struct Listening {
  std::string address; // dotted decimal
  unsigned port = 0;
  std::string token;
};

// What a request shows of itself.
struct RequestFacts {
  std::string method; // "GET", "POST", ...
  std::string path;   // the target without its query
  std::string host;   // the Host header; empty when absent
  bool hasOrigin = false;
  std::string origin; // the Origin header
  std::string token;  // the X-Netrova-Token header, or for a GET the query's token=
};

struct Verdict {
  int status = 200; // 200: go on; else the HTTP status of the refusal
  std::string reason;
};

// True for the methods that may change something (everything but GET and HEAD).
bool Changes(const std::string& method);

// The verdict on a request. Host must be "ADDRESS:PORT" of the listening
// address (on loopback "localhost:PORT" too); a changing request must have an
// Origin of "http://" and such a host; every path under /api/ needs the token.
// Listening on 0.0.0.0, the host may be any address by its number.
Verdict Judge(const RequestFacts& request, const Listening& listening);

// The value of `name` in a query string ("a=1&token=x"), percent-decoded;
// empty when absent.
std::string QueryValue(const std::string& query, const std::string& name);

// Compares two texts in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

} // namespace netrova::serve
