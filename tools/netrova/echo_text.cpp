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

namespace {

std::string Echo(const std::string& text, size_t most, bool backslash) {
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A UTF-8 sequence counts as one character and is never cut apart. A
    // byte that begins none is a character of an 8-bit code page (Windows
    // hands a program its arguments so) and stands for itself, except
    // 0x80 to 0x9F, which an 8-bit terminal takes for controls.
    const size_t sequence = c < 0x80 ? 1 : Utf8SequenceAt(text, i);
    const size_t length = sequence == 0 ? 1 : sequence;
    std::string piece = c == '\\' && !backslash     ? std::string(1, '\\')
                        : c < 0x80                  ? Escaped(c)
                        : sequence == 0 && c < 0xA0 ? EscapedByte(c)
                                                    : std::string();
    if (piece.empty()) piece = text.substr(i, length);
    if (characters == most) return out + "\xE2\x80\xA6"; // "…"
    out += piece;
    ++characters;
    i += length;
  }
  return out;
}

} // namespace

std::string EchoText(const std::string& text) { return Echo(text, kEchoMaxCharacters, true); }

// A Windows path is all backslashes: they stand for themselves there.
std::string PathText(const std::string& path) { return Echo(path, std::string::npos, false); }

} // namespace netrova
