/*
 * Answers the requests of the browser page: GET serves the page's files, the survey, the report
 * and the map, while POST reads, judges and applies plans, probes addresses and sets a single
 * tracker. Handle picks the route. Routes that take a body turn it into checked values with
 * ReadBody and the member readers, and return a refusal when one of them fails. Judging a plan
 * leaves its steps in judged_, where applying the same text with the same settings finds them
 * again. Probe results gather in probed_ for the map. Each of the two has its own lock.
 */
#include "tools/netrova/serve/api_routes.h"

#include <atomic>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/netrova/apply_report.h"
#include "tools/netrova/plan_file.h"
#include "tools/netrova/serve/host_view.h"
#include "tools/netrova/serve/json_text.h"
#include "tools/netrova/serve/page_files.h"
#include "tools/netrova/serve/site_api.h"
#include "ipv4/ipv4.h"
#include "tools/netrova/typed_input.h"

namespace netrova::serve {

namespace {

using nlohmann::json;

HttpResponse JsonResponse(int status, const json& value) {
  HttpResponse response;
  response.status = status;
  response.body = JsonText(value);
  return response;
}

HttpResponse Refused(int status, const std::string& reason) {
  // Every refusal made here carries the same status name, that of a wrong argument; the HTTP
  // status and the reason tell them apart.
  return ErrorResponse(status, StatusName(ArgumentStatus()), reason);
}

// The request's body as a JSON object, or the refusal.
bool ReadBody(const HttpRequest& request, json* body, HttpResponse* refusal) {
  // Only the beginning is compared, so "application/json; charset=utf-8" passes as well.
  if (request.contentType.rfind("application/json", 0) != 0) {
    *refusal = Refused(415, "the body must be application/json");
    return false;
  }
  // The parser reports bad text by throwing. It is caught here so that the client gets a 400 with
  // the parser's own words.
  try {
    *body = json::parse(request.body);
  } catch (const json::exception& e) {
    *refusal = Refused(400, std::string("the body is not JSON: ") + e.what());
    return false;
  }
  if (!body->is_object()) {
    *refusal = Refused(400, "the body must be a JSON object");
    return false;
  }
  return true;
}

// A text member, or "" when absent; false when present and not text.
bool TextMember(const json& body, const char* name, std::string* text, std::string* why) {
  const auto found = body.find(name);
  // Leaves `*text` as it was, so the caller has to hand in an empty string or the default it wants
  // kept.
  if (found == body.end() || found->is_null()) return true;
  if (!found->is_string()) {
    *why = std::string("\"") + name + "\" must be text";
    return false;
  }
  *text = found->get<std::string>();
  return true;
}

// Reads an address and hands back its normal dotted text. An empty string counts as absent: that
// is an error only when `required`, and otherwise `*text` keeps the caller's value.
bool AddressMember(const json& body, const char* name, bool required, std::string* text, std::string* why) {
  std::string typed;
  if (!TextMember(body, name, &typed, why)) return false;
  if (typed.empty()) {
    if (required) *why = std::string("\"") + name + "\" is missing";
    return !required;
  }
  TypedAddress address;
  if (!ReadTypedAddress(typed.c_str(), &address)) {
    *why = NotDottedAddress(name, typed.c_str());
    return false;
  }
  *text = address.text;
  return true;
}

// Takes the serial as a JSON number or as decimal text. Unlike the other readers it has no silent
// default: an absent serial is an error.
bool SerialMember(const json& body, uint32_t* serial, std::string* why) {
  const auto found = body.find("serial");
  // The range is tested at 64 bits, before the cast: 4294967296 would otherwise turn into serial
  // 0. Negative numbers and fractions are not unsigned to the JSON library and end in the error
  // below.
  if (found != body.end() && found->is_number_unsigned() && found->get<uint64_t>() <= 0xFFFFFFFFu) {
    *serial = uint32_t(found->get<uint64_t>());
    return true;
  }
  if (found != body.end() && found->is_string() && ParseSerial(found->get<std::string>().c_str(), serial))
    return true;
  *why = "\"serial\" must be a decimal number from 0 to 4294967295";
  return false;
}

// Reads a number within `least` and `most`, both included. When it is absent or null `*value`
// stays untouched, so callers put their default there first.
bool NumberMember(const json& body, const char* name, double least, double most, double* value,
                  std::string* why) {
  const auto found = body.find(name);
  if (found == body.end() || found->is_null()) return true;
  if (!found->is_number() || !(found->get<double>() >= least) || found->get<double>() > most) {
    *why = std::string("\"") + name + "\" must be a number from " + json(least).dump() + " to " +
           json(most).dump();
    return false;
  }
  *value = found->get<double>();
  return true;
}

// Overwrites only the settings that the body names; the others keep the defaults of ApplySettings.
bool SettingsOf(const json& body, ApplySettings* settings, std::string* why) {
  double parallel = settings->parallel;
  if (!NumberMember(body, "parallel", 1, 1024, &parallel, why)) return false;
  // The range check has already passed, so the cast to int cannot overflow. A value such as 2.5
  // becomes 2, differs, and is refused.
  if (parallel != double(int(parallel))) {
    *why = "\"parallel\" must be a whole number from 1 to 1024";
    return false;
  }
  settings->parallel = int(parallel);
  if (!NumberMember(body, "timeout", 1, 600, &settings->timeout, why)) return false;
  return AddressMember(body, "scratch", false, &settings->scratch, why);
}

json PlanErrorsJson(const std::vector<PlanError>& errors) {
  json list = json::array();
  for (const PlanError& error : errors)
    list.push_back({{"line", error.line},
                    {"column", error.column},
                    {"field", error.column_name},
                    {"what", error.what},
                    {"text", PlanErrorText(error)}});
  return list;
}

// Rows go out in the words a plan itself uses: "dhcp" as the address with an empty mask, and an
// empty gateway where the number is 0.
json PlanRowsJson(const Plan& plan) {
  json rows = json::array();
  for (const PlanRow& row : plan.rows)
    rows.push_back({{"line", row.line},
                    {"serial", row.serial},
                    {"dhcp", row.dhcp},
                    {"address", row.dhcp ? "dhcp" : DottedText(row.address)},
                    {"mask", row.dhcp ? "" : DottedText(row.mask)},
                    {"gateway", row.gateway ? DottedText(row.gateway) : ""},
                    {"extra", row.extra}});
  return rows;
}

// The plan of the body's "csv", read by the same reader as `netrova apply`.
bool PlanOf(const json& body, Plan* plan, HttpResponse* refusal) {
  // A missing "csv" is read as empty text, and errors within the plan are no refusal either. They
  // stay in plan->errors, and each caller decides what to make of them.
  std::string csv, why;
  if (!TextMember(body, "csv", &csv, &why)) {
    *refusal = Refused(400, why);
    return false;
  }
  *plan = ReadPlan(csv);
  return true;
}

// The mask of a prefix length: 24 gives 0xFFFFFF00. Prefix 0 needs its own case, because shifting
// a 32-bit value by 32 is undefined in C++.
uint32_t MaskOf(unsigned prefix) { return prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix); }

// The survey as a plan's template: each tracker present where it is, with
// the mask of this host's network it lies on (blank when on none), no gateway.
std::string SurveyCsv(const std::vector<std::pair<uint32_t, std::string>>& present) {
  // Read once for the whole survey, so that all rows are matched against the same list of
  // networks.
  const HostView view = ReadHostView();
  std::string csv = "serial,address,mask,gateway\r\n";
  for (const auto& tracker : present) {
    TypedAddress address;
    std::string mask;
    if (ReadTypedAddress(tracker.second.c_str(), &address))
      for (const HostNetwork& network : view.networks)
        if (mask.empty() && ((address.number ^ network.address) & MaskOf(network.prefix)) == 0)
          mask = DottedText(MaskOf(network.prefix));
    csv += std::to_string(tracker.first) + "," + tracker.second + "," + mask + ",\r\n";
  }
  return csv;
}

HttpResponse Asset(const PageFile& file) {
  HttpResponse response;
  response.contentType = file.contentType;
  response.body.assign(file.bytes, file.size);
  return response;
}

} // namespace

// Tries the page's files first on a GET, then the fixed paths. A known path asked with the wrong
// one of GET and POST falls through to 404; 405 is for other methods.
HttpResponse ApiRoutes::Handle(const HttpRequest& request) {
  const bool get = request.method == "GET";
  const bool post = request.method == "POST";
  if (get) {
    if (const PageFile* file = FindPageFile(request.path == "/" ? "/index.html" : request.path))
      return Asset(*file);
    if (request.path == "/api/survey.csv") {
      HttpResponse response;
      response.contentType = "text/csv; charset=utf-8";
      response.body = SurveyCsv(watch_.Present());
      return response;
    }
    if (request.path == "/api/report.csv") return ReportRoute(false);
    if (request.path == "/api/report.json") return ReportRoute(true);
    if (request.path == "/api/map") return MapRoute();
    if (request.path == "/api/version") return JsonResponse(200, {{"library", LibraryVersion()}});
  }
  if (post) {
    if (request.path == "/api/plan/read") return ReadPlanRoute(request);
    if (request.path == "/api/plan/judge") return JudgeRoute(request);
    if (request.path == "/api/apply") return ApplyRoute(request);
    if (request.path == "/api/apply/cancel") {
      // Cancel returning false means there was nothing to cancel, which is answered as a conflict
      // with the present state.
      if (!job_.Cancel()) return Refused(409, "no plan is being applied");
      return JsonResponse(200, {{"cancelled", true}});
    }
    if (request.path == "/api/probe") return ProbeRoute(request);
    if (request.path == "/api/map/probe") return MapProbeRoute(request);
    if (request.path == "/api/set-ip") return SetRoute(request, false);
    if (request.path == "/api/set-dhcp") return SetRoute(request, true);
  }
  if (!get && !post) return Refused(405, "only GET and POST are answered");
  return Refused(404, "no such page");
}

// Only parses the plan and shows it. Errors in it are part of a 200 answer, since listing them is
// what the caller asked for.
HttpResponse ApiRoutes::ReadPlanRoute(const HttpRequest& request) {
  json body;
  HttpResponse refusal;
  Plan plan;
  if (!ReadBody(request, &body, &refusal) || !PlanOf(body, &plan, &refusal)) return refusal;
  return JsonResponse(200, {{"columns", plan.extra_columns},
                            {"rows", PlanRowsJson(plan)},
                            {"errors", PlanErrorsJson(plan.errors)}});
}

// Works out what applying the plan would do and answers with the rows, the steps and the errors.
// It starts no job.
HttpResponse ApiRoutes::JudgeRoute(const HttpRequest& request) {
  json body;
  HttpResponse refusal;
  Plan plan;
  if (!ReadBody(request, &body, &refusal) || !PlanOf(body, &plan, &refusal)) return refusal;
  ApplySettings settings;
  std::string why;
  if (!SettingsOf(body, &settings, &why)) return Refused(400, why);
  json answer = {
      {"rows", PlanRowsJson(plan)}, {"errors", PlanErrorsJson(plan.errors)}, {"steps", json::array()}};
  // Without rows there is nothing to judge, so the answer ends here with the reader's errors and
  // an empty list of steps.
  if (plan.rows.empty()) {
    answer["end"] = "plan-refused";
    return JsonResponse(200, answer);
  }
  // A plan with errors is still judged, as apply judges it, to list them all.
  const Judgement judged = JudgePlan(plan, settings, stop_);
  // Only a plan without errors that was judged to the end is remembered for ApplyRoute. A failed
  // judgement leaves the earlier entry in place, which does no harm because ApplyRoute compares
  // the text and the settings.
  if (plan.errors.empty() && judged.end == "done") {
    std::lock_guard<std::mutex> hold(judgedLock_);
    judged_ = {body.value("csv", std::string()), settings.parallel, settings.timeout, settings.scratch,
               judged.steps};
  }
  // The reader's errors outweigh the judgement: a plan that has them is reported as refused even
  // when the judging itself finished.
  answer["end"] = plan.errors.empty() ? judged.end : "plan-refused";
  answer["reason"] = judged.reason;
  answer["rings"] = judged.rings;
  answer["scratch"] = judged.scratch;
  // answer["rows"] was built from plan.rows in the same order, so one index fits both lists; the
  // second bound keeps it within them.
  for (size_t i = 0; i < judged.rows.size() && i < plan.rows.size(); ++i) {
    const JudgedRow& row = judged.rows[i];
    json& out = answer["rows"][i];
    // A line the reader found wrong already needs no second error.
    bool read = false;
    for (const PlanError& error : plan.errors) read = read || error.line == plan.rows[i].line;
    out["judged"] = row.result;
    out["planError"] = row.planError && !read;
    out["errorField"] = row.planError && !read ? row.field : "";
    out["from"] = row.from;
    out["reason"] = row.reason;
    out["viaScratch"] = row.viaScratch;
  }
  for (const JudgedStep& step : judged.steps) {
    const PlanRow& row = plan.rows[step.row];
    // A step that waits for another names it counted from 1, so index 0 goes out as 1. A negative
    // index means it waits for none and becomes null.
    answer["steps"].push_back({{"line", row.line},
                               {"serial", row.serial},
                               {"from", step.from},
                               {"to", step.to},
                               {"scratch", step.toScratch},
                               {"after", step.after < 0 ? json(nullptr) : json(step.after + 1)}});
  }
  return JsonResponse(200, answer);
}

// Starts applying a plan in job_. The body is read and checked anew here, so nothing depends on an
// earlier call of the read or judge route.
HttpResponse ApiRoutes::ApplyRoute(const HttpRequest& request) {
  json body;
  HttpResponse refusal;
  Plan plan;
  if (!ReadBody(request, &body, &refusal) || !PlanOf(body, &plan, &refusal)) return refusal;
  ApplySettings settings;
  std::string why;
  if (!SettingsOf(body, &settings, &why)) return Refused(400, why);
  // One error is enough to hold back the whole plan, so no part of a faulty plan is ever started
  // from here.
  if (!plan.errors.empty() || plan.rows.empty()) {
    HttpResponse response = Refused(422, plan.rows.empty() ? "the plan has no rows; nothing was sent"
                                                           : "the plan has errors; nothing was sent");
    // Refused has already turned its answer into text, so it is parsed again to add the list of
    // errors next to the reason.
    json answer = json::parse(response.body);
    answer["errors"] = PlanErrorsJson(plan.errors);
    response.body = JsonText(answer);
    return response;
  }
  if (Stopping()) return Refused(503, "the server is stopping");
  std::vector<JudgedStep> steps;
  {
    std::lock_guard<std::mutex> hold(judgedLock_);
    // Text and settings must all be equal for the remembered steps to count. A single changed
    // character, or another timeout, leaves `steps` empty. They are copied under the lock, so a
    // judgement made meanwhile cannot change them during the start.
    if (judged_.csv == body.value("csv", std::string()) && judged_.parallel == settings.parallel &&
        judged_.timeout == settings.timeout && judged_.scratch == settings.scratch)
      steps = judged_.steps;
  }
  // Start refuses while a plan is being applied, so two pages cannot apply plans at the same time.
  if (!job_.Start(plan, settings, steps)) return Refused(409, "a plan is being applied already");
  return JsonResponse(202, {{"rows", PlanRowsJson(plan)}});
}

HttpResponse ApiRoutes::ReportRoute(bool asJson) {
  ApplyReport report;
  if (!job_.Report(&report)) return Refused(404, "no plan has been applied yet");
  HttpResponse response;
  response.contentType = asJson ? "application/json" : "text/csv; charset=utf-8";
  response.body = asJson ? ReportJson(report) : ReportCsv(report);
  // "attachment" makes a browser save the report under this name instead of showing it.
  response.headers.push_back({"Content-Disposition", std::string("attachment; filename=\"netrova-report.") +
                                                         (asJson ? "json" : "csv") + "\""});
  return response;
}

HttpResponse ApiRoutes::ProbeRoute(const HttpRequest& request) {
  json body;
  HttpResponse refusal;
  if (!ReadBody(request, &body, &refusal)) return refusal;
  std::string address, why;
  if (!AddressMember(body, "address", true, &address, &why)) return Refused(400, why);
  const ProbeResult probed = Probe(address, stop_);
  // An address that stays silent is a 200 too: the request was carried out, and "reach" holds what
  // it found.
  return JsonResponse(
      200,
      {{"address", address}, {"reach", probed.reach}, {"rttMs", probed.rttMs}, {"reason", probed.reason}});
}

// Sets one tracker to a fixed address or, with `dhcp`, to DHCP. "at" is optional in both forms;
// address, mask and gateway are read only for the fixed one.
HttpResponse ApiRoutes::SetRoute(const HttpRequest& request, bool dhcp) {
  json body;
  HttpResponse refusal;
  if (!ReadBody(request, &body, &refusal)) return refusal;
  uint32_t serial = 0;
  std::string address, mask, gateway, at, why;
  if (!SerialMember(body, &serial, &why) || !AddressMember(body, "at", false, &at, &why))
    return Refused(400, why);
  if (!dhcp) {
    std::string typedMask;
    if (!AddressMember(body, "address", true, &address, &why) ||
        !TextMember(body, "mask", &typedMask, &why) || !AddressMember(body, "gateway", false, &gateway, &why))
      return Refused(400, why);
    unsigned prefix = 0;
    TypedAddress dotted;
    // A mask may be "/N" or dotted. The length limit allows two digits at most, so stoul cannot
    // overflow: "/24" gives 255.255.255.0. "/33" fails the last test and goes on to the dotted
    // reader like any other text.
    if (typedMask.size() > 1 && typedMask[0] == '/' && typedMask.size() <= 3 &&
        typedMask.find_first_not_of("0123456789", 1) == std::string::npos &&
        (prefix = std::stoul(typedMask.substr(1))) <= 32)
      mask = DottedText(MaskOfPrefix(prefix));
    else if (ReadTypedAddress(typedMask.c_str(), &dotted))
      mask = dotted.text;
    else
      return Refused(400, NotDottedAddress("mask", typedMask.c_str()));
  }
  if (Stopping()) return Refused(503, "the server is stopping");
  const SetResult set =
      dhcp ? SetDhcp(serial, at, stop_, {}) : SetStatic(serial, address, mask, gateway, at, stop_, {});
  // The status is 200 whatever came of it; the page has to look at "result" and "reason".
  return JsonResponse(200, {{"serial", serial},
                            {"result", set.result},
                            {"address", set.address},
                            {"from", set.from},
                            {"sends", set.sends},
                            {"reason", set.reason}});
}

} // namespace netrova::serve

namespace netrova::serve {

namespace {

constexpr unsigned kMostProbed = 256; // addresses per press of the button: one page of the map
// A full page of 256 addresses thus takes about eight rounds of probes instead of 256 waits in a
// row.
constexpr unsigned kProbesAtOnce = 32;
constexpr double kMapProbeSeconds = 1; // a LAN answers within milliseconds

} // namespace

// Builds the map from this host's present view and the probe results kept so far. The view is read
// anew for each request, while probed_ lasts between them.
HttpResponse ApiRoutes::MapRoute() {
  const HostView view = ReadHostView();
  json networks = json::array(), gateways = json::array(), neighbours = json::array(),
       probed = json::object();
  for (const HostNetwork& network : view.networks)
    networks.push_back({{"interface", network.interfaceName},
                        {"address", DottedText(network.address)},
                        {"prefix", network.prefix},
                        {"network", DottedText(network.address & MaskOf(network.prefix))}});
  for (uint32_t gateway : view.gateways) gateways.push_back(DottedText(gateway));
  for (const Neighbour& neighbour : view.neighbours)
    neighbours.push_back({{"address", DottedText(neighbour.address)}, {"mac", neighbour.mac}});
  {
    // Held only while copying, because a MapProbeRoute on another thread may be adding results.
    std::lock_guard<std::mutex> hold(probedLock_);
    for (const auto& entry : probed_) probed[DottedText(entry.first)] = entry.second;
  }
  return JsonResponse(
      200, {{"networks", networks}, {"gateways", gateways}, {"neighbours", neighbours}, {"probed", probed}});
}

// Probes one page of the map (at most 256 addresses), only within a network
// of this host, and answers with the whole map.
HttpResponse ApiRoutes::MapProbeRoute(const HttpRequest& request) {
  json body;
  HttpResponse refusal;
  if (!ReadBody(request, &body, &refusal)) return refusal;
  std::string first, why;
  if (!AddressMember(body, "first", true, &first, &why)) return Refused(400, why);
  // The default is a full page, used when the body gives no count.
  double count = kMostProbed;
  if (!NumberMember(body, "count", 1, kMostProbed, &count, &why)) return Refused(400, why);
  TypedAddress start;
  // AddressMember hands back only the text, so it is read again here for its number.
  ReadTypedAddress(first.c_str(), &start);
  const uint64_t end = uint64_t(start.number) + uint64_t(count); // one past the last
  const HostView view = ReadHostView();
  const HostNetwork* within = nullptr;
  for (const HostNetwork& network : view.networks) {
    const uint64_t low = network.address & MaskOf(network.prefix);
    if (start.number >= low && end <= low + (uint64_t(1) << (32 - network.prefix))) within = &network;
  }
  if (within == nullptr) return Refused(400, "the addresses to probe lie on no network of this host");
  // Neither the network's own address nor its broadcast is probed, nor this host.
  const uint32_t low = within->address & MaskOf(within->prefix);
  const uint32_t broadcast = low | ~MaskOf(within->prefix);
  std::vector<uint32_t> targets;
  // A /31 or /32 has no separate network and broadcast address, so there only this host is left
  // out. A whole /24 that holds this host at an ordinary address leaves 253 targets.
  for (uint64_t a = start.number; a < end; ++a)
    if ((within->prefix >= 31 || (a != low && a != broadcast)) && a != within->address)
      targets.push_back(uint32_t(a));
  if (Stopping()) return Refused(503, "the server is stopping");
  std::vector<std::string> reaches(targets.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> probes;
  // Never starts more threads than there are targets; with no targets none starts and the map is
  // returned as it stands.
  for (unsigned i = 0; i < kProbesAtOnce && i < targets.size(); ++i)
    probes.emplace_back([&] {
      // The shared counter gives each index to one thread only, so every thread writes its own
      // elements of `reaches` and needs no lock.
      for (size_t t; (t = next++) < targets.size();)
        reaches[t] = Probe(DottedText(targets[t]), stop_, kMapProbeSeconds).reach;
    });
  // All threads must have ended before the results are read, and before the local variables they
  // refer to go away.
  for (std::thread& probe : probes) probe.join();
  {
    // A newer result replaces the older one for the same address. The block ends the lock before
    // MapRoute is called, which takes the same mutex and would otherwise wait for itself.
    std::lock_guard<std::mutex> hold(probedLock_);
    for (size_t t = 0; t < targets.size(); ++t) probed_[targets[t]] = reaches[t];
  }
  return MapRoute();
}

} // namespace netrova::serve
