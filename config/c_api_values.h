// What the C calls share: their arguments read strictly, the core's
// values into plain structs' text, NetrovaError filled in with the system's
// own code, and the structs that begin with their size read and written
// within it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
NetrovaStatus Fail(NetrovaError* error, NetrovaStatus code, const char* step = "", int systemCode = 0);
// The same, naming the engine's step that failed, with the system's own
// code of it (errno on Linux, where the engine speaks Winsock's codes).
NetrovaStatus FailStep(NetrovaError* error, NetrovaStatus code, const LinkError& failed);
// The system's own code for an engine's code: errno on Linux, itself on Windows.
int SystemCode(int engineCode);
// The words of netrova_error_text.
std::string ErrorWords(const NetrovaError& error);

// Strict dotted decimal into an address number.
bool ReadAddress(const char* text, uint32_t* number);
// A gateway: null, "" or dotted decimal ("0.0.0.0" and null: none).
bool ReadGateway(const char* text, uint32_t* number);
// 0 is `fallback`; otherwise a finite number from 0 to `longest`.
// A probe's wait as the set and apply options give it: 0.5 to 5 seconds,
// 0 for the longest; false when out of range.
bool ReadProbeWait(double given, uint32_t* milliseconds);

bool ReadSeconds(double given, double fallback, double longest, double* out);
// A refusal's words for text that is no dotted address.
std::string NotDotted(const char* what, const char* text);

// ---- Structs that begin with their size.

// The least size a host may give: up to the end of the last field of the
// first shape of the struct.
template <class T>
constexpr size_t kLeastSize = sizeof(T);

#define NETROVA_END_OF(T, field) (offsetof(T, field) + sizeof(static_cast<T*>(nullptr)->field))
template <>
constexpr size_t kLeastSize<NetrovaTracker> = NETROVA_END_OF(NetrovaTracker, mac);
template <>
constexpr size_t kLeastSize<NetrovaDiscoverOptions> = NETROVA_END_OF(NetrovaDiscoverOptions, requests);
template <>
constexpr size_t kLeastSize<NetrovaProbeOptions> = NETROVA_END_OF(NetrovaProbeOptions, no_raw);
template <>
constexpr size_t kLeastSize<NetrovaProbeReport> = NETROVA_END_OF(NetrovaProbeReport, rtt_ms);
template <>
constexpr size_t kLeastSize<NetrovaSetOptions> = NETROVA_END_OF(NetrovaSetOptions, progress_user);
template <>
constexpr size_t kLeastSize<NetrovaOutcome> = NETROVA_END_OF(NetrovaOutcome, addresses);
template <>
constexpr size_t kLeastSize<NetrovaPlanRow> = NETROVA_END_OF(NetrovaPlanRow, dhcp_at);
template <>
constexpr size_t kLeastSize<NetrovaApplyOptions> = NETROVA_END_OF(NetrovaApplyOptions, progress_user);
template <>
constexpr size_t kLeastSize<NetrovaRowOutcome> = NETROVA_END_OF(NetrovaRowOutcome, reason);
template <>
constexpr size_t kLeastSize<NetrovaApplyStep> = NETROVA_END_OF(NetrovaApplyStep, datagram_size);
template <>
constexpr size_t kLeastSize<NetrovaApplySummary> = NETROVA_END_OF(NetrovaApplySummary, scratch);
#undef NETROVA_END_OF

// A whole struct of this library's shape, its size set, the rest zero.
template <class T>
T Fresh() {
  T out;
  std::memset(&out, 0, sizeof out);
  out.size = sizeof out;
  return out;
}

// Reads a host's struct (null: the defaults) into `out`, the fields beyond
// the host's size left at their defaults; false for a size that is too small.
template <class T>
bool ReadSized(const T* given, T* out) {
  *out = Fresh<T>();
  if (given == nullptr) return true;
  if (given->size < kLeastSize<T>) return false;
  std::memcpy(out, given, std::min(given->size, sizeof(T)));
  out->size = sizeof(T);
  return true;
}

// True when the host's struct can take what this library writes.
template <class T>
bool Writable(const T* out) {
  return out != nullptr && out->size >= kLeastSize<T>;
}

// Writes `full` into the host's struct, within the host's size.
template <class T>
void WriteSized(const T& full, T* out) {
  const size_t size = out->size;
  std::memcpy(out, &full, std::min(size, sizeof(T)));
  out->size = size;
}

// Record `i` of a host's array whose records are `stride` bytes apart.
template <class T>
T* Record(T* first, size_t stride, size_t i) {
  return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(first) + stride * i);
}
template <class T>
const T* Record(const T* first, size_t stride, size_t i) {
  return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(first) + stride * i);
}

// Writes `full` into record `i` of the host's array, within `stride`.
template <class T>
void WriteRecord(const T& full, T* first, size_t stride, size_t i) {
  T* out = Record(first, stride, i);
  std::memcpy(out, &full, std::min(stride, sizeof(T)));
  out->size = stride;
}

} // namespace netrova::c_api
