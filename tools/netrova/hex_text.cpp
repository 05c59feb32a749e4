#include "tools/netrova/hex_text.h"

namespace netrova {

namespace {

std::string Hex(const unsigned char* bytes, size_t length, size_t group) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    if (group != 0 && i > 0 && i % group == 0) out += ' ';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

} // namespace

std::string HexText(const unsigned char* bytes, size_t length) { return Hex(bytes, length, 0); }

std::string HexWordsText(const unsigned char* bytes, size_t length) { return Hex(bytes, length, 4); }

} // namespace netrova
