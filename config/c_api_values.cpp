// What the C calls share (config/c_api_values.h).
#include "config/c_api_values.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "config/words.h"
#include "ipv4/ipv4.h"
#include "link/datagram.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace netrova::c_api {

namespace {

// The step names of NetrovaError, one per engine step, and how a text names each.
struct StepName {
  LinkStep step;
  const char* name;
  const char* words;
};
// The names go into NetrovaError and StepWords looks them up again, so each must be unique; the
// words may repeat, as the first two rows do.
constexpr StepName kStepNames[] = {
    {LinkStep::StartSockets, "start-sockets", "starting sockets"},
    {LinkStep::SocketVersion, "socket-version", "starting sockets"},
    {LinkStep::CreateSocket, "socket", "making the socket"},
    {LinkStep::Bind, "bind", "taking port 40975"},
    {LinkStep::SetBroadcast, "broadcast", "allowing broadcasts"},
    {LinkStep::SetReceiveTimeout, "receive-timeout", "setting the receive time-out"},
    {LinkStep::StartReceiver, "receive-thread", "starting the receive thread"},
    {LinkStep::Send, "send", "sending"},
    {LinkStep::SetReuseAddress, "reuse-address", "sharing the port"},
};
static_assert(kTrackerPort == 40975, "the words of the bind step name the tracker port");

// Steps of the C face itself, not of the engine.
struct OwnStep {
  const char* name;
  const char* words;
};
constexpr OwnStep kOwnSteps[] = {{"thread", "starting the call's thread"}, {"memory", "allocating memory"}};

// Searches the engine's steps, then those of the C face; null for a name in neither table.
const char* StepWords(const char* name) {
  for (const StepName& each : kStepNames)
    if (std::strcmp(name, each.name) == 0) return each.words;
  for (const OwnStep& each : kOwnSteps)
    if (std::strcmp(name, each.name) == 0) return each.words;
  return nullptr;
}

#ifdef _WIN32
// The system's message for `code`, without its line end; "" when it has none.
std::string SystemWords(int code) {
  char* text = nullptr;
  // The system allocates the buffer, hence LocalFree below. Inserts are ignored because no
  // arguments are passed for placeholders in a message.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      DWORD(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  // The full stop goes too, since ErrorWords puts the code in brackets straight after these words.
  while (!words.empty() &&
         (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
    words.pop_back();
  return words;
}
#else
// strerror_r comes in two shapes; either gives its words.
[[maybe_unused]] const char* Chosen(int, const char* buffer) { return buffer; }
// The GNU strerror_r returns the text, which need not be in the buffer; the POSIX one returns an
// int and fills the buffer. Overloading on the first argument picks the right source, and the
// overload left over is unused.
[[maybe_unused]] const char* Chosen(const char* words, const char*) { return words; }

std::string SystemWords(int code) {
  char buffer[256] = "";
  return Chosen(strerror_r(code, buffer, sizeof buffer), buffer);
}
#endif

} // namespace

std::string Text(uint32_t number) { return Ipv4Address(number).Text().c_str(); }

void Clear(NetrovaError* error) {
  if (error == nullptr) return;
  std::memset(error, 0, sizeof *error);
}

// Returns `code`, so that a caller can record an error and return it in one statement. `error` may
// be null; a step name too long for its field is cut and still terminated.
NetrovaStatus Fail(NetrovaError* error, NetrovaStatus code, const char* step, int systemCode) {
  if (error != nullptr) {
    error->code = code;
    error->system_code = systemCode;
    std::snprintf(error->step, sizeof error->step, "%s", step);
  }
  return code;
}

// Gives hosts the number their own system uses: on Windows the engine's code as it is, elsewhere
// the errno it stands for.
int SystemCode(int engineCode) {
#ifdef _WIN32
  return engineCode;
#else
  return ErrnoOfEngineCode(engineCode);
#endif
}

NetrovaStatus FailStep(NetrovaError* error, NetrovaStatus code, const LinkError& failed) {
  for (const StepName& each : kStepNames)
    if (each.step == failed.step) return Fail(error, code, each.name, SystemCode(failed.code));
  // A step that has no row in the table still hands on its status and system code.
  return Fail(error, code, "", SystemCode(failed.code));
}

// Builds the step's words, the system's message and the code. On Linux, step "bind" with code 98
// reads "taking port 40975: Address already in use (errno 98)".
std::string ErrorWords(const NetrovaError& error) {
  if (error.code == NETROVA_OK) return {};
  // One byte longer than the field and zeroed, so the copy is terminated even when the field is
  // full.
  char step[sizeof error.step + 1] = "";
  std::memcpy(step, error.step, sizeof error.step);
  const char* words = StepWords(step);
  if (words == nullptr) return netrova_status_name(error.code);
  std::string line = words;
  if (error.system_code == 0) return line;
  std::string system = SystemWords(error.system_code);
#ifdef _WIN32
  if (system.empty())
    if (const char* words = WinsockCodeWords(error.system_code)) system = words;
#endif
  if (!system.empty()) line += ": " + system;
#ifdef _WIN32
  // Starting a thread and allocating memory are no socket calls, so their codes are not called
  // Winsock errors.
  const bool winsock = std::strcmp(step, "thread") != 0 && std::strcmp(step, "memory") != 0;
  line +=
      std::string(" (") + (winsock ? "Winsock error " : "error ") + std::to_string(error.system_code) + ")";
#else
  line += " (errno " + std::to_string(error.system_code) + ")";
#endif
  return line;
}

// `*number` is left as it was when the text does not parse.
bool ReadAddress(const char* text, uint32_t* number) {
  const std::optional<Ipv4Address> read = Ipv4Address::Parse(text);
  if (read) *number = read->Number();
  return read.has_value();
}

bool ReadGateway(const char* text, uint32_t* number) {
  *number = 0;
  // No gateway is a valid answer and reads as 0. A text that does not parse also leaves 0, so only
  // the return value tells the two apart.
  if (text == nullptr || text[0] == '\0') return true;
  return ReadAddress(text, number);
}

bool ReadProbeWait(double given, uint32_t* milliseconds) {
  if (given == 0) given = 5;
  // The finite check must stay: NaN compares false with both limits and would reach the conversion
  // to an integer. Adding 0.5 before that conversion rounds to the nearest millisecond, so 0.5
  // gives 500 and 5 gives 5000.
  if (!std::isfinite(given) || given < 0.5 || given > 5) return false;
  *milliseconds = uint32_t(given * 1000 + 0.5);
  return true;
}

// Zero stands for "not given". With a fallback of 5 and a longest of 60, 0 gives 5, 60 is taken,
// and 60.5 or -1 is refused with `*out` unchanged.
bool ReadSeconds(double given, double fallback, double longest, double* out) {
  if (given == 0) {
    *out = fallback;
    return true;
  }
  if (!std::isfinite(given) || given < 0 || given > longest) return false;
  *out = given;
  return true;
}

std::string NotDotted(const char* what, const char* text) {
  // A null text is shown as empty quotes, as a std::string must not be built from a null pointer.
  return std::string("the ") + what + " \"" + (text != nullptr ? text : "") + "\" is not a dotted address";
}

} // namespace netrova::c_api
