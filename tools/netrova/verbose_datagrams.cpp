#include "tools/netrova/verbose_datagrams.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "netrova_config.h"
#include "tools/netrova/datagram_lines.h"
#include "tools/netrova/terminal.h"

namespace netrova {

namespace {

double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Print(const NetrovaTraceDatagram* datagram, void* user) {
  const auto* clock = static_cast<const VerboseDatagrams::Clock*>(user);
  std::string notSent;
  if (datagram->system_code != 0) {
    NetrovaError error{};
    error.code = NETROVA_E_SYSTEM;
    error.system_code = datagram->system_code;
    std::snprintf(error.step, sizeof error.step, "send");
    char words[256];
    netrova_error_text(&error, words, sizeof words);
    notSent = words;
  }
  const std::string line =
      DatagramLine(*datagram, MonotonicSeconds() - clock->start, notSent, clock->grouped);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

} // namespace

VerboseDatagrams::VerboseDatagrams(bool on) : on_(on), clock_{MonotonicSeconds(), StandardErrorIsTerminal()} {
  if (on_) netrova_set_trace(&Print, &clock_);
}

VerboseDatagrams::~VerboseDatagrams() {
  if (on_) netrova_set_trace(nullptr, nullptr);
}

} // namespace netrova
