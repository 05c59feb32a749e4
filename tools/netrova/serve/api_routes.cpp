#include "tools/netrova/serve/api_routes.h"

#include <nlohmann/json.hpp>

#include "tools/netrova/apply_report.h"
#include "tools/netrova/plan_file.h"
#include "tools/netrova/serve/json_text.h"
#include "tools/netrova/serve/page_files.h"
#include "tools/netrova/serve/site_api.h"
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
  return ErrorResponse(status, StatusName(ArgumentStatus()), reason);
}

// The request's body as a JSON object, or the refusal.
bool ReadBody(const HttpRequest& request, json* body, HttpResponse* refusal) {
  if (request.contentType.rfind("application/json", 0) != 0) {
    *refusal = Refused(415, "the body must be application/json");
    return false;
  }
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
  if (found == body.end() || found->is_null()) return true;
  if (!found->is_string()) {
    *why = std::string("\"") + name + "\" must be text";
    return false;
  }
  *text = found->get<std::string>();
  return true;
}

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

bool SerialMember(const json& body, uint32_t* serial, std::string* why) {
  const auto found = body.find("serial");
  if (found != body.end() && found->is_number_unsigned() && found->get<uint64_t>() <= 0xFFFFFFFFu) {
    *serial = uint32_t(found->get<uint64_t>());
    return true;
  }
  if (found != body.end() && found->is_string() && ParseSerial(found->get<std::string>().c_str(), serial)) return true;
  *why = "\"serial\" must be a decimal number from 0 to 4294967295";
  return false;
}

bool NumberMember(const json& body, const char* name, double least, double most, double* value, std::string* why) {
  const auto found = body.find(name);
  if (found == body.end() || found->is_null()) return true;
  if (!found->is_number() || !(found->get<double>() >= least) || found->get<double>() > most) {
    *why = std::string("\"") + name + "\" must be a number from " + json(least).dump() + " to " + json(most).dump();
    return false;
  }
  *value = found->get<double>();
  return true;
}

bool SettingsOf(const json& body, ApplySettings* settings, std::string* why) {
  double parallel = settings->parallel;
  if (!NumberMember(body, "parallel", 1, 64, &parallel, why)) return false;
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
  std::string csv, why;
  if (!TextMember(body, "csv", &csv, &why)) {
    *refusal = Refused(400, why);
    return false;
  }
  *plan = ReadPlan(csv);
  return true;
}

HttpResponse Asset(const PageFile& file) {
  HttpResponse response;
  response.contentType = file.contentType;
  response.body.assign(file.bytes, file.size);
  return response;
}

} // namespace

HttpResponse ApiRoutes::Handle(const HttpRequest& request) {
  const bool get = request.method == "GET" || request.method == "HEAD";
  const bool post = request.method == "POST";
  if (get) {
    if (const PageFile* file = FindPageFile(request.path == "/" ? "/index.html" : request.path)) return Asset(*file);
    if (request.path == "/api/survey.csv") {
      HttpResponse response;
      response.contentType = "text/csv; charset=utf-8";
      response.body = watch_.SurveyCsv();
      return response;
    }
    if (request.path == "/api/report.csv") return ReportRoute(false);
    if (request.path == "/api/report.json") return ReportRoute(true);
    if (request.path == "/api/version") return JsonResponse(200, {{"library", LibraryVersion()}});
  }
  if (post) {
    if (request.path == "/api/plan/read") return ReadPlanRoute(request);
    if (request.path == "/api/plan/judge") return JudgeRoute(request);
    if (request.path == "/api/apply") return ApplyRoute(request);
    if (request.path == "/api/apply/cancel") {
      if (!job_.Cancel()) return Refused(409, "no plan is being applied");
      return JsonResponse(200, {{"cancelled", true}});
    }
    if (request.path == "/api/probe") return ProbeRoute(request);
    if (request.path == "/api/set-ip") return SetRoute(request, false);
    if (request.path == "/api/set-dhcp") return SetRoute(request, true);
  }
  return Refused(404, "no such page");
}

HttpResponse ApiRoutes::ReadPlanRoute(const HttpRequest& request) {
  json body;
  HttpResponse refusal;
  Plan plan;
  if (!ReadBody(request, &body, &refusal) || !PlanOf(body, &plan, &refusal)) return refusal;
  return JsonResponse(200,
                      {{"columns", plan.extra_columns}, {"rows", PlanRowsJson(plan)}, {"errors", PlanErrorsJson(plan.errors)}});
}

HttpResponse ApiRoutes::JudgeRoute(const HttpRequest& request) {
  json body;
  HttpResponse refusal;
  Plan plan;
  if (!ReadBody(request, &body, &refusal) || !PlanOf(body, &plan, &refusal)) return refusal;
  ApplySettings settings;
  std::string why;
  if (!SettingsOf(body, &settings, &why)) return Refused(400, why);
  json answer = {{"rows", PlanRowsJson(plan)}, {"errors", PlanErrorsJson(plan.errors)}, {"steps", json::array()}};
  if (!plan.errors.empty() || plan.rows.empty()) {
    answer["end"] = "plan-refused";
    return JsonResponse(200, answer);
  }
  const Judgement judged = JudgePlan(plan, settings, stop_);
  answer["end"] = judged.end;
  answer["reason"] = judged.reason;
  answer["rings"] = judged.rings;
  answer["scratch"] = judged.scratch;
  for (size_t i = 0; i < judged.rows.size() && i < plan.rows.size(); ++i) {
    const JudgedRow& row = judged.rows[i];
    json& out = answer["rows"][i];
    out["judged"] = row.result;
    out["planError"] = row.planError;
    out["errorField"] = row.field;
    out["from"] = row.from;
    out["reason"] = row.reason;
    out["viaScratch"] = row.viaScratch;
  }
  for (const JudgedStep& step : judged.steps) {
    const PlanRow& row = plan.rows[step.row];
    answer["steps"].push_back({{"line", row.line},
                               {"serial", row.serial},
                               {"from", step.from},
                               {"to", step.to},
                               {"scratch", step.toScratch},
                               {"after", step.after < 0 ? json(nullptr) : json(step.after + 1)}});
  }
  return JsonResponse(200, answer);
}

HttpResponse ApiRoutes::ApplyRoute(const HttpRequest& request) {
  json body;
  HttpResponse refusal;
  Plan plan;
  if (!ReadBody(request, &body, &refusal) || !PlanOf(body, &plan, &refusal)) return refusal;
  ApplySettings settings;
  std::string why;
  if (!SettingsOf(body, &settings, &why)) return Refused(400, why);
  if (!plan.errors.empty() || plan.rows.empty()) {
    HttpResponse response = Refused(422, plan.rows.empty() ? "the plan has no rows; nothing was sent"
                                                           : "the plan has errors; nothing was sent");
    json answer = json::parse(response.body);
    answer["errors"] = PlanErrorsJson(plan.errors);
    response.body = JsonText(answer);
    return response;
  }
  if (*stop_) return Refused(503, "the server is stopping");
  if (!job_.Start(plan, settings)) return Refused(409, "a plan is being applied already");
  return JsonResponse(202, {{"rows", PlanRowsJson(plan)}});
}

HttpResponse ApiRoutes::ReportRoute(bool asJson) {
  ApplyReport report;
  if (!job_.Report(&report)) return Refused(404, "no plan has been applied yet");
  HttpResponse response;
  response.contentType = asJson ? "application/json" : "text/csv; charset=utf-8";
  response.body = asJson ? ReportJson(report) : ReportCsv(report);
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
  return JsonResponse(200, {{"address", address}, {"reach", probed.reach}, {"rttMs", probed.rttMs},
                            {"reason", probed.reason}});
}

HttpResponse ApiRoutes::SetRoute(const HttpRequest& request, bool dhcp) {
  json body;
  HttpResponse refusal;
  if (!ReadBody(request, &body, &refusal)) return refusal;
  uint32_t serial = 0;
  std::string address, mask, gateway, at, why;
  if (!SerialMember(body, &serial, &why) || !AddressMember(body, "at", false, &at, &why)) return Refused(400, why);
  if (!dhcp) {
    std::string typedMask;
    if (!AddressMember(body, "address", true, &address, &why) || !TextMember(body, "mask", &typedMask, &why) ||
        !AddressMember(body, "gateway", false, &gateway, &why))
      return Refused(400, why);
    unsigned prefix = 0;
    TypedAddress dotted;
    if (typedMask.size() > 1 && typedMask[0] == '/' && typedMask.size() <= 3 &&
        typedMask.find_first_not_of("0123456789", 1) == std::string::npos && (prefix = std::stoul(typedMask.substr(1))) <= 32)
      mask = DottedText(MaskOfLength(prefix));
    else if (ReadTypedAddress(typedMask.c_str(), &dotted))
      mask = dotted.text;
    else
      return Refused(400, NotDottedAddress("mask", typedMask.c_str()));
  }
  if (*stop_) return Refused(503, "the server is stopping");
  const SetResult set = dhcp ? SetDhcp(serial, at, stop_, {}) : SetStatic(serial, address, mask, gateway, at, stop_, {});
  return JsonResponse(200, {{"serial", serial}, {"result", set.result}, {"address", set.address}, {"from", set.from},
                            {"sends", set.sends}, {"reason", set.reason}});
}

} // namespace netrova::serve
