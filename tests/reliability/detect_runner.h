// What the fault and bad-input tests share: starting a timed discovery the
// way a host does, collecting its reports, and catching the engine's
// message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netrova.h"

namespace netrova::test {

// autoDetectConnect through libkestor_netrova.so natively. Under Wine the
// DLL would show real message boxes that nobody dismisses, so there the same
// code runs linked into the test, with its boxes routed to a hook.
bool StartDiscovery(double seconds, NetrovaDetectCallback callback, void* user, bool flag = false);

// One call of the host's function.
struct DetectCall {
  void* user = nullptr;
  NetrovaDetectResult result{};
};

// The callback to hand to StartDiscovery, and what it has seen so far.
void RecordResult(const NetrovaDetectResult* result, void* user);
std::vector<DetectCall> RecordedCalls();
void ClearRecordedCalls();
// Waits until at least `count` calls were recorded; false after `timeoutMs`.
bool WaitForCalls(size_t count, uint32_t timeoutMs);

// The engine's message boxes shown while it exists, as "caption: text".
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  std::vector<std::string> Messages();

 private:
  int savedStderr_ = -1;
  std::string path_;
};

} // namespace netrova::test
