// The C face of the configuration core (include/netrova_config.h): its
// version, status names and error texts, the trace hook and discovery. The
// probe is in c_api_probe.cpp, the set calls in c_api_set.cpp, the plan in
// c_api_apply.cpp; what a started call is, in c_api_handle.cpp.
#include "netrova_config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "config/c_api_handle.h"
#include "config/c_api_values.h"
#include "config/discovery.h"
#include "config/trace.h"
#include "link/address_rules.h"
#include "link/datagram.h"
#include "platform/process_exit.h"
#include "platform/sockets.h"

// The C header holds the port as a constant of its own, so a change on one side alone stops the
// build here.
static_assert(NETROVA_TRACKER_PORT == netrova::kTrackerPort, "the header's tracker port is the engine's");

using namespace netrova;
using namespace netrova::c_api;

namespace {

constexpr double kDefaultDiscoverSeconds = 2;
constexpr double kLongestDiscoverSeconds = 3600;
constexpr int kMostRequests = 100;
constexpr int kDefaultRequests = 3; // a request lost on the way is made up by the next

bool ReadDiscoverOptions(const NetrovaDiscoverOptions* options, config::DiscoverRequest* request) {
  NetrovaDiscoverOptions given;
  if (!ReadSized(options, &given)) return false;
  if (!ReadSeconds(given.seconds, kDefaultDiscoverSeconds, kLongestDiscoverSeconds, &request->seconds))
    return false;
  if (given.requests < 0 || given.requests > kMostRequests) return false;
  request->requests = given.requests == 0 ? kDefaultRequests : given.requests;
  if (given.interface_name != nullptr) {
    request->through = given.interface_name;
    if (request->through.empty()) return false;
  }
  return true;
}

NetrovaTracker TrackerRecord(const config::FoundTracker& found) {
  NetrovaTracker out = Fresh<NetrovaTracker>();
  out.serial = found.serial;
  out.status = found.status;
  CopyText(out.address, Text(found.address));
  if (found.hardware) CopyText(out.mac, platform::HardwareAddressText(*found.hardware));
  return out;
}

NetrovaStatus DiscoverEndCode(const config::DiscoverReport& report, NetrovaError* error) {
  switch (report.end) {
    case config::DiscoverEnd::Done: Clear(error); return NETROVA_OK;
    case config::DiscoverEnd::PortTaken:
      return FailStep(error, NETROVA_E_PORT_TAKEN, LinkError{LinkStep::Bind, platform::wsa::kAddressInUse});
    case config::DiscoverEnd::NoInterface: return Fail(error, NETROVA_E_NO_INTERFACE);
    case config::DiscoverEnd::System: return FailStep(error, NETROVA_E_SYSTEM, report.failure);
    case config::DiscoverEnd::Cancelled: return Fail(error, NETROVA_E_CANCELLED);
  }
  return Fail(error, NETROVA_E_SYSTEM);
}

} // namespace

namespace {

// A started discovery.
struct DiscoveryCall : CallHandle {
  DiscoveryCall(NetrovaTrackerCallback tracker, NetrovaDoneCallback done, void* user)
      : CallHandle(done, user), onTracker(tracker) {}
  config::DiscoverRequest request;
  NetrovaTrackerCallback onTracker;
  bool collect = false; // the blocking call: every tracker kept for its list
  std::vector<config::FoundTracker> found;
  config::DiscoverReport report;
};

NetrovaStatus StartDiscovery(const NetrovaDiscoverOptions* options, NetrovaTrackerCallback onTracker,
                             NetrovaDoneCallback onDone, void* user, bool collect, DiscoveryCall** discovery,
                             NetrovaError* error) {
  if (discovery == nullptr) return Fail(error, NETROVA_E_ARGUMENT);
  *discovery = nullptr;
  DiscoveryCall* started = new (std::nothrow) DiscoveryCall(onTracker, onDone, user);
  if (started == nullptr) return Fail(error, NETROVA_E_SYSTEM, "memory");
  if (!ReadDiscoverOptions(options, &started->request)) {
    delete started;
    return Fail(error, NETROVA_E_ARGUMENT);
  }
  started->collect = collect;
  const bool running = started->Start([started] {
    config::Cancel cancel;
    cancel.event = started->CancelEvent();
    try {
      started->report =
          config::Discover(started->request, cancel, [started](const config::FoundTracker& found) {
            if (started->collect) started->found.push_back(found);
            if (started->onTracker == nullptr) return;
            const NetrovaTracker tracker = TrackerRecord(found);
            started->Deliver([&] { started->onTracker(&tracker, started->User()); });
          });
    } catch (const std::bad_alloc&) {
      started->report.end = config::DiscoverEnd::System;
      started->report.failure = LinkError{LinkStep::StartReceiver, 0};
    }
  });
  if (!running) {
    delete started;
    return Fail(error, NETROVA_E_SYSTEM, "thread");
  }
  *discovery = started;
  Clear(error);
  return NETROVA_OK;
}

} // namespace

extern "C" {

const char* netrova_version(void) { return NETROVA_VERSION_TEXT; }

const char* netrova_status_name(NetrovaStatus status) {
  switch (status) {
    case NETROVA_OK: return "ok";
    case NETROVA_E_ARGUMENT: return "argument";
    case NETROVA_E_PORT_TAKEN: return "port-taken";
    case NETROVA_E_NO_INTERFACE: return "no-interface";
    case NETROVA_E_SYSTEM: return "system";
    case NETROVA_E_CANCELLED: return "cancelled";
    case NETROVA_E_TIMEOUT: return "timeout";
    case NETROVA_E_IN_CALLBACK: return "in-callback";
  }
  return "unknown";
}

size_t netrova_error_text(const NetrovaError* error, char* text, size_t size) {
  if (text != nullptr && size > 0) text[0] = '\0';
  if (error == nullptr) return 0;
  const std::string line = ErrorWords(*error);
  if (text != nullptr && size > 0) std::snprintf(text, size, "%s", line.c_str());
  return line.size();
}

NetrovaStatus netrova_set_trace(NetrovaTraceCallback trace, void* user) {
  if (CallbackScope::Inside()) return NETROVA_E_IN_CALLBACK;
  config::ProcessTracer tracer;
  if (trace != nullptr) {
    platform::WatchProcessExit();
    tracer = [trace, user](const TracedDatagram& traced) {
      if (platform::ProcessExiting()) return; // the host's globals may be gone
      NetrovaTraceDatagram datagram = Fresh<NetrovaTraceDatagram>();
      switch (traced.kind) {
        case TraceKind::Sent: datagram.kind = NETROVA_TRACE_SENT; break;
        case TraceKind::Reply: datagram.kind = NETROVA_TRACE_REPLY; break;
        case TraceKind::FromHost: datagram.kind = NETROVA_TRACE_FROM_HOST; break;
        case TraceKind::Malformed: datagram.kind = NETROVA_TRACE_MALFORMED; break;
      }
      datagram.reason = traced.reason != nullptr ? traced.reason : "";
      if (traced.peer != 0) AddressNumberToText(traced.peer, datagram.peer);
      datagram.port = traced.port;
      if (traced.via != 0) AddressNumberToText(traced.via, datagram.via);
      datagram.system_code = SystemCode(traced.systemCode);
      datagram.bytes = traced.bytes;
      datagram.length = traced.bytes != nullptr ? traced.length : 0;
      CallbackScope inside;
      trace(&datagram, user);
    };
  }
  return config::SetProcessTracer(std::move(tracer)) ? NETROVA_OK : NETROVA_E_IN_CALLBACK;
}

NetrovaStatus netrova_discover(const NetrovaDiscoverOptions* options, NetrovaTracker* trackers,
                               size_t capacity, size_t* count, NetrovaError* error) {
  if (count != nullptr) *count = 0;
  if (count == nullptr || (capacity > 0 && !Writable(trackers))) return Fail(error, NETROVA_E_ARGUMENT);
  if (!BlockingAllowed()) return Fail(error, NETROVA_E_IN_CALLBACK);
  DiscoveryCall* discovery = nullptr;
  const NetrovaStatus started = StartDiscovery(options, nullptr, nullptr, nullptr, true, &discovery, error);
  if (started != NETROVA_OK) return started;
  discovery->Wait(-1);
  std::vector<config::FoundTracker> found = std::move(discovery->found);
  const NetrovaStatus status = DiscoverEndCode(discovery->report, error);
  CallHandle::Free(discovery);
  if (status != NETROVA_OK) return status;
  std::sort(found.begin(), found.end(), [](const config::FoundTracker& a, const config::FoundTracker& b) {
    return a.address != b.address ? a.address < b.address : a.serial < b.serial;
  });
  *count = found.size();
  const size_t stride = capacity > 0 ? trackers->size : 0;
  for (size_t i = 0; i < found.size() && i < capacity; ++i)
    WriteRecord(TrackerRecord(found[i]), trackers, stride, i);
  return NETROVA_OK;
}

NetrovaStatus netrova_discovery_start(const NetrovaDiscoverOptions* options,
                                      NetrovaTrackerCallback on_tracker, NetrovaDoneCallback on_done,
                                      void* user, NetrovaDiscovery** discovery, NetrovaError* error) {
  if (discovery == nullptr) return Fail(error, NETROVA_E_ARGUMENT);
  DiscoveryCall* started = nullptr;
  const NetrovaStatus status = StartDiscovery(options, on_tracker, on_done, user, false, &started, error);
  *discovery = HandleOf<NetrovaDiscovery>(started);
  return status;
}

NetrovaStatus netrova_discovery_wait(NetrovaDiscovery* discovery, int timeout_ms, NetrovaError* error) {
  DiscoveryCall* call = CallOf<DiscoveryCall>(discovery);
  if (call == nullptr) return Fail(error, NETROVA_E_ARGUMENT);
  const NetrovaStatus waited = call->Wait(timeout_ms);
  if (waited != NETROVA_OK) return Fail(error, waited);
  return DiscoverEndCode(call->report, error);
}

void netrova_discovery_cancel(NetrovaDiscovery* discovery) {
  if (discovery != nullptr) CallOf<DiscoveryCall>(discovery)->Cancel();
}

void netrova_discovery_free(NetrovaDiscovery* discovery) {
  CallHandle::Free(CallOf<DiscoveryCall>(discovery));
}

} // extern "C"
