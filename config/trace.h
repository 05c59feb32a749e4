// The process's tracer of tracker datagrams: one host function that sees
// every datagram the sessions of this process send and receive. Sends of
// the auto-detection and engines of the dialogs never reach it.
//
// The tracer runs on a thread of its own, off the paths that send and
// receive: each datagram is copied into a queue that the thread serves in
// order, so a tracer that takes its time delays no reply and no send.
#pragma once

#include <cstddef>
#include <functional>

#include "link/datagram_trace.h"

namespace netrova::config {

using ProcessTracer = std::function<void(const TracedDatagram&)>;

// The most datagrams that wait for a slow tracer; beyond it a datagram is
// not traced, rather than held in memory.
constexpr size_t kTraceQueueCapacity = 1 << 16;

// Replaces the process's tracer (empty: none). The datagrams queued before
// the call still go to the tracer it replaces; when it returns, that tracer
// is not running and is never called again. False, and nothing changes,
// when called from within a tracer (it would wait for itself).
bool SetProcessTracer(ProcessTracer tracer);

// What a session gives its engine (CSockServer::TraceWith) as it opens:
// null when no tracer is set, so that an untraced engine tests one pointer.
// The function it gives queues the datagram for the process's tracer of the
// moment, whichever engine and thread it comes from.
DatagramTracer TracerForEngine();

} // namespace netrova::config
