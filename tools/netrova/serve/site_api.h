// The page's server and the configuration API: every call of the library
// that the server makes goes through here, and comes back as plain values
// with the command line's words.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tools/netrova/apply_report.h"
#include "tools/netrova/plan_file.h"
#include "tools/netrova/watch_table.h"

struct NetrovaDiscovery;

namespace netrova::serve {

// A failure to run, in the API's words.
struct RunFailure {
  bool failed = false;
  std::string name;  // the status name: "port-taken", "system", ...
  std::string words; // the system's words, when it has any
};

// One round of discovery, cancellable from another thread.
class DiscoveryRounds {
 public:
  // Listens `seconds`; fills `heard`. False when the round could not run
  // (`failure` says why) or was cancelled (`failure->name` "cancelled").
  bool Round(double seconds, std::vector<Sighting>* heard, RunFailure* failure);
  // Ends the running round, and every later one, at once.
  void CancelAll();

 private:
  std::mutex lock_;
  NetrovaDiscovery* running_ = nullptr;
  bool cancelled_ = false;
};

// What the judge of a plan found for one row, and the order of the commands.
struct JudgedRow {
  std::string result; // the row's word as a run would start it ("not-attempted", "already", "in-use", ...)
  bool planError = false;
  std::string field; // "serial", "address", "mask", "gateway" or ""
  std::string from;
  std::string reason;
  bool viaScratch = false;
};

struct JudgedStep {
  size_t row = 0;
  std::string from, to; // to "dhcp" for a DHCP row
  bool toScratch = false;
  long after = -1;                     // index of the step it waits for, -1 none
  std::vector<unsigned char> datagram; // the command it sends
};

struct Judgement {
  std::string end;    // "done", "plan-refused", "network-error", "cancelled"
  std::string reason; // a plan error of no row, or the failure's words
  std::vector<JudgedRow> rows;
  std::vector<JudgedStep> steps;
  size_t rings = 0;
  std::string scratch;
};

struct ApplySettings {
  int parallel = 256;
  double timeout = 20;
  std::string scratch; // empty: searched
};

// Judges `plan` as apply does, sending no command.
Judgement JudgePlan(const Plan& plan, const ApplySettings& settings, const volatile int* cancel);

// Applies `plan`; `progress(done, total)` after each row's end. The report
// in the form of `netrova apply --report`; `end` as in Judgement. With the
// steps of a judgement of the same plan, `sent(step)` is called (on a thread
// of the library) each time one of their commands goes out, as the library's
// trace of the tracker port shows it.
struct ApplyRun {
  std::string end;
  std::string reason;
  ApplyReport report;
};
ApplyRun ApplyPlan(const Plan& plan, const ApplySettings& settings, const volatile int* cancel,
                   const volatile int* cutShort, const std::function<void(size_t, size_t)>& progress,
                   const std::vector<JudgedStep>& steps = {}, const std::function<void(size_t)>& sent = {});

// One echo request.
struct ProbeResult {
  std::string reach; // "answered", "silent", ...
  double rttMs = 0;
  std::string reason;
};
// `seconds`: how long to wait for the reply; 0: the library's 5 s.
ProbeResult Probe(const std::string& address, const volatile int* cancel, double seconds = 0);

// A set-ip or set-dhcp of one tracker, with its outcome in the command line's words.
struct SetResult {
  std::string result; // "confirmed", "in-use", ...
  std::string address;
  std::string from;
  int sends = 0;
  std::string reason;
};
SetResult SetStatic(uint32_t serial, const std::string& address, const std::string& mask,
                    const std::string& gateway, const std::string& at, const volatile int* cancel,
                    const std::function<void(const char*)>& stage);
SetResult SetDhcp(uint32_t serial, const std::string& at, const volatile int* cancel,
                  const std::function<void(const char*)>& stage);

// The API's name of a status code ("ok", "argument", ...) for error replies.
std::string StatusName(int code);
// The API's code for a refused argument, for refusals of the server's own.
int ArgumentStatus();

std::string LibraryVersion();

} // namespace netrova::serve
