// What the C calls share (config/c_api_values.h).
#include "config/c_api_values.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "ipv4/ipv4.h"

namespace netrova::c_api {

namespace {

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

} // namespace

std::string Text(uint32_t number) { return Ipv4Address(number).Text().c_str(); }

void Clear(NetrovaError* error) {
  if (error == nullptr) return;
  std::memset(error, 0, sizeof *error);
}

int Fail(NetrovaError* error, int code, const char* step, int systemCode) {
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

bool ReadAddress(const char* text, uint32_t* number) {
  const std::optional<Ipv4Address> read = Ipv4Address::Parse(text);
  if (read) *number = read->Number();
  return read.has_value();
}

bool ReadProbeWait(double given, uint32_t* milliseconds) {
  if (given == 0) given = 5;
  if (!std::isfinite(given) || given < 0.5 || given > 5) return false;
  *milliseconds = uint32_t(given * 1000 + 0.5);
  return true;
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

bool StepNamed(const char* name, size_t size, LinkStep* step) {
  for (const StepName& each : kStepNames) {
    if (std::strncmp(name, each.name, size) != 0) continue;
    *step = each.step;
    return true;
  }
  return false;
}

std::string NotDotted(const char* what, const char* text) {
  return std::string("the ") + what + " \"" + (text != nullptr ? text : "") + "\" is not a dotted address";
}

} // namespace netrova::c_api
