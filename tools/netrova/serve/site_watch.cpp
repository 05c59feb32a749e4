#include "tools/netrova/serve/site_watch.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "tools/netrova/serve/json_text.h"
#include "tools/netrova/wall_clock.h"

namespace netrova::serve {

namespace {

nlohmann::json RowJson(const WatchRow& row) {
  return {{"serial", row.serial},
          {"address", row.address},
          {"previous", row.previous},
          {"status", row.status},
          {"mac", row.mac},
          {"gone", row.gone},
          {"since", UtcStampText(row.gone ? row.goneAt : row.firstSeen)},
          {"lastSeen", UtcStampText(row.lastSeen)}};
}

} // namespace

SiteWatch::SiteWatch(EventHub& hub, double every) : hub_(hub), every_(every) {
  hub_.AddGreeter([this](const EventHub::Sink& sink) { Greet(sink); });
}

SiteWatch::~SiteWatch() { Stop(); }

void SiteWatch::Start() {
  thread_ = std::thread([this] { Run(); });
}

void SiteWatch::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  rounds_.CancelAll();
  if (thread_.joinable()) thread_.join();
}

std::string SiteWatch::RoundJson() const {
  size_t present = 0, gone = 0;
  for (const WatchRow& row : table_.Rows()) (row.gone ? gone : present)++;
  return JsonText({{"round", round_},
                   {"time", round_ ? UtcStampText(roundAt_) : ""},
                   {"present", present},
                   {"gone", gone},
                   {"warning", warning_}});
}

void SiteWatch::Greet(const EventHub::Sink& sink) const {
  nlohmann::json rows = nlohmann::json::array();
  for (const WatchRow& row : table_.Rows()) rows.push_back(RowJson(row));
  sink(EventHub::Frame("table", JsonText({{"rows", rows}})));
  sink(EventHub::Frame("round", RoundJson()));
}

std::vector<std::pair<uint32_t, std::string>> SiteWatch::Present() {
  std::vector<std::pair<uint32_t, std::string>> present;
  hub_.Change([&](const auto&) {
    for (const WatchRow& row : table_.Rows())
      if (!row.gone) present.push_back({row.serial, row.address});
  });
  std::sort(present.begin(), present.end());
  return present;
}

void SiteWatch::Run() {
  const double listen = std::min(1.0, every_ / 2);
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    std::vector<Sighting> heard;
    RunFailure failure;
    const bool ran = rounds_.Round(listen, &heard, &failure);
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stop_) return;
    }
    const int64_t now = WallClockMillis();
    hub_.Change([&](const auto& publish) {
      ++round_;
      roundAt_ = now;
      warning_ = failure.failed ? (failure.words.empty() ? failure.name : failure.words) : "";
      if (failure.failed && failure.name == "port-taken")
        warning_ = "UDP port 40975 is already in use by another program; trying again at the next round";
      if (ran) {
        for (Sighting& seen : heard)
          if (seen.mac.empty()) seen.mac = table_.KnownMac(seen.serial, seen.address);
        for (const Change& change : table_.Round(heard, now)) {
          nlohmann::json event = RowJson(change.row);
          event["event"] = ChangeWord(change.kind);
          publish("change", JsonText(event));
        }
      }
      publish("round", RoundJson());
    });
    next += std::chrono::milliseconds(int64_t(every_ * 1000));
    const auto after = std::chrono::steady_clock::now();
    if (next < after) next = after;
    std::unique_lock<std::mutex> hold(lock_);
    if (wake_.wait_until(hold, next, [this] { return stop_; })) return;
  }
}

} // namespace netrova::serve
