/*
 * Starts timed discoveries through the library's exported call and gathers what comes back.
 * Reports arrive in a callback that stores each one in a shared list and wakes the waiting test;
 * one mutex guards that list and, on Windows, the captured box texts. Message boxes are caught by
 * a thread hook on Windows and by redirecting standard error elsewhere, so a capture has to exist
 * before the call whose messages it should see.
 */
#include "tests/reliability/detect_runner.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/clock.h"
#include "tests/support/sandbox.h"

#ifdef _WIN32
#include <windows.h>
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
std::vector<HWND> openBoxes;    // under `lock`: left open for DismissAll
// One hook per thread: a capture must be created and destroyed on the thread that makes the
// library calls.
thread_local HHOOK boxHook = nullptr;
thread_local bool dismissBoxes = true;

// The library's boxes come on the thread that called it: each one, once
// activated, is read ("caption: text") and dismissed as a user would.
LRESULT CALLBACK OnBox(int code, WPARAM wParam, LPARAM lParam) {
  HWND box = reinterpret_cast<HWND>(wParam);
  char kind[16] = {};
  if (code == HCBT_ACTIVATE && GetClassNameA(box, kind, sizeof kind) > 0 && std::string(kind) == "#32770" &&
      GetDlgItem(box, 0xFFFF) != nullptr && GetPropA(box, "netrova.seen") == nullptr) {
    SetPropA(box, "netrova.seen", box); // activated again while it closes: counted once
    char caption[128] = {}, text[512] = {};
    GetWindowTextA(box, caption, sizeof caption);
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text); // a message box's text control
    std::lock_guard<std::mutex> guard(lock);
    boxes.push_back(std::string(caption) + ": " + text);
    // Posted, not sent: the box is still being activated inside this hook, so the click waits in
    // its queue until the hook has returned.
    if (dismissBoxes)
      PostMessageA(box, WM_COMMAND, IDOK, 0);
    else
      openBoxes.push_back(box);
  }
  return CallNextHookEx(boxHook, code, wParam, lParam);
}
#endif

} // namespace

bool StartDiscovery(double seconds, NetrovaDetectCallback callback, void* user, bool flag) {
  return autoDetectConnect(seconds, callback, user, flag);
}

void RecordResult(const NetrovaDetectResult* result, void* user) {
  DetectCall call;
  call.user = user;
  // The time is taken before the lock, so waiting for the lock cannot make the report look late.
  call.atMicros = netrova::platform::MonotonicMicros();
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
  // The predicate is tested first, so calls recorded before the wait count, and on timeout its
  // last value is returned.
  return called.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                         [count] { return calls.size() >= count; });
}

#ifdef _WIN32
MessageCapture::MessageCapture(bool dismiss) {
  {
    std::lock_guard<std::mutex> guard(lock);
    boxes.clear();
  }
  dismissBoxes = dismiss;
  boxHook = SetWindowsHookExA(WH_CBT, OnBox, nullptr, GetCurrentThreadId());
}

void MessageCapture::DismissAll() {
  std::lock_guard<std::mutex> guard(lock);
  for (HWND box : openBoxes) PostMessageA(box, WM_COMMAND, IDOK, 0);
  openBoxes.clear();
}

MessageCapture::~MessageCapture() {
  if (boxHook != nullptr) UnhookWindowsHookEx(boxHook);
  boxHook = nullptr;
}

std::vector<std::string> MessageCapture::Messages() {
  std::lock_guard<std::mutex> guard(lock);
  return boxes;
}
#else
// The library writes its boxes to standard error: catch that in a file.
MessageCapture::MessageCapture(bool) : path_(LanFile("messages." + std::to_string(getpid()))) {
  // Text buffered so far belongs to the old destination, so it goes out before descriptor 2 is
  // swapped.
  std::fflush(stderr);
  savedStderr_ = dup(2);
  // Later captures in the same process reuse this path, hence the truncation.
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

void MessageCapture::DismissAll() {} // nothing stays open on standard error

std::vector<std::string> MessageCapture::Messages() {
  // Pushes buffered text into the file before it is read back.
  std::fflush(stderr);
  return ReadLines(path_);
}
#endif

} // namespace netrova::test
