#include "tests/reliability/detect_runner.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "tests/support/sandbox.h"

#ifdef _WIN32
#include "detect/auto_detect.h"
#include "platform/message_box.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace netrova::test {
namespace {

std::mutex lock;
std::condition_variable called;
std::vector<DetectCall> calls;

#ifdef _WIN32
std::vector<std::string> boxes; // under `lock`

int Hook(const char* text, const char* caption, unsigned) {
  std::lock_guard<std::mutex> guard(lock);
  boxes.push_back(std::string(caption) + ": " + text);
  return 1; // IDOK
}
#endif

} // namespace

bool StartDiscovery(double seconds, NetrovaDetectCallback callback, void* user, bool flag) {
#ifdef _WIN32
  (void)flag;
  return CAutoDetect::Instance().StartDetection(DelayFromSeconds(seconds), callback, user);
#else
  return autoDetectConnect(seconds, callback, user, flag);
#endif
}

void RecordResult(const NetrovaDetectResult* result, void* user) {
  DetectCall call;
  call.user = user;
  call.result = *result;
  std::lock_guard<std::mutex> guard(lock);
  calls.push_back(call);
  called.notify_all();
}

std::vector<DetectCall> RecordedCalls() {
  std::lock_guard<std::mutex> guard(lock);
  return calls;
}

void ClearRecordedCalls() {
  std::lock_guard<std::mutex> guard(lock);
  calls.clear();
}

bool WaitForCalls(size_t count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(lock);
  return called.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                         [count] { return calls.size() >= count; });
}

#ifdef _WIN32
MessageCapture::MessageCapture() {
  std::lock_guard<std::mutex> guard(lock);
  boxes.clear();
  netrova::platform::SetMessageBoxHook(Hook);
}

MessageCapture::~MessageCapture() { netrova::platform::SetMessageBoxHook(nullptr); }

std::vector<std::string> MessageCapture::Messages() {
  std::lock_guard<std::mutex> guard(lock);
  return boxes;
}
#else
// The library writes its boxes to standard error: catch that in a file.
MessageCapture::MessageCapture() : path_(LanFile("messages." + std::to_string(getpid()))) {
  std::fflush(stderr);
  savedStderr_ = dup(2);
  const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    dup2(fd, 2);
    close(fd);
  }
}

MessageCapture::~MessageCapture() {
  std::fflush(stderr);
  if (savedStderr_ >= 0) {
    dup2(savedStderr_, 2);
    close(savedStderr_);
  }
}

std::vector<std::string> MessageCapture::Messages() {
  std::fflush(stderr);
  return ReadLines(path_);
}
#endif

} // namespace netrova::test
