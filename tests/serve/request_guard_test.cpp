// Which requests the page's server lets through: the Host, the Origin and
// the token, each broken on its own.
#include "tools/netrova/serve/request_guard.h"

#include <gtest/gtest.h>

namespace {

using netrova::serve::Judge;
using netrova::serve::Listening;
using netrova::serve::QueryValue;
using netrova::serve::RequestFacts;

// The two broken tokens in the table are copies of this one written out by hand, one without the
// final f and one ending in F, so all three change together.
const char kToken[] = "0123456789abcdef0123456789abcdef";

struct Case {
  const char* name;
  Listening listening;
  RequestFacts request;
  int status;
};

Listening Loopback() { return {"127.0.0.1", 8460, kToken}; }
Listening Everywhere() { return {"0.0.0.0", 8460, kToken}; }

// A null pointer stands for a missing Origin header, which differs from a header whose text is
// "null": the first gives false and an empty string, the second true and that text.
RequestFacts Post(const char* host, const char* origin, const char* token = kToken) {
  return {"POST", "/api/apply", host, origin != nullptr, origin ? origin : "", token};
}
// Carries no Origin, so these rows turn on path, Host and token; the token is empty unless a row
// passes one.
RequestFacts Get(const char* path, const char* host, const char* token = "") {
  return {"GET", path, host, false, "", token};
}

TEST(RequestGuard, EachRuleRefusesOnItsOwn) {
  const Case cases[] = {
      {"the page's own POST", Loopback(), Post("127.0.0.1:8460", "http://127.0.0.1:8460"), 200},
      {"localhost names loopback", Loopback(), Post("localhost:8460", "http://localhost:8460"), 200},
      {"the page itself needs no token", Loopback(), Get("/", "127.0.0.1:8460"), 200},
      {"the API's GET with its token", Loopback(), Get("/api/report.csv", "127.0.0.1:8460", kToken), 200},
      {"another origin", Loopback(), Post("127.0.0.1:8460", "http://evil.example"), 403},
      {"another port of the same host", Loopback(), Post("127.0.0.1:8460", "http://127.0.0.1:8461"), 403},
      {"https is another origin", Loopback(), Post("127.0.0.1:8460", "https://127.0.0.1:8460"), 403},
      {"an origin with a path after the port", Loopback(), Post("127.0.0.1:8460", "http://127.0.0.1:8460/x"),
       403},
      {"no origin on a POST", Loopback(), Post("127.0.0.1:8460", nullptr), 403},
      {"a null origin", Loopback(), Post("127.0.0.1:8460", "null"), 403},
      {"a rebound name in Host", Loopback(), Post("evil.example:8460", "http://evil.example:8460"), 403},
      {"no Host", Loopback(), Post("", "http://127.0.0.1:8460"), 403},
      {"Host without the port", Loopback(), Get("/", "127.0.0.1"), 403},
      {"a GET of the page by a rebound name", Loopback(), Get("/", "evil.example:8460"), 403},
      {"no token", Loopback(), Post("127.0.0.1:8460", "http://127.0.0.1:8460", ""), 403},
      {"a token one character short", Loopback(),
       Post("127.0.0.1:8460", "http://127.0.0.1:8460", "0123456789abcdef0123456789abcde"), 403},
      {"a token with one character changed", Loopback(),
       Post("127.0.0.1:8460", "http://127.0.0.1:8460", "0123456789abcdef0123456789abcdeF"), 403},
      {"the API's GET without its token", Loopback(), Get("/api/events", "127.0.0.1:8460"), 403},
      {"localhost does not name another address",
       {"192.168.0.20", 8460, kToken},
       Post("localhost:8460", "http://localhost:8460"),
       403},
      {"every address: an address by its number", Everywhere(),
       Post("192.168.0.20:8460", "http://192.168.0.20:8460"), 200},
      {"every address: not a name", Everywhere(), Post("evil.example:8460", "http://evil.example:8460"), 403},
      {"every address: not a number written otherwise", Everywhere(),
       Post("192.168.000.020:8460", "http://192.168.000.020:8460"), 403},
      {"every address: the port still counts", Everywhere(),
       Post("192.168.0.20:80", "http://192.168.0.20:80"), 403},
  };
  for (const Case& c : cases) {
    const auto verdict = Judge(c.request, c.listening);
    EXPECT_EQ(verdict.status, c.status) << c.name << ": " << verdict.reason;
    // A reason must be there exactly when the request is refused: a 200 with a reason fails the
    // test, and so does a 403 without one.
    EXPECT_EQ(verdict.reason.empty(), c.status == 200) << c.name;
  }
}

// The name must match whole, so xtoken does not answer for token; an absent name and one without
// an equals sign both give an empty value. A full escape is decoded: %2D becomes a hyphen.
TEST(RequestGuard, QueryValues) {
  const struct {
    const char* query;
    const char* name;
    const char* value;
  } cases[] = {
      {"token=abc", "token", "abc"},
      {"a=1&token=abc&b=2", "token", "abc"},
      {"xtoken=abc", "token", ""},
      {"token", "token", ""},
      {"token=a%2Db", "token", "a-b"},
      {"token=a%2", "token", "a%2"},   // a cut escape stays as it is
      {"token=a%zz", "token", "a%zz"}, // so does one that is no escape
      {"", "token", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryValue(c.query, c.name), c.value) << c.query;
}

} // namespace
