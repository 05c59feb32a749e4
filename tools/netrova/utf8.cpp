/*
 * Classifies the lead byte to get a length, then checks the continuation bytes against it, the
 * second one within bounds that depend on the lead.
 */
#include "tools/netrova/utf8.h"

#include <cstdint>

namespace netrova {

size_t Utf8SequenceAt(const std::string& text, size_t at) {
  // Past the end this yields 0, which no continuation range admits, so a sequence cut off by the
  // end is refused.
  const auto byte = [&](size_t i) { return at + i < text.size() ? uint8_t(text[at + i]) : 0u; };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint8_t least = 0x80, most = 0xBF; // the bounds of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else
    return 0;
  if (lead == 0xE0) least = 0xA0; // overlong
  if (lead == 0xED) most = 0x9F;  // surrogates
  if (lead == 0xF0) least = 0x90; // overlong
  if (lead == 0xF4) most = 0x8F;  // beyond U+10FFFF
  if (byte(1) < least || byte(1) > most) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

} // namespace netrova
