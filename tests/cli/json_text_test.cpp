// What the JSON output makes of text that came from outside: typed
// arguments (in whatever bytes the system hands them over) must still give
// valid JSON, which is UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "tools/netrova/outcome.h"

namespace netrova {
namespace {

TEST(JsonString, GivesValidJsonForAnyBytes) {
  const struct {
    const char* what;
    std::string text, json;
  } cases[] = {
      {"plain text", "192.168.0.60", "\"192.168.0.60\""},
      {"quotes and backslashes", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"control characters", "a\nb\x1f", "\"a\\u000ab\\u001f\""},
      {"UTF-8 passes through", "7\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"7\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"a byte that is no UTF-8 (Windows-1252 e acute)", "7\xe9", "\"7\\u00e9\""},
      {"a no-break space of an 8-bit code page", "7\xa0", "\"7\\u00a0\""},
      {"DEL and 0xFF", "\x7f\xff", "\"\x7f\\u00ff\""},
      {"a sequence cut short", "\xc3", "\"\\u00c3\""},
      {"a lead byte before a plain one", "\xe2\x82z", "\"\\u00e2\\u0082z\""},
      {"an overlong slash", "\xc0\xaf", "\"\\u00c0\\u00af\""},
      {"an encoded surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.what;
}

} // namespace
} // namespace netrova
