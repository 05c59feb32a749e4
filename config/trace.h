// The process's tracer of tracker datagrams: one host function that sees
// every datagram the sessions of this process send and receive. Engines of
// the auto-detection and of the dialogs never get it.
#pragma once

#include <functional>

#include "link/datagram_trace.h"

namespace netrova::config {

using ProcessTracer = std::function<void(const TracedDatagram&)>;

// Replaces the process's tracer (empty: none). When it returns, the tracer
// it replaced is not running and is never called again. False, and nothing
// changes, when called from within a tracer (it would wait for itself).
bool SetProcessTracer(ProcessTracer tracer);

// What a session gives its engine (CSockServer::TraceWith) as it opens:
// null when no tracer is set, so that an untraced engine tests one pointer.
// The function it gives calls the process's tracer of the moment, one call
// at a time, whichever engine and thread the datagram comes from.
DatagramTracer TracerForEngine();

} // namespace netrova::config
