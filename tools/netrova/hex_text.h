// netrova's one way of writing bytes in hex: plain lower-case pairs, no
// spaces, in every JSON and text output. Only a person at a terminal gets
// them grouped in words of four bytes (-v), to read a frame by eye.
#pragma once

#include <cstddef>
#include <string>

namespace netrova {

std::string HexText(const unsigned char* bytes, size_t length);      // "80808080..."
std::string HexWordsText(const unsigned char* bytes, size_t length); // "80808080 9af08550 ..."

} // namespace netrova
