// The C face of the configuration core (include/netrova_config.h): its
// version, error names and texts, the trace hook, discovery and the probe.
// The set calls are in c_api_set.cpp, the plan in c_api_apply.cpp.
#include "netrova_config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "config/c_api_values.h"
#include "config/discovery.h"
#include "config/probe.h"
#include "config/trace.h"
#include "config/words.h"
#include "link/address_rules.h"
#include "link/datagram.h"
#include "platform/event.h"
#include "platform/process_exit.h"
#include "platform/sockets.h"
#include "platform/thread.h"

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
constexpr double kDefaultProbeSeconds = 5;
constexpr double kLongestProbeSeconds = 60;

// A null `options` reads like a zeroed one. Requests of 0 becomes 3, 1 to 100 pass unchanged, and
// -1 or 101 is refused. `request` may be half filled when this returns false, so the callers drop
// it.
bool ReadDiscoverOptions(const NetrovaDiscoverOptions* options, config::DiscoverRequest* request) {
  NetrovaDiscoverOptions given{};
  if (options != nullptr) given = *options;
  if (!ReadSeconds(given.seconds, kDefaultDiscoverSeconds, kLongestDiscoverSeconds, &request->seconds)) return false;
  if (given.requests < 0 || given.requests > kMostRequests) return false;
  request->requests = given.requests == 0 ? kDefaultRequests : given.requests;
  // A null name leaves `through` as it was; an empty one is refused and not taken to mean the
  // same.
  if (given.interface_name != nullptr) {
    request->through = given.interface_name;
    if (request->through.empty()) return false;
  }
  return true;
}

void FillTracker(const config::FoundTracker& found, NetrovaTracker* out) {
  // Callers pass records that are not initialised. Zeroing first leaves `mac` an empty text when
  // the hardware address is unknown.
  std::memset(out, 0, sizeof *out);
  out->serial = found.serial;
  out->status = found.status;
  CopyText(out->address, Text(found.address));
  if (found.hardware) CopyText(out->mac, platform::HardwareAddressText(*found.hardware));
}

// Writes `error` on every path, so a caller never reads a stale one after success. PortTaken
// builds its own step and system code, while System passes on the failure from the report.
int DiscoverEndCode(const config::DiscoverReport& report, NetrovaError* error) {
  switch (report.end) {
    case config::DiscoverEnd::Done: Clear(error); return NETROVA_OK;
    case config::DiscoverEnd::PortTaken:
      return FailStep(error, NETROVA_E_PORT_TAKEN, LinkError{LinkStep::Bind, platform::wsa::kAddressInUse});
    case config::DiscoverEnd::NoInterface: return Fail(error, NETROVA_E_NO_INTERFACE);
    case config::DiscoverEnd::System: return FailStep(error, NETROVA_E_SYSTEM, report.failure);
    case config::DiscoverEnd::Cancelled: return Fail(error, NETROVA_E_CANCELLED);
  }
  // Reached only by a value outside the enum; without a default case, compilers can warn when a
  // new end is not handled.
  return Fail(error, NETROVA_E_SYSTEM);
}

} // namespace

// The started discovery: a thread of its own, joined by wait or free.
struct NetrovaDiscovery {
  config::DiscoverRequest request;
  NetrovaTrackerCallback onTracker = nullptr;
  void* user = nullptr;
  platform::Event cancel;
  platform::Thread thread;
  // Written by the thread and read by a wait only after the join, so it needs no lock of its own.
  config::DiscoverReport report;
  std::mutex joinLock; // a wait and a free, or two waits, from different threads
};

extern "C" {

const char* netrova_version(void) { return NETROVA_VERSION_TEXT; }

// The names are string literals: the caller does not free them, and they stay valid for the life
// of the library.
const char* netrova_error_name(int code) {
  switch (code) {
    case NETROVA_OK: return "ok";
    case NETROVA_E_ARGUMENT: return "argument";
    case NETROVA_E_PORT_TAKEN: return "port-taken";
    case NETROVA_E_NO_INTERFACE: return "no-interface";
    case NETROVA_E_SYSTEM: return "system";
    case NETROVA_E_CANCELLED: return "cancelled";
  }
  return "unknown";
}

// Returns the full length of the text even when `size` cuts it short, as snprintf does. A caller
// can pass null to measure first: a result of 40 needs a buffer of 41. Returns 0 for a null error
// or a step that has no known name.
size_t netrova_error_text(const NetrovaError* error, char* text, size_t size) {
  // Done before the early returns, so that a usable buffer holds a terminated text whatever
  // happens.
  if (text != nullptr && size > 0) text[0] = '\0';
  if (error == nullptr) return 0;
  LinkStep step;
  if (!StepNamed(error->step, sizeof error->step, &step)) return 0;
  const std::string line = LinkErrorLine(LinkError{step, error->system_code});
  if (text != nullptr && size > 0) std::snprintf(text, size, "%s", line.c_str());
  return line.size();
}

int netrova_set_trace(NetrovaTraceCallback trace, void* user) {
  // Stays empty when `trace` is null, and the empty tracer is then handed on in place of a hook.
  config::ProcessTracer tracer;
  if (trace != nullptr) {
    platform::WatchProcessExit();
    tracer = [trace, user](const TracedDatagram& traced) {
      if (platform::ProcessExiting()) return; // the host's globals may be gone
      // The record lives only for this call, and `bytes` and `reason` are borrowed pointers. A
      // callback that wants to keep the data has to copy it.
      NetrovaTraceDatagram datagram{};
      switch (traced.kind) {
        case TraceKind::Sent: datagram.kind = NETROVA_TRACE_SENT; break;
        case TraceKind::Reply: datagram.kind = NETROVA_TRACE_REPLY; break;
        case TraceKind::FromHost: datagram.kind = NETROVA_TRACE_FROM_HOST; break;
        case TraceKind::Malformed: datagram.kind = NETROVA_TRACE_MALFORMED; break;
      }
      // Never null for the callback, which can print it without a check.
      datagram.reason = traced.reason != nullptr ? traced.reason : "";
      // An address of 0 stands for none, and leaves the text empty from the zeroed record.
      if (traced.peer != 0) AddressNumberToText(traced.peer, datagram.peer);
      datagram.port = traced.port;
      if (traced.via != 0) AddressNumberToText(traced.via, datagram.via);
      datagram.system_code = traced.systemCode;
      datagram.bytes = traced.bytes;
      // Forced to 0 when there are no bytes, so a callback that loops over `length` does not read
      // through null.
      datagram.length = traced.bytes != nullptr ? traced.length : 0;
      trace(&datagram, user);
    };
  }
  return config::SetProcessTracer(std::move(tracer)) ? NETROVA_OK : NETROVA_E_ARGUMENT;
}

// Runs on the caller's thread until the discovery ends. `count` receives the number found, which
// may exceed `capacity`: with 5 found and room for 2, it is 5 and two records are written. Null
// `trackers` with a capacity of 0 just counts.
int netrova_discover(const NetrovaDiscoverOptions* options, NetrovaTracker* trackers, size_t capacity,
                     size_t* count, NetrovaError* error) {
  if (count != nullptr) *count = 0;
  config::DiscoverRequest request;
  if (count == nullptr || (trackers == nullptr && capacity > 0) || !ReadDiscoverOptions(options, &request))
    return Fail(error, NETROVA_E_ARGUMENT);
  std::vector<config::FoundTracker> found;
  // Memory can run out in the search or as `found` grows; the exception becomes an error code
  // because it must not pass into a C caller.
  try {
    const config::DiscoverReport report =
        config::Discover(request, config::Cancel{}, [&](const config::FoundTracker& each) { found.push_back(each); });
    // Trackers found before a failure are dropped, and `count` keeps the 0 set at the top.
    if (report.end != config::DiscoverEnd::Done) return DiscoverEndCode(report, error);
  } catch (const std::bad_alloc&) {
    return Fail(error, NETROVA_E_SYSTEM, "memory");
  }
  // Replies come in no fixed order. Sorting before the copy makes the result repeatable, and a
  // short array gets the lowest addresses; the serial settles equal ones.
  std::sort(found.begin(), found.end(), [](const config::FoundTracker& a, const config::FoundTracker& b) {
    return a.address != b.address ? a.address < b.address : a.serial < b.serial;
  });
  *count = found.size();
  for (size_t i = 0; i < found.size() && i < capacity; ++i) FillTracker(found[i], &trackers[i]);
  Clear(error);
  return NETROVA_OK;
}

// On success the caller owns the handle and must end it with netrova_discovery_free. On failure
// the handle is null and there is nothing to free.
int netrova_discovery_start(const NetrovaDiscoverOptions* options, NetrovaTrackerCallback on_tracker, void* user,
                            NetrovaDiscovery** discovery, NetrovaError* error) {
  if (discovery == nullptr) return Fail(error, NETROVA_E_ARGUMENT);
  *discovery = nullptr;
  NetrovaDiscovery* started = new (std::nothrow) NetrovaDiscovery;
  if (started == nullptr) return Fail(error, NETROVA_E_SYSTEM, "memory");
  if (!ReadDiscoverOptions(options, &started->request)) {
    delete started;
    return Fail(error, NETROVA_E_ARGUMENT);
  }
  started->onTracker = on_tracker;
  started->user = user;
  platform::WatchProcessExit();
  // The thread holds the bare pointer `started`, which stays valid because free joins before it
  // deletes. The callback may run before `*discovery` is set below, so it should not rely on the
  // caller's handle.
  const bool running = started->thread.Start([started] {
    config::Cancel cancel;
    cancel.event = &started->cancel;
    started->report = config::Discover(started->request, cancel, [started](const config::FoundTracker& found) {
      // The host's globals may be gone once its exit has begun.
      if (started->onTracker == nullptr || platform::ProcessExiting()) return;
      NetrovaTracker tracker;
      FillTracker(found, &tracker);
      started->onTracker(&tracker, started->user);
    });
  });
  if (!running) {
    // No thread runs that could use `started`, so it can be deleted without a join.
    delete started;
    return Fail(error, NETROVA_E_SYSTEM, "thread");
  }
  *discovery = started;
  Clear(error);
  return NETROVA_OK;
}

// Blocks until the thread ends, then turns its report into a code. The handle stays alive
// afterwards and still has to be freed.
int netrova_discovery_wait(NetrovaDiscovery* discovery, NetrovaError* error) {
  if (discovery == nullptr) return Fail(error, NETROVA_E_ARGUMENT);
  {
    std::lock_guard<std::mutex> guard(discovery->joinLock);
    discovery->thread.JoinFor(platform::kWaitForever);
  }
  return DiscoverEndCode(discovery->report, error);
}

// Only signals and returns at once; the thread may still be running, and the outcome is learned
// through the wait.
void netrova_discovery_cancel(NetrovaDiscovery* discovery) {
  if (discovery != nullptr) discovery->cancel.Set();
}

void netrova_discovery_free(NetrovaDiscovery* discovery) {
  if (discovery == nullptr) return;
  // Set before the join, which has no time limit: otherwise free would sit out the rest of the
  // discovery, up to an hour at the longest setting.
  discovery->cancel.Set();
  {
    std::lock_guard<std::mutex> guard(discovery->joinLock);
    discovery->thread.JoinFor(platform::kWaitForever);
  }
  delete discovery;
}

// An argument error leaves `report` untouched; later failures leave it zeroed apart from what was
// set. Having no route or no means to probe is a result and returns NETROVA_OK with its reason in
// words.
int netrova_probe_report(const char* address, const NetrovaProbeOptions* options, NetrovaProbeReport* report,
                         NetrovaError* error) {
  NetrovaProbeOptions given{};
  if (options != nullptr) given = *options;
  uint32_t number = 0;
  double seconds = 0;
  if (report == nullptr || !ReadAddress(address, &number) ||
      !ReadSeconds(given.seconds, kDefaultProbeSeconds, kLongestProbeSeconds, &seconds))
    return Fail(error, NETROVA_E_ARGUMENT);
  std::memset(report, 0, sizeof *report);
  // Paired with StopSockets below; a return added between the two would have to stop the sockets
  // as well.
  if (!platform::StartSockets(nullptr, nullptr)) return FailStep(error, NETROVA_E_SYSTEM, {LinkStep::StartSockets, 0});
  PingRoutes routes;
  routes.rawSocket = given.no_raw == 0;
  config::Cancel cancel;
  cancel.flag = given.cancel;
  // The limit on seconds keeps the milliseconds well inside 32 bits: 5 gives 5000 and the longest,
  // 60, gives 60000.
  const config::ProbeResult probe = config::ProbeAddress(number, uint32_t(seconds * 1000), routes, cancel);
  platform::StopSockets();
  switch (probe.reach) {
    // The only reach that is also an error; it returns before the time, system code and reason are
    // filled in.
    case config::Reach::Cancelled: report->reach = NETROVA_PROBE_CANCELLED; return Fail(error, NETROVA_E_CANCELLED);
    case config::Reach::Answered: report->reach = NETROVA_PROBE_ANSWERED; break;
    case config::Reach::Silent: report->reach = NETROVA_PROBE_SILENT; break;
    case config::Reach::NoRoute: report->reach = NETROVA_PROBE_NO_ROUTE; break;
    case config::Reach::CannotSend: report->reach = NETROVA_PROBE_CANNOT_SEND; break;
    case config::Reach::NoMeans: report->reach = NETROVA_PROBE_NO_MEANS; break;
  }
  report->system_code = probe.systemCode;
  // 1500 microseconds become 1.5.
  report->rtt_ms = double(probe.roundTripMicros) / 1000.0;
  CopyText(report->reason, config::CannotProbeWords(probe, Text(number)));
  Clear(error);
  return NETROVA_OK;
}

// The short form of netrova_probe_report. `reach` is written only on success, so a cancelled probe
// shows in the returned code and leaves `reach` as it was.
int netrova_probe(const char* address, double seconds, int* reach, NetrovaError* error) {
  if (reach == nullptr) return Fail(error, NETROVA_E_ARGUMENT);
  NetrovaProbeOptions options{};
  options.seconds = seconds;
  NetrovaProbeReport report;
  const int code = netrova_probe_report(address, &options, &report, error);
  if (code == NETROVA_OK) *reach = report.reach;
  return code;
}

const char* netrova_reach_name(int reach) {
  switch (reach) {
    case NETROVA_PROBE_ANSWERED: return "answered";
    case NETROVA_PROBE_SILENT: return "silent";
    case NETROVA_PROBE_NO_ROUTE: return "no-route";
    case NETROVA_PROBE_CANNOT_SEND: return "cannot-send";
    case NETROVA_PROBE_NO_MEANS: return "no-means";
    case NETROVA_PROBE_CANCELLED: return "cancelled";
  }
  return "unknown";
}

} // extern "C"

