// The C face's probe: one ICMP echo request as a started call, and the
// blocking netrova_probe over it.
#include <cstring>
#include <new>
#include <string>

#include "config/c_api_handle.h"
#include "config/c_api_values.h"
#include "config/probe.h"
#include "config/words.h"
#include "netrova_config.h"
#include "platform/sockets.h"

using namespace netrova;
using namespace netrova::c_api;

namespace {

constexpr double kDefaultProbeSeconds = 5;
constexpr double kLongestProbeSeconds = 60;

// The switch has no default, so a compiler can warn when Reach gains a value that is not mapped
// here.
NetrovaReach ReachCode(config::Reach reach) {
  switch (reach) {
    case config::Reach::Answered: return NETROVA_PROBE_ANSWERED;
    case config::Reach::Silent: return NETROVA_PROBE_SILENT;
    case config::Reach::NoRoute: return NETROVA_PROBE_NO_ROUTE;
    case config::Reach::CannotSend: return NETROVA_PROBE_CANNOT_SEND;
    case config::Reach::NoMeans: return NETROVA_PROBE_NO_MEANS;
    case config::Reach::Cancelled: return NETROVA_PROBE_CANCELLED;
  }
  return NETROVA_PROBE_NO_MEANS;
}

// A started probe.
struct ProbeCall : CallHandle {
  using CallHandle::CallHandle;
  // The fields above the report are set before the thread starts. The report and the error are
  // written by the body and read once Wait has returned NETROVA_OK; that order, not a lock, keeps
  // the two threads apart.
  uint32_t address = 0;
  uint32_t waitMs = 0;
  PingRoutes routes;
  NetrovaProbeReport report = Fresh<NetrovaProbeReport>();
  NetrovaError error{};
};

} // namespace

extern "C" {

// On NETROVA_OK the caller owns `*probe` and must give it to netrova_probe_free. On failure
// `*probe` is null, there is nothing to free and `on_done` is not called.
NetrovaStatus netrova_probe_start(const char* address, const NetrovaProbeOptions* options,
                                  NetrovaDoneCallback on_done, void* user, NetrovaProbe** probe,
                                  NetrovaError* error) {
  if (probe == nullptr) return Fail(error, NETROVA_E_ARGUMENT);
  *probe = nullptr;
  NetrovaProbeOptions given;
  uint32_t number = 0;
  double seconds = 0;
  if (!ReadSized(options, &given) || !ReadAddress(address, &number) ||
      !ReadSeconds(given.seconds, kDefaultProbeSeconds, kLongestProbeSeconds, &seconds))
    return Fail(error, NETROVA_E_ARGUMENT);
  ProbeCall* started = new (std::nothrow) ProbeCall(on_done, user);
  if (started == nullptr) return Fail(error, NETROVA_E_SYSTEM, "memory");
  started->address = number;
  // ReadSeconds has capped the value at 60, so the product is at most 60000 and fits.
  started->waitMs = uint32_t(seconds * 1000);
  started->routes.rawSocket = given.no_raw == 0;
  const bool running = started->Start([started] {
    // Sockets are started and stopped on the call's own thread. When starting fails there is
    // nothing to stop, and the report keeps its initial values.
    if (!platform::StartSockets(nullptr, nullptr)) {
      FailStep(&started->error, NETROVA_E_SYSTEM, {LinkStep::StartSockets, 0});
      return;
    }
    config::Cancel cancel;
    // The probe waits on the handle's own cancel event, so netrova_probe_cancel reaches it while
    // it waits.
    cancel.event = started->CancelEvent();
    const config::ProbeResult probe =
        config::ProbeAddress(started->address, started->waitMs, started->routes, cancel);
    platform::StopSockets();
    NetrovaProbeReport& report = started->report;
    report.reach = ReachCode(probe.reach);
    report.system_code = SystemCode(probe.systemCode);
    // Microseconds to milliseconds with the fraction kept: 1500 becomes 1.5.
    report.rtt_ms = double(probe.roundTripMicros) / 1000.0;
    CopyText(report.reason, config::CannotProbeWords(probe, Text(started->address)));
    // Only a cancel makes the call itself fail. An address that is silent or has no route is a
    // result: the error is cleared and `reach` tells it.
    if (probe.reach == config::Reach::Cancelled)
      Fail(&started->error, NETROVA_E_CANCELLED);
    else
      Clear(&started->error);
  });
  if (!running) {
    // No thread runs, so the handle is deleted directly; CallHandle::Free would go on to join one.
    delete started;
    return Fail(error, NETROVA_E_SYSTEM, "thread");
  }
  *probe = HandleOf<NetrovaProbe>(started);
  Clear(error);
  return NETROVA_OK;
}

NetrovaStatus netrova_probe_wait(NetrovaProbe* probe, int timeout_ms, NetrovaProbeReport* report,
                                 NetrovaError* error) {
  ProbeCall* call = CallOf<ProbeCall>(probe);
  if (call == nullptr || !Writable(report)) return Fail(error, NETROVA_E_ARGUMENT);
  const NetrovaStatus waited = call->Wait(timeout_ms);
  // A time-out leaves `report` untouched and the probe running, so the host can wait again.
  if (waited != NETROVA_OK) return Fail(error, waited);
  WriteSized(call->report, report);
  if (error != nullptr) *error = call->error;
  // The status is that of the probe, not of the wait: a cancelled probe gives NETROVA_E_CANCELLED
  // with its report written all the same.
  return call->error.code;
}

void netrova_probe_cancel(NetrovaProbe* probe) {
  // Sets the event and returns without waiting for the thread. The done callback is not delivered
  // once this is set.
  if (probe != nullptr) CallOf<ProbeCall>(probe)->Cancel();
}

// Cancels a probe that still runs. From a host thread it blocks until the call's thread has ended;
// from inside a callback it leaves the release to that thread.
void netrova_probe_free(NetrovaProbe* probe) { CallHandle::Free(CallOf<ProbeCall>(probe)); }

NetrovaStatus netrova_probe(const char* address, const NetrovaProbeOptions* options,
                            NetrovaProbeReport* report, NetrovaError* error) {
  // Checked before the start, so that a report that cannot be written does not cost a whole probe
  // first.
  if (!Writable(report)) return Fail(error, NETROVA_E_ARGUMENT);
  if (!BlockingAllowed()) return Fail(error, NETROVA_E_IN_CALLBACK);
  NetrovaProbe* probe = nullptr;
  const NetrovaStatus started = netrova_probe_start(address, options, nullptr, nullptr, &probe, error);
  if (started != NETROVA_OK) return started;
  // No time limit here: the probe's own wait, 60 seconds at most, bounds it. The results are
  // copied out before the handle is freed.
  const NetrovaStatus status = netrova_probe_wait(probe, -1, report, error);
  netrova_probe_free(probe);
  return status;
}

const char* netrova_reach_name(NetrovaReach reach) {
  switch (reach) {
    case NETROVA_PROBE_ANSWERED: return "answered";
    case NETROVA_PROBE_SILENT: return "silent";
    case NETROVA_PROBE_NO_ROUTE: return "no-route";
    case NETROVA_PROBE_CANNOT_SEND: return "cannot-send";
    case NETROVA_PROBE_NO_MEANS: return "no-means";
    case NETROVA_PROBE_CANCELLED: return "cancelled";
  }
  // Reached for a number outside the enum, which a C host can pass.
  return "unknown";
}

} // extern "C"
