#include "tools/netrova/echo_text.h"

#include <cstdio>

#include "tools/netrova/utf8.h"

namespace netrova {

namespace {

std::string EscapedByte(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", c);
  return text;
}

// The escaped form of one ASCII byte, or empty when it stands for itself.
std::string Escaped(unsigned char c) {
  switch (c) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\\': return "\\\\";
    default: break;
  }
  if (c >= 0x20 && c != 0x7F) return {};
  return EscapedByte(c);
}

} // namespace

std::string EchoText(const std::string& text) {
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A UTF-8 sequence counts as one character and is never cut apart; a
    // byte that begins none is escaped, so that a terminal never takes it
    // for a control of its own.
    const size_t length = c < 0x80 ? 1 : Utf8SequenceAt(text, i);
    std::string piece = length == 0 ? EscapedByte(c) : c < 0x80 ? Escaped(c) : std::string();
    if (piece.empty()) piece = text.substr(i, length);
    if (characters == kEchoMaxCharacters) return out + "\xE2\x80\xA6"; // "…"
    out += piece;
    ++characters;
    i += length == 0 ? 1 : length;
  }
  return out;
}

} // namespace netrova
