// The rules a new static setting must meet before anything is sent.
#pragma once

#include <cstdint>
#include <string>

namespace netrova {

// Strict dotted-decimal "a.b.c.d" (each 0-255, no other notation): what a
// person types. False for anything else.
bool ParseDottedAddress(const char* text, uint32_t* number);

// A subnet mask: ones from the top, then zeros only (255.255.255.0, not 255.0.255.0).
bool IsContiguousMask(uint32_t mask);

// Why a setting is refused, or empty when it may be sent. The address must
// not end in .1 (the gateway's place) or .255 (broadcast); the mask must be
// contiguous; the gateway must lie in the new subnet, or be 0.0.0.0 for none.
std::string CheckStaticSetting(uint32_t address, uint32_t mask, uint32_t gateway);

} // namespace netrova
