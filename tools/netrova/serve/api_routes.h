// What each path of the page's server does: the page itself, the plan's
// reading and judging, apply and its cancel, the report, and the commands
// for one tracker. Every answer of the API is JSON; every refusal names its
// reason.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/netrova/serve/apply_job.h"
#include "tools/netrova/serve/http_server.h"
#include "tools/netrova/serve/site_watch.h"

namespace netrova::serve {

constexpr char kEventsPath[] = "/api/events";

class ApiRoutes {
 public:
  // `stop`: nonzero once the server stops, which ends the waits of the one-tracker commands.
  ApiRoutes(SiteWatch& watch, ApplyJob& job, const volatile int* stop)
      : watch_(watch), job_(job), stop_(stop) {}

  HttpResponse Handle(const HttpRequest& request);

 private:
  HttpResponse ReadPlanRoute(const HttpRequest& request);
  HttpResponse JudgeRoute(const HttpRequest& request);
  HttpResponse ApplyRoute(const HttpRequest& request);
  HttpResponse ReportRoute(bool json);
  HttpResponse ProbeRoute(const HttpRequest& request);
  HttpResponse SetRoute(const HttpRequest& request, bool dhcp);
  HttpResponse MapRoute();
  // Read as the library reads it: atomically.
  bool Stopping() const { return __atomic_load_n(stop_, __ATOMIC_SEQ_CST) != 0; }
  HttpResponse MapProbeRoute(const HttpRequest& request);

  SiteWatch& watch_;
  ApplyJob& job_;
  const volatile int* stop_;
  // The last judgement, whose order a run of the same plan is watched by.
  struct Judged {
    std::string csv;
    int parallel = 0;
    double timeout = 0;
    std::string scratch;
    std::vector<JudgedStep> steps;
  };
  std::mutex judgedLock_;
  Judged judged_;
  std::mutex probedLock_;
  std::map<uint32_t, std::string> probed_; // address -> the reach of the map's last probe of it
};

} // namespace netrova::serve
