#include "config/trace.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/event.h"
#include "platform/fork.h"
#include "platform/thread.h"

namespace netrova::config {

namespace {

// One datagram as the tracer will see it, with its bytes copied.
struct Queued {
  TracedDatagram datagram;
  std::vector<uint8_t> bytes;
  bool hasBytes = false; // an empty datagram has bytes too; one too long for the buffer none
};

// The queue, the tracer and the thread that calls it. Made at load and
// never destroyed: a receive thread may still queue at exit.
struct Tracing {
  std::mutex queueLock; // the queue and the counts
  std::condition_variable changed;
  std::deque<Queued> queue;
  uint64_t queued = 0;    // datagrams ever queued
  uint64_t delivered = 0; // of them, handed to the tracer (or let go with none set)
  bool accepting = false; // a tracer is set: datagrams are queued
  bool stopping = false;

  // Held while the tracer runs and by whoever replaces it, so that a
  // replaced tracer is never called after SetProcessTracer has returned.
  std::mutex callLock;
  ProcessTracer current;

  std::mutex threadLock; // starts and ends of the thread
  std::unique_ptr<platform::Thread> thread;
};
Tracing* const tracing = new Tracing;

std::atomic<bool> anyTracer{false};
thread_local bool insideTracer = false;

// A forked child has none of the parent's threads, the tracer's neither: it
// starts with no tracer (and so nothing waits for a thread that is not
// there) until it sets one of its own.
void BeforeFork() {
  tracing->threadLock.lock();
  tracing->callLock.lock();
  tracing->queueLock.lock();
}
void InParent() {
  tracing->queueLock.unlock();
  tracing->callLock.unlock();
  tracing->threadLock.unlock();
}
void InChild() {
  (void)tracing->thread.release(); // its thread is the parent's
  tracing->queue.clear();
  tracing->delivered = tracing->queued;
  tracing->accepting = false;
  tracing->stopping = false;
  tracing->current = nullptr;
  anyTracer = false;
  InParent();
}
const bool forkHandled = (platform::AtFork(BeforeFork, InParent, InChild), true);

void Forward(void*, const TracedDatagram& datagram) {
  std::lock_guard<std::mutex> lock(tracing->queueLock);
  if (!tracing->accepting) return; // cleared since the engine opened
  if (tracing->queue.size() >= kTraceQueueCapacity) return;
  Queued copy;
  copy.datagram = datagram;
  copy.hasBytes = datagram.bytes != nullptr;
  if (copy.hasBytes) copy.bytes.assign(datagram.bytes, datagram.bytes + datagram.length);
  copy.datagram.bytes = nullptr; // set to the copy's bytes as it is handed over
  tracing->queue.push_back(std::move(copy));
  ++tracing->queued;
  tracing->changed.notify_all();
}

// The tracer's thread: hands over every queued datagram in order, until
// stopped with the queue empty.
void Serve() {
  insideTracer = true;
  std::unique_lock<std::mutex> lock(tracing->queueLock);
  for (;;) {
    tracing->changed.wait(lock, [] { return tracing->stopping || !tracing->queue.empty(); });
    if (tracing->queue.empty()) return; // stopping
    Queued next = std::move(tracing->queue.front());
    tracing->queue.pop_front();
    lock.unlock();
    // Never null for a datagram that had bytes, even none.
    static const uint8_t kNone = 0;
    if (next.hasBytes) next.datagram.bytes = next.bytes.empty() ? &kNone : next.bytes.data();
    {
      std::lock_guard<std::mutex> call(tracing->callLock);
      if (tracing->current) tracing->current(next.datagram);
    }
    lock.lock();
    ++tracing->delivered;
    tracing->changed.notify_all();
  }
}

// Waits until every datagram queued before now has been handed over.
void Drain() {
  std::unique_lock<std::mutex> lock(tracing->queueLock);
  const uint64_t upTo = tracing->queued;
  tracing->changed.wait(lock, [upTo] { return tracing->delivered >= upTo; });
}

} // namespace

bool SetProcessTracer(ProcessTracer tracer) {
  (void)forkHandled;
  if (insideTracer) return false;
  std::lock_guard<std::mutex> threads(tracing->threadLock);
  const bool wanted = static_cast<bool>(tracer);
  if (wanted && tracing->thread == nullptr) {
    auto thread = std::make_unique<platform::Thread>();
    {
      std::lock_guard<std::mutex> lock(tracing->queueLock);
      tracing->stopping = false;
    }
    if (!thread->Start(Serve)) return false;
    tracing->thread = std::move(thread);
  }
  if (tracing->thread != nullptr) Drain(); // the old tracer sees what came before
  {
    std::lock_guard<std::mutex> call(tracing->callLock);
    anyTracer = wanted;
    tracing->current = std::move(tracer);
  }
  {
    std::lock_guard<std::mutex> lock(tracing->queueLock);
    tracing->accepting = wanted;
  }
  if (!wanted && tracing->thread != nullptr) {
    // What came in since the drain is let go unseen; the thread ends once
    // the queue is empty.
    {
      std::lock_guard<std::mutex> lock(tracing->queueLock);
      tracing->stopping = true;
    }
    tracing->changed.notify_all();
    (void)tracing->thread->JoinFor(platform::kWaitForever);
    tracing->thread.reset();
  }
  return true;
}

DatagramTracer TracerForEngine() { return anyTracer ? &Forward : nullptr; }

} // namespace netrova::config
