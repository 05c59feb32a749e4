#include "tools/netrova/serve/apply_job.h"

#include <nlohmann/json.hpp>

#include "tools/netrova/serve/json_text.h"

namespace netrova::serve {

namespace {

nlohmann::json ReportRowsJson(const ApplyReport& report) {
  nlohmann::json rows = nlohmann::json::array();
  for (const ReportRow& row : report.rows)
    rows.push_back({{"line", row.line},
                    {"serial", row.serial},
                    {"from", row.from},
                    {"to", row.to},
                    {"result", RowResultWord(row.result)},
                    {"reason", row.reason},
                    {"sends", row.sends},
                    {"viaScratch", row.viaScratch}});
  return rows;
}

} // namespace

ApplyJob::ApplyJob(EventHub& hub) : hub_(hub) {
  hub_.AddGreeter([this](const EventHub::Sink& sink) { Greet(sink); });
}

ApplyJob::~ApplyJob() {
  Close();
  Wait();
  if (thread_.joinable()) thread_.join();
}

std::string ApplyJob::StateJson() const {
  nlohmann::json state = {
      {"state", state_}, {"done", done_}, {"total", total_}, {"end", end_}, {"reason", reason_}};
  if (hasReport_ && state_ == "done") state["rows"] = ReportRowsJson(report_);
  return JsonText(state);
}

void ApplyJob::Greet(const EventHub::Sink& sink) const { sink(EventHub::Frame("apply", StateJson())); }

bool ApplyJob::Start(const Plan& plan, const ApplySettings& settings, const std::vector<JudgedStep>& steps) {
  std::lock_guard<std::mutex> hold(lock_);
  if (running_ || closed_) return false;
  if (thread_.joinable()) thread_.join(); // the last run's thread has ended its work
  running_ = true;
  cancels_ = 0;
  __atomic_store_n(&cancel_, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&cutShort_, 0, __ATOMIC_SEQ_CST);
  hub_.Change([&](const auto& publish) {
    state_ = "running";
    done_ = 0;
    total_ = plan.rows.size();
    end_.clear();
    reason_.clear();
    plan_ = plan;
    steps_ = steps;
    publish("apply", StateJson());
  });
  thread_ = std::thread([this, settings] {
    const auto progress = [this](size_t done, size_t total) {
      hub_.Change([&](const auto& publish) {
        done_ = done;
        total_ = total;
        publish("apply", StateJson());
      });
    };
    // On a thread of the library, while it sends: short.
    const auto sent = [this](size_t s) {
      const JudgedStep& step = steps_[s];
      const PlanRow& row = plan_.rows[step.row];
      const std::string event = JsonText({{"step", s + 1},
                                          {"line", row.line},
                                          {"serial", row.serial},
                                          {"to", step.to},
                                          {"scratch", step.toScratch}});
      hub_.Change([&](const auto& publish) { publish("apply-sent", event); });
    };
    const ApplyRun run = ApplyPlan(plan_, settings, &cancel_, &cutShort_, progress, steps_, sent);
    hub_.Change([&](const auto& publish) {
      state_ = "done";
      end_ = run.end;
      reason_ = run.reason;
      report_ = run.report;
      hasReport_ = true;
      publish("apply", StateJson());
    });
    std::lock_guard<std::mutex> hold(lock_);
    running_ = false;
    ended_.notify_all();
  });
  return true;
}

bool ApplyJob::Cancel() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!running_) return false;
  __atomic_store_n(++cancels_ == 1 ? &cancel_ : &cutShort_, 1, __ATOMIC_SEQ_CST);
  hub_.Change([&](const auto& publish) {
    if (state_ != "running") return; // it has just ended
    state_ = "cancelling";
    publish("apply", StateJson());
  });
  return true;
}

bool ApplyJob::Close() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
  }
  return Cancel();
}

void ApplyJob::Wait() {
  std::unique_lock<std::mutex> hold(lock_);
  ended_.wait(hold, [this] { return !running_; });
}

bool ApplyJob::Report(ApplyReport* report) {
  bool has = false;
  hub_.Change([&](const auto&) {
    has = hasReport_;
    if (has) *report = report_;
  });
  return has;
}

} // namespace netrova::serve
