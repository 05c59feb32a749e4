// netrova's one reading of UTF-8, for what a person typed or wrote in a plan.
#pragma once

#include <cstddef>
#include <string>

namespace netrova {

// The length of the well-formed UTF-8 sequence at `text[at]` (1 for ASCII),
// or 0 when the bytes there are none: a stray continuation byte, a sequence
// cut short, an overlong form, a surrogate, or beyond U+10FFFF.
size_t Utf8SequenceAt(const std::string& text, size_t at);

} // namespace netrova
