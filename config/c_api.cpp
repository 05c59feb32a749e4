// The C face of the configuration core (include/netrova_config.h): strict
// reading of the arguments, the core's values into plain structs, and the
// words of each outcome.
#include "netrova_config.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "config/apply.h"
#include "config/discovery.h"
#include "config/probe.h"
#include "config/set_address.h"
#include "config/trace.h"
#include "config/words.h"
#include "link/address_rules.h"
#include "link/datagram.h"
#include "platform/event.h"
#include "platform/process_exit.h"
#include "platform/sockets.h"
#include "platform/thread.h"

static_assert(NETROVA_TRACKER_PORT == netrova::kTrackerPort, "the header's tracker port is the engine's");

namespace {

using namespace netrova;

constexpr double kDefaultDiscoverSeconds = 2;
constexpr double kLongestDiscoverSeconds = 3600;
constexpr int kMostRequests = 100;
constexpr int kDefaultRequests = 3; // a request lost on the way is made up by the next
constexpr double kDefaultProbeSeconds = 5;
constexpr double kLongestProbeSeconds = 60;
constexpr double kDefaultTimeout = 20;
constexpr double kLongestTimeout = 3600;

template <size_t N>
void CopyText(char (&out)[N], const std::string& text) {
  std::snprintf(out, N, "%s", text.c_str());
}

std::string Text(uint32_t number) { return Ipv4Address(number).Text().c_str(); }

// The step names of NetrovaError, one per engine step.
struct StepName {
  LinkStep step;
  const char* name;
};
constexpr StepName kStepNames[] = {
    {LinkStep::StartSockets, "start-sockets"},
    {LinkStep::SocketVersion, "socket-version"},
    {LinkStep::CreateSocket, "socket"},
    {LinkStep::Bind, "bind"},
    {LinkStep::SetBroadcast, "broadcast"},
    {LinkStep::SetReceiveTimeout, "receive-timeout"},
    {LinkStep::StartReceiver, "receive-thread"},
    {LinkStep::Send, "send"},
    {LinkStep::SetReuseAddress, "reuse-address"},
};

void Clear(NetrovaError* error) {
  if (error == nullptr) return;
  std::memset(error, 0, sizeof *error);
}

int Fail(NetrovaError* error, int code, const char* step = "", int systemCode = 0) {
  if (error != nullptr) {
    error->code = code;
    error->system_code = systemCode;
    std::snprintf(error->step, sizeof error->step, "%s", step);
  }
  return code;
}

int FailStep(NetrovaError* error, int code, const LinkError& failed) {
  for (const StepName& each : kStepNames)
    if (each.step == failed.step) return Fail(error, code, each.name, failed.code);
  return Fail(error, code, "", failed.code);
}

// Strict dotted decimal into an address number.
bool ReadAddress(const char* text, uint32_t* number) {
  const std::optional<Ipv4Address> read = Ipv4Address::Parse(text);
  if (read) *number = read->Number();
  return read.has_value();
}

bool ReadSeconds(double given, double fallback, double longest, double* out) {
  if (given == 0) {
    *out = fallback;
    return true;
  }
  if (!std::isfinite(given) || given < 0 || given > longest) return false;
  *out = given;
  return true;
}

bool ReadDiscoverOptions(const NetrovaDiscoverOptions* options, config::DiscoverRequest* request) {
  NetrovaDiscoverOptions given{};
  if (options != nullptr) given = *options;
  if (!ReadSeconds(given.seconds, kDefaultDiscoverSeconds, kLongestDiscoverSeconds, &request->seconds)) return false;
  if (given.requests < 0 || given.requests > kMostRequests) return false;
  request->requests = given.requests == 0 ? kDefaultRequests : given.requests;
  if (given.interface_name != nullptr) {
    request->through = given.interface_name;
    if (request->through.empty()) return false;
  }
  return true;
}

void FillTracker(const config::FoundTracker& found, NetrovaTracker* out) {
  std::memset(out, 0, sizeof *out);
  out->serial = found.serial;
  out->status = found.status;
  CopyText(out->address, Text(found.address));
  if (found.hardware) CopyText(out->mac, platform::HardwareAddressText(*found.hardware));
}

int DiscoverEndCode(const config::DiscoverReport& report, NetrovaError* error) {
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

// The started discovery: a thread of its own, joined by wait or free.
struct NetrovaDiscovery {
  config::DiscoverRequest request;
  NetrovaTrackerCallback onTracker = nullptr;
  void* user = nullptr;
  platform::Event cancel;
  platform::Thread thread;
  config::DiscoverReport report;
  std::mutex joinLock; // a wait and a free, or two waits, from different threads
};

extern "C" {

const char* netrova_version(void) { return NETROVA_VERSION_TEXT; }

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

size_t netrova_error_text(const NetrovaError* error, char* text, size_t size) {
  if (text != nullptr && size > 0) text[0] = '\0';
  if (error == nullptr) return 0;
  for (const StepName& each : kStepNames) {
    if (std::strncmp(error->step, each.name, sizeof error->step) != 0) continue;
    const std::string line = LinkErrorLine(LinkError{each.step, error->system_code});
    if (text != nullptr && size > 0) std::snprintf(text, size, "%s", line.c_str());
    return line.size();
  }
  return 0;
}

int netrova_set_trace(NetrovaTraceCallback trace, void* user) {
  config::ProcessTracer tracer;
  if (trace != nullptr) {
    platform::WatchProcessExit();
    tracer = [trace, user](const TracedDatagram& traced) {
      if (platform::ProcessExiting()) return; // the host's globals may be gone
      NetrovaTraceDatagram datagram{};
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
      datagram.system_code = traced.systemCode;
      datagram.bytes = traced.bytes;
      datagram.length = traced.bytes != nullptr ? traced.length : 0;
      trace(&datagram, user);
    };
  }
  return config::SetProcessTracer(std::move(tracer)) ? NETROVA_OK : NETROVA_E_ARGUMENT;
}

int netrova_discover(const NetrovaDiscoverOptions* options, NetrovaTracker* trackers, size_t capacity,
                     size_t* count, NetrovaError* error) {
  if (count != nullptr) *count = 0;
  config::DiscoverRequest request;
  if (count == nullptr || (trackers == nullptr && capacity > 0) || !ReadDiscoverOptions(options, &request))
    return Fail(error, NETROVA_E_ARGUMENT);
  std::vector<config::FoundTracker> found;
  try {
    const config::DiscoverReport report =
        config::Discover(request, config::Cancel{}, [&](const config::FoundTracker& each) { found.push_back(each); });
    if (report.end != config::DiscoverEnd::Done) return DiscoverEndCode(report, error);
  } catch (const std::bad_alloc&) {
    return Fail(error, NETROVA_E_SYSTEM, "memory");
  }
  std::sort(found.begin(), found.end(), [](const config::FoundTracker& a, const config::FoundTracker& b) {
    return a.address != b.address ? a.address < b.address : a.serial < b.serial;
  });
  *count = found.size();
  for (size_t i = 0; i < found.size() && i < capacity; ++i) FillTracker(found[i], &trackers[i]);
  Clear(error);
  return NETROVA_OK;
}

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
    delete started;
    return Fail(error, NETROVA_E_SYSTEM, "thread");
  }
  *discovery = started;
  Clear(error);
  return NETROVA_OK;
}

int netrova_discovery_wait(NetrovaDiscovery* discovery, NetrovaError* error) {
  if (discovery == nullptr) return Fail(error, NETROVA_E_ARGUMENT);
  {
    std::lock_guard<std::mutex> guard(discovery->joinLock);
    discovery->thread.JoinFor(platform::kWaitForever);
  }
  return DiscoverEndCode(discovery->report, error);
}

void netrova_discovery_cancel(NetrovaDiscovery* discovery) {
  if (discovery != nullptr) discovery->cancel.Set();
}

void netrova_discovery_free(NetrovaDiscovery* discovery) {
  if (discovery == nullptr) return;
  discovery->cancel.Set();
  {
    std::lock_guard<std::mutex> guard(discovery->joinLock);
    discovery->thread.JoinFor(platform::kWaitForever);
  }
  delete discovery;
}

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
  if (!platform::StartSockets(nullptr, nullptr)) return FailStep(error, NETROVA_E_SYSTEM, {LinkStep::StartSockets, 0});
  PingRoutes routes;
  routes.rawSocket = given.no_raw == 0;
  config::Cancel cancel;
  cancel.flag = given.cancel;
  const config::ProbeResult probe = config::ProbeAddress(number, uint32_t(seconds * 1000), routes, cancel);
  platform::StopSockets();
  switch (probe.reach) {
    case config::Reach::Cancelled: report->reach = NETROVA_PROBE_CANCELLED; return Fail(error, NETROVA_E_CANCELLED);
    case config::Reach::Answered: report->reach = NETROVA_PROBE_ANSWERED; break;
    case config::Reach::Silent: report->reach = NETROVA_PROBE_SILENT; break;
    case config::Reach::NoRoute: report->reach = NETROVA_PROBE_NO_ROUTE; break;
    case config::Reach::CannotSend: report->reach = NETROVA_PROBE_CANNOT_SEND; break;
    case config::Reach::NoMeans: report->reach = NETROVA_PROBE_NO_MEANS; break;
  }
  report->system_code = probe.systemCode;
  report->rtt_ms = double(probe.roundTripMicros) / 1000.0;
  CopyText(report->reason, config::CannotProbeWords(probe, Text(number)));
  Clear(error);
  return NETROVA_OK;
}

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

namespace {

int ResultCode(config::SetResult result) {
  switch (result) {
    case config::SetResult::Confirmed: return NETROVA_CONFIRMED;
    case config::SetResult::SameAddress: return NETROVA_SAME_ADDRESS;
    case config::SetResult::Unconfirmed: return NETROVA_UNCONFIRMED;
    case config::SetResult::NotFound: return NETROVA_NOT_FOUND;
    case config::SetResult::InUse: return NETROVA_IN_USE;
    case config::SetResult::Refused: return NETROVA_REFUSED;
    case config::SetResult::NetworkError: return NETROVA_NETWORK_ERROR;
    case config::SetResult::Unchecked: return NETROVA_UNCHECKED;
    case config::SetResult::DryRun: return NETROVA_DRY_RUN;
    case config::SetResult::Interrupted: return NETROVA_INTERRUPTED;
  }
  return NETROVA_REFUSED;
}

int CheckOf(config::Why why) {
  switch (why) {
    case config::Why::TakenByTracker: return NETROVA_CHECK_TRACKER;
    case config::Why::ProbeAnswered: return NETROVA_CHECK_PROBE;
    case config::Why::ArpAnswered: return NETROVA_CHECK_ARP;
    case config::Why::NeighbourHeld: return NETROVA_CHECK_NEIGHBOUR;
    default: return NETROVA_CHECK_NONE;
  }
}

int StageCode(config::Stage stage) {
  switch (stage) {
    case config::Stage::Looking: return NETROVA_STAGE_LOOKING;
    case config::Stage::Probing: return NETROVA_STAGE_PROBING;
    case config::Stage::OffLink: return NETROVA_STAGE_OFF_LINK;
    case config::Stage::Sent: return NETROVA_STAGE_SENT;
    case config::Stage::Waiting: return NETROVA_STAGE_WAITING;
  }
  return NETROVA_STAGE_LOOKING;
}

// An outcome refused before anything was looked at: the arguments.
int RefuseArgument(NetrovaOutcome* outcome, uint32_t serial, const std::string& reason) {
  outcome->result = NETROVA_REFUSED;
  outcome->serial = serial;
  CopyText(outcome->reason, reason);
  Fail(&outcome->error, NETROVA_E_ARGUMENT);
  return outcome->result;
}

std::string NotDotted(const char* what, const char* text) {
  return std::string("the ") + what + " \"" + (text != nullptr ? text : "") + "\" is not a dotted address";
}

// Reads the options shared by both calls into `request`; false with the
// refusal in `outcome`.
bool ReadSetOptions(const NetrovaSetOptions* options, config::SetRequest* request, NetrovaOutcome* outcome) {
  NetrovaSetOptions given{};
  if (options != nullptr) given = *options;
  if (!ReadSeconds(given.timeout, kDefaultTimeout, kLongestTimeout, &request->timeout)) {
    RefuseArgument(outcome, request->serial, "the timeout is out of range");
    return false;
  }
  if (given.at != nullptr) {
    uint32_t at = 0;
    if (!ReadAddress(given.at, &at)) {
      RefuseArgument(outcome, request->serial, NotDotted("address", given.at) + " (at)");
      return false;
    }
    request->at = at;
  }
  request->noCheck = given.no_check != 0;
  request->dryRun = given.dry_run != 0;
  request->cancel.flag = given.cancel;
  if (given.progress != nullptr) {
    const NetrovaProgressCallback progress = given.progress;
    void* user = given.progress_user;
    request->progress = [progress, user](config::Stage stage) {
      if (!platform::ProcessExiting()) progress(StageCode(stage), user);
    };
    platform::WatchProcessExit();
  }
  return true;
}

int Run(const config::SetRequest& request, NetrovaOutcome* outcome) {
  config::SetOutcome done;
  try {
    done = config::SetAddress(request);
  } catch (const std::bad_alloc&) {
    outcome->result = NETROVA_NETWORK_ERROR;
    Fail(&outcome->error, NETROVA_E_SYSTEM, "memory");
    return outcome->result;
  }
  outcome->result = ResultCode(done.result);
  outcome->serial = done.serial;
  if (done.address != 0) CopyText(outcome->address, Text(done.address));
  if (done.from != 0) CopyText(outcome->from, Text(done.from));
  outcome->sends = done.sends;
  std::memcpy(outcome->datagram, done.datagram, sizeof outcome->datagram);
  outcome->datagram_size = done.datagramSize;
  CopyText(outcome->reason, config::ReasonWords(request, done));
  outcome->check = CheckOf(done.why);
  if (done.why == config::Why::ArpAnswered || done.why == config::Why::NeighbourHeld)
    CopyText(outcome->hardware, platform::HardwareAddressText(done.hardware));
  const size_t room = sizeof outcome->addresses / sizeof outcome->addresses[0];
  outcome->address_count = int(std::min(done.addresses.size(), room));
  for (size_t i = 0; i < done.addresses.size() && i < room; ++i) CopyText(outcome->addresses[i], Text(done.addresses[i]));
  switch (done.why) {
    case config::Why::PortTaken:
      FailStep(&outcome->error, NETROVA_E_PORT_TAKEN, done.failure);
      break;
    case config::Why::PortFailed:
    case config::Why::SendFailed: FailStep(&outcome->error, NETROVA_E_SYSTEM, done.failure); break;
    case config::Why::Cancelled: Fail(&outcome->error, NETROVA_E_CANCELLED); break;
    case config::Why::DoesNotAnswer:
      if (done.surveyFailed) FailStep(&outcome->error, NETROVA_E_SYSTEM, done.failure);
      break;
    case config::Why::Setting:
    case config::Why::OwnAddress: Fail(&outcome->error, NETROVA_OK); break;
    default: break;
  }
  return outcome->result;
}

} // namespace

extern "C" {

int netrova_set_static(uint32_t serial, const char* address, const char* mask, const char* gateway,
                       const NetrovaSetOptions* options, NetrovaOutcome* outcome) {
  if (outcome == nullptr) return NETROVA_REFUSED;
  std::memset(outcome, 0, sizeof *outcome);
  config::SetRequest request;
  request.serial = serial;
  const char* names[] = {"address", "mask", "gateway"};
  const char* texts[] = {address, mask, gateway};
  uint32_t* fields[] = {&request.setting.address, &request.setting.mask, &request.setting.gateway};
  for (int i = 0; i < 3; ++i)
    if (!ReadAddress(texts[i], fields[i])) return RefuseArgument(outcome, serial, NotDotted(names[i], texts[i]));
  CopyText(outcome->address, Text(request.setting.address));
  if (!ReadSetOptions(options, &request, outcome)) return outcome->result;
  return Run(request, outcome);
}

int netrova_set_dhcp(uint32_t serial, const NetrovaSetOptions* options, NetrovaOutcome* outcome) {
  if (outcome == nullptr) return NETROVA_REFUSED;
  std::memset(outcome, 0, sizeof *outcome);
  config::SetRequest request;
  request.dhcp = true;
  request.serial = serial;
  if (!ReadSetOptions(options, &request, outcome)) return outcome->result;
  return Run(request, outcome);
}

const char* netrova_result_name(int result) {
  switch (result) {
    case NETROVA_CONFIRMED: return "confirmed";
    case NETROVA_SAME_ADDRESS: return "same-address";
    case NETROVA_UNCONFIRMED: return "unconfirmed";
    case NETROVA_NOT_FOUND: return "not-found";
    case NETROVA_IN_USE: return "in-use";
    case NETROVA_REFUSED: return "refused";
    case NETROVA_NETWORK_ERROR: return "network-error";
    case NETROVA_UNCHECKED: return "unchecked";
    case NETROVA_DRY_RUN: return "dry-run";
    case NETROVA_INTERRUPTED: return "interrupted";
  }
  return "unknown";
}

} // extern "C"

namespace {

constexpr size_t kMostPlanRows = 10000;
constexpr int kMostParallel = 64;

int RowCode(config::RowEnd end) {
  switch (end) {
    case config::RowEnd::Confirmed: return NETROVA_ROW_CONFIRMED;
    case config::RowEnd::Already: return NETROVA_ROW_ALREADY;
    case config::RowEnd::SameAddress: return NETROVA_ROW_SAME_ADDRESS;
    case config::RowEnd::Unconfirmed: return NETROVA_ROW_UNCONFIRMED;
    case config::RowEnd::NotFound: return NETROVA_ROW_NOT_FOUND;
    case config::RowEnd::InUse: return NETROVA_ROW_IN_USE;
    case config::RowEnd::Refused: return NETROVA_ROW_REFUSED;
    case config::RowEnd::Failed: return NETROVA_ROW_FAILED;
    case config::RowEnd::NotAttempted: return NETROVA_ROW_NOT_ATTEMPTED;
  }
  return NETROVA_ROW_NOT_ATTEMPTED;
}

int FieldCode(config::PlanField field) {
  switch (field) {
    case config::PlanField::None: return NETROVA_FIELD_NONE;
    case config::PlanField::Serial: return NETROVA_FIELD_SERIAL;
    case config::PlanField::Address: return NETROVA_FIELD_ADDRESS;
    case config::PlanField::Mask: return NETROVA_FIELD_MASK;
    case config::PlanField::Gateway: return NETROVA_FIELD_GATEWAY;
  }
  return NETROVA_FIELD_NONE;
}

int RowCheckOf(config::RowWhy why) {
  switch (why) {
    case config::RowWhy::OwnAddress: return NETROVA_CHECK_OWN;
    case config::RowWhy::TakenByTracker: return NETROVA_CHECK_TRACKER;
    case config::RowWhy::ProbeAnswered: return NETROVA_CHECK_PROBE;
    case config::RowWhy::ArpAnswered: return NETROVA_CHECK_ARP;
    case config::RowWhy::NeighbourHeld: return NETROVA_CHECK_NEIGHBOUR;
    default: return NETROVA_CHECK_NONE;
  }
}

void ClearSummary(NetrovaApplySummary* summary) { std::memset(summary, 0, sizeof *summary); }

// Reads the C rows into the core's; false where a row's text cannot be
// read, with that row's outcome filled in.
bool ReadPlanRows(const NetrovaPlanRow* rows, size_t count, std::vector<config::PlanEntry>* entries,
                  NetrovaRowOutcome* outcomes) {
  bool clean = true;
  for (size_t i = 0; i < count; ++i) {
    const NetrovaPlanRow& given = rows[i];
    config::PlanEntry entry;
    entry.serial = given.serial;
    entry.dhcp = given.dhcp != 0;
    auto refuse = [&](int field, const std::string& reason) {
      NetrovaRowOutcome& out = outcomes[i];
      out.result = NETROVA_ROW_REFUSED;
      out.plan_error = 1;
      out.field = field;
      CopyText(out.reason, reason);
      clean = false;
    };
    if (entry.dhcp) {
      if (given.dhcp_at != nullptr && !ReadAddress(given.dhcp_at, &entry.dhcpSeenAt))
        refuse(NETROVA_FIELD_ADDRESS, NotDotted("lease address", given.dhcp_at));
    } else {
      if (!ReadAddress(given.address, &entry.setting.address))
        refuse(NETROVA_FIELD_ADDRESS, NotDotted("address", given.address));
      else if (!ReadAddress(given.mask, &entry.setting.mask))
        refuse(NETROVA_FIELD_MASK, NotDotted("mask", given.mask));
      else if (given.gateway != nullptr && given.gateway[0] != '\0' &&
               !ReadAddress(given.gateway, &entry.setting.gateway))
        refuse(NETROVA_FIELD_GATEWAY, NotDotted("gateway", given.gateway));
    }
    entries->push_back(entry);
  }
  return clean;
}

void FillRow(const config::PlanEntry& entry, const config::RowOutcome& row, double timeout, NetrovaRowOutcome* out) {
  std::memset(out, 0, sizeof *out);
  out->result = RowCode(row.end);
  out->plan_error = row.planError;
  out->field = FieldCode(row.field);
  if (row.from != 0) CopyText(out->from, Text(row.from));
  if (row.to != 0) CopyText(out->to, Text(row.to));
  out->sends = row.sends;
  out->via_scratch = row.viaScratch;
  if (row.scratchAddress != 0) CopyText(out->scratch, Text(row.scratchAddress));
  out->check = RowCheckOf(row.why);
  if (row.why == config::RowWhy::ArpAnswered || row.why == config::RowWhy::NeighbourHeld)
    CopyText(out->hardware, platform::HardwareAddressText(row.hardware));
  out->other_serial = row.otherSerial;
  CopyText(out->reason, config::RowReasonWords(entry, row, timeout));
}

} // namespace

extern "C" {

const char* netrova_row_result_name(int result) {
  switch (result) {
    case NETROVA_ROW_CONFIRMED: return "confirmed";
    case NETROVA_ROW_ALREADY: return "already";
    case NETROVA_ROW_SAME_ADDRESS: return "same-address";
    case NETROVA_ROW_UNCONFIRMED: return "unconfirmed";
    case NETROVA_ROW_NOT_FOUND: return "not-found";
    case NETROVA_ROW_IN_USE: return "in-use";
    case NETROVA_ROW_REFUSED: return "refused";
    case NETROVA_ROW_FAILED: return "failed";
    case NETROVA_ROW_NOT_ATTEMPTED: return "not-attempted";
  }
  return "unknown";
}

int netrova_apply(const NetrovaPlanRow* rows, size_t count, const NetrovaApplyOptions* options,
                  NetrovaRowOutcome* outcomes, NetrovaApplyStep* steps, size_t step_capacity,
                  NetrovaApplySummary* summary) {
  if (summary == nullptr) return NETROVA_APPLY_PLAN_REFUSED;
  ClearSummary(summary);
  summary->end = NETROVA_APPLY_PLAN_REFUSED;
  auto refuse = [&](const char* reason) {
    CopyText(summary->reason, reason);
    Fail(&summary->error, NETROVA_E_ARGUMENT);
    return summary->end;
  };
  if ((rows == nullptr || outcomes == nullptr) && count > 0) return refuse("no rows or no room for their outcomes");
  if (count > kMostPlanRows) return refuse("more than 10000 rows");
  if (steps == nullptr && step_capacity > 0) return refuse("no room for the steps");
  NetrovaApplyOptions given{};
  if (options != nullptr) given = *options;
  config::ApplyRequest request;
  if (given.parallel < 0 || given.parallel > kMostParallel) return refuse("parallel is out of range (1 to 64)");
  request.parallel = given.parallel == 0 ? 8 : given.parallel;
  if (!ReadSeconds(given.timeout, kDefaultTimeout, kLongestTimeout, &request.timeout))
    return refuse("the timeout is out of range");
  if (given.scratch != nullptr) {
    uint32_t scratch = 0;
    if (!ReadAddress(given.scratch, &scratch)) return refuse(NotDotted("scratch address", given.scratch).c_str());
    request.scratch = scratch;
  }
  request.dryRun = given.dry_run != 0;
  request.stop.flag = given.cancel;
  request.cutShort.flag = given.cut_short;
  if (given.progress != nullptr) {
    const NetrovaApplyProgress progress = given.progress;
    void* user = given.progress_user;
    request.progress = [progress, user](size_t done, size_t total) {
      if (!platform::ProcessExiting()) progress(done, total, user);
    };
    platform::WatchProcessExit();
  }
  for (size_t i = 0; i < count; ++i) {
    std::memset(&outcomes[i], 0, sizeof outcomes[i]);
    outcomes[i].result = NETROVA_ROW_NOT_ATTEMPTED;
  }
  if (!ReadPlanRows(rows, count, &request.rows, outcomes)) return summary->end;

  config::ApplyOutcome done;
  try {
    done = config::ApplyPlan(request);
  } catch (const std::bad_alloc&) {
    summary->end = NETROVA_APPLY_NETWORK_ERROR;
    Fail(&summary->error, NETROVA_E_SYSTEM, "memory");
    return summary->end;
  }
  for (size_t i = 0; i < count; ++i) FillRow(request.rows[i], done.rows[i], request.timeout, &outcomes[i]);
  summary->step_count = done.steps.size();
  summary->rings = done.rings;
  if (done.scratch != 0 && done.scratchTrouble == config::ScratchTrouble::None)
    CopyText(summary->scratch, Text(done.scratch));
  for (size_t s = 0; s < done.steps.size() && s < step_capacity; ++s) {
    const config::ApplyStep& step = done.steps[s];
    NetrovaApplyStep& out = steps[s];
    std::memset(&out, 0, sizeof out);
    out.row = step.row;
    CopyText(out.from, Text(step.from));
    if (step.to != 0) CopyText(out.to, Text(step.to));
    out.to_scratch = step.toScratch;
    out.after = step.after;
    std::memcpy(out.datagram, step.datagram, sizeof out.datagram);
    out.datagram_size = step.datagramSize;
  }
  switch (done.end) {
    case config::ApplyEnd::Done: summary->end = NETROVA_APPLY_DONE; break;
    case config::ApplyEnd::PlanRefused:
      summary->end = NETROVA_APPLY_PLAN_REFUSED;
      CopyText(summary->reason, config::ScratchWords(done));
      break;
    case config::ApplyEnd::PortTaken:
      summary->end = NETROVA_APPLY_NETWORK_ERROR;
      FailStep(&summary->error, NETROVA_E_PORT_TAKEN, done.failure);
      break;
    case config::ApplyEnd::PortFailed:
      summary->end = NETROVA_APPLY_NETWORK_ERROR;
      FailStep(&summary->error, NETROVA_E_SYSTEM, done.failure);
      break;
    case config::ApplyEnd::Cancelled:
      summary->end = NETROVA_APPLY_CANCELLED;
      Fail(&summary->error, NETROVA_E_CANCELLED);
      break;
  }
  return summary->end;
}

} // extern "C"
