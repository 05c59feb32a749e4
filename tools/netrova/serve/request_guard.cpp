/*
 * Judges a request from its facts alone and stops at the first refusal: the Host first, then the
 * Origin by the same host test, then the token for paths under /api/. An empty Verdict means go
 * on, since its status starts at 200. Nothing here keeps state between calls. Reading a value from
 * the query is apart from the verdict: Judge sees only the token already placed in the facts.
 */
#include "tools/netrova/serve/request_guard.h"

#include "tools/netrova/typed_input.h"

namespace netrova::serve {

namespace {

bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0; }

// The host names the page may be reached by.
bool HostAllowed(const std::string& host, const Listening& listening) {
  // The port is compared as it stands in `listening`, so a port asked for as 0 must have been
  // replaced by the real one before requests are judged.
  const std::string port = ":" + std::to_string(listening.port);
  if (host == listening.address + port) return true;
  // Listening on every address: any address of this host, by its number
  // (a name could be rebound to another).
  if (listening.address == "0.0.0.0" && host.size() > port.size() &&
      host.compare(host.size() - port.size(), port.size(), port) == 0) {
    TypedAddress typed;
    const std::string name = host.substr(0, host.size() - port.size());
    return ReadTypedAddress(name.c_str(), &typed) && typed.text == name;
  }
  return IsLoopback(listening.address) && host == "localhost" + port;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

bool Changes(const std::string& method) { return method != "GET" && method != "HEAD"; }

Verdict Judge(const RequestFacts& request, const Listening& listening) {
  if (!HostAllowed(request.host, listening))
    return {403, "the Host header does not name the address this server listens on"};
  // Only a missing Origin is excused for GET and HEAD; one that is present must pass here too.
  if (Changes(request.method) || request.hasOrigin) {
    if (!request.hasOrigin) return {403, "a changing request needs an Origin header"};
    if (request.origin.rfind("http://", 0) != 0 || !HostAllowed(request.origin.substr(7), listening))
      return {403, "the request comes from another origin"};
  }
  if (request.path.rfind("/api/", 0) == 0 && !SameSecret(request.token, listening.token))
    return {403, request.token.empty() ? "the request has no token" : "the token is wrong"};
  return {};
}

std::string QueryValue(const std::string& query, const std::string& name) {
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(at, end - at);
    const size_t equals = pair.find('=');
    // The first pair of that name wins; a name without '=' is passed over.
    if (equals != std::string::npos && pair.compare(0, equals, name) == 0 && equals == name.size()) {
      std::string value;
      const std::string coded = pair.substr(equals + 1);
      for (size_t i = 0; i < coded.size(); ++i) {
        // A '%' without two hex digits after it stays as typed. "a%2Bb" gives "a+b", while "a+b"
        // gives "a b".
        if (coded[i] == '%' && i + 2 < coded.size() && HexValue(coded[i + 1]) >= 0 &&
            HexValue(coded[i + 2]) >= 0) {
          value += char(HexValue(coded[i + 1]) * 16 + HexValue(coded[i + 2]));
          i += 2;
        } else {
          value += coded[i] == '+' ? ' ' : coded[i];
        }
      }
      return value;
    }
    at = end + 1;
  }
  return {};
}

bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  // Differences gather in `differ` without leaving the loop early, so the time does not show where
  // the first one is.
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

} // namespace netrova::serve
