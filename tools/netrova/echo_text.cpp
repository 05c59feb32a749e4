#include "tools/netrova/echo_text.h"

#include <cstdio>

namespace netrova {

namespace {

// The escaped form of one byte, or empty when it stands for itself.
std::string Escaped(unsigned char c) {
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\\': return "\\\\";
    default: break;
  }
  if (c >= 0x20 && c != 0x7F) return {};
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", c);
  return text;
}

} // namespace

std::string EchoText(const std::string& text) {
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::string piece = Escaped(c);
    size_t length = 1;
    if (piece.empty()) {
      // A UTF-8 sequence counts as one character and is never cut apart.
      if (c >= 0xC0) {
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80 &&
               length < 4)
          ++length;
      }
      piece = text.substr(i, length);
    }
    if (characters == kEchoMaxCharacters) return out + "\xE2\x80\xA6"; // "…"
    out += piece;
    ++characters;
    i += length;
  }
  return out;
}

} // namespace netrova
