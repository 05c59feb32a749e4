#include "config/trace.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace netrova::config {

namespace {

// Held while the tracer runs, and by whoever replaces it: so a replaced
// tracer is never called after SetProcessTracer has returned. Both outlive
// the process's static objects, for a receive thread that runs on at exit.
std::mutex& CallLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

ProcessTracer& Current() {
  static ProcessTracer* tracer = new ProcessTracer;
  return *tracer;
}

std::atomic<bool> tracing{false};
thread_local bool insideTracer = false;

void Forward(void*, const TracedDatagram& datagram) {
  std::lock_guard<std::mutex> lock(CallLock());
  if (!Current()) return; // cleared since the engine opened
  struct Inside {
    Inside() { insideTracer = true; }
    ~Inside() { insideTracer = false; }
  } inside;
  Current()(datagram);
}

} // namespace

bool SetProcessTracer(ProcessTracer tracer) {
  if (insideTracer) return false;
  std::lock_guard<std::mutex> lock(CallLock());
  tracing = static_cast<bool>(tracer);
  Current() = std::move(tracer);
  return true;
}

DatagramTracer TracerForEngine() { return tracing ? &Forward : nullptr; }

} // namespace netrova::config
