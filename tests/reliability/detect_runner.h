// What the fault and bad-input tests share: starting a timed discovery the
// way a host does, collecting its reports, and catching the engine's
// message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netrova.h"

namespace netrova::test {

// autoDetectConnect through the shipped library: libkestor_netrova.so, or
// Kestor_Netrova.dll under Wine.
bool StartDiscovery(double seconds, NetrovaDetectCallback callback, void* user, bool flag = false);

// One call of the host's function.
struct DetectCall {
  void* user = nullptr;
  uint64_t atMicros = 0; // when it came (MonotonicMicros)
  NetrovaDetectResult result{};
};

// The callback to hand to StartDiscovery, and what it has seen so far.
void RecordResult(const NetrovaDetectResult* result, void* user);
std::vector<DetectCall> RecordedCalls();
void ClearRecordedCalls();
// Waits until at least `count` calls were recorded; false after `timeoutMs`.
bool WaitForCalls(size_t count, uint32_t timeoutMs);

// The library's messages shown on this thread while it exists, as "caption:
// text": read from standard error natively; under Wine each real message box
// is read and dismissed as a user would.
class MessageCapture {
 public:
  // `dismiss` false: under Wine the boxes stay open until DismissAll.
  explicit MessageCapture(bool dismiss = true);
  ~MessageCapture();
  void DismissAll();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  std::vector<std::string> Messages();

 private:
  int savedStderr_ = -1;
  std::string path_;
};

} // namespace netrova::test
