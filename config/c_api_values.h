// What the C calls share: their arguments read strictly, the core's
// values into plain structs' text, and NetrovaError filled in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "link/link_result.h"
#include "netrova_config.h"

namespace netrova::c_api {

// The time a set call or a plan looks for its trackers, when not given.
constexpr double kDefaultTimeout = 20;
constexpr double kLongestTimeout = 3600;

template <size_t N>
void CopyText(char (&out)[N], const std::string& text) {
  std::snprintf(out, N, "%s", text.c_str());
}

// An address number as dotted text.
std::string Text(uint32_t number);

void Clear(NetrovaError* error);
// Fills `error` (may be null) and returns `code`.
int Fail(NetrovaError* error, int code, const char* step = "", int systemCode = 0);
// The same, naming the engine's step that failed.
int FailStep(NetrovaError* error, int code, const LinkError& failed);
// The engine's step that NetrovaError's step names; false for none.
bool StepNamed(const char* name, size_t size, LinkStep* step);

// Strict dotted decimal into an address number.
bool ReadAddress(const char* text, uint32_t* number);
// 0 is `fallback`; otherwise a finite number from 0 to `longest`.
// A probe's wait as the set and apply options give it: 0.5 to 5 seconds,
// 0 for the longest; false when out of range.
bool ReadProbeWait(double given, uint32_t* milliseconds);

bool ReadSeconds(double given, double fallback, double longest, double* out);
// A refusal's words for text that is no dotted address.
std::string NotDotted(const char* what, const char* text);

} // namespace netrova::c_api
