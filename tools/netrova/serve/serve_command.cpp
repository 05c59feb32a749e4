// netrova serve: reads its options, starts the watch, the apply job and the
// HTTP server, prints the page's address, and stops them in order.
#include "tools/netrova/serve/serve_command.h"

#include <atomic>
#include <cstdio>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h> // after windows.h
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include "tools/netrova/command_line.h"
#include "tools/netrova/echo_text.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/help_text.h"
#include "tools/netrova/serve/api_routes.h"
#include "tools/netrova/serve/apply_job.h"
#include "tools/netrova/serve/event_hub.h"
#include "tools/netrova/serve/http_server.h"
#include "tools/netrova/serve/site_watch.h"
#include "tools/netrova/stop_request.h"
#include "tools/netrova/typed_input.h"

namespace netrova::serve {

namespace {

const char kCommand[] = "serve";
constexpr unsigned kDefaultPort = 8460;

// "ADDRESS:PORT" as typed.
bool ReadListen(const std::string& typed, std::string* address, unsigned* port) {
  const size_t colon = typed.rfind(':');
  if (colon == std::string::npos) return false;
  TypedAddress dotted;
  if (!ReadTypedAddress(typed.substr(0, colon).c_str(), &dotted)) return false;
  int number = 0;
  if (!ParseCount(typed.substr(colon + 1).c_str(), 0, 65535, &number)) return false;
  *address = dotted.text;
  *port = unsigned(number);
  return true;
}

bool TokenAllowed(const std::string& token) {
  if (token.size() < 16 || token.size() > 128) return false;
  for (char c : token)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

// 128 random bits in hex; empty when the system has no source of them.
std::string NewToken() {
  try {
    std::random_device source;
    std::string token;
    char part[9];
    for (int i = 0; i < 4; ++i) {
      std::snprintf(part, sizeof part, "%08x", unsigned(source()));
      token += part;
    }
    return token;
  } catch (...) {
    return {};
  }
}

// Starts the system's browser on `url`, without a shell; false when it cannot.
bool OpenBrowser(const std::string& url) {
#ifdef _WIN32
  return reinterpret_cast<INT_PTR>(
             ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
#else
  pid_t child = 0;
  char opener[] = "xdg-open";
  std::string address = url;
  char* argv[] = {opener, address.data(), nullptr};
  if (posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  // xdg-open hands the page to the browser and ends.
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

} // namespace

int RunServeCommand(int argc, char** argv) {
  CommandLine line;
  const bool read = line.Read(
      {{"--listen", 0, "ADDRESS:PORT"}, {"--token", 0, "TOKEN"}, {"--every", 0, "S"}, {"--open", 0, nullptr}},
      argc, argv);
  if (line.Help()) {
    std::fputs(CommandHelpText(*FindCommandHelp(kCommand)).c_str(), stdout);
    return kExitOk;
  }
  if (!read) return UsageError(kCommand, line.Error());
  if (!line.Positional().empty())
    return UsageError(kCommand, "takes no arguments, not \"" + EchoText(line.Positional()[0]) + "\"");
  Listening listening{"127.0.0.1", kDefaultPort, ""};
  if (const char* text = line.Value("--listen")) {
    if (!ReadListen(text, &listening.address, &listening.port))
      return UsageError(kCommand, "--listen wants ADDRESS:PORT (dotted decimal, port 0 to 65535), not \"" +
                                      EchoText(text) + "\"");
  }
  const bool tokenGiven = line.Value("--token") != nullptr;
  if (tokenGiven) {
    listening.token = line.Value("--token");
    if (!TokenAllowed(listening.token))
      return UsageError(kCommand, "--token wants 16 to 128 letters, digits, '-' or '_'");
  }
  if (listening.address == "0.0.0.0" && !tokenGiven)
    return UsageError(kCommand,
                      "--listen 0.0.0.0 (every address of this host) needs --token; nothing was started");
  double every = 2;
  if (const char* text = line.Value("--every")) {
    if (!ParseSeconds(text, &every) || !(every >= 1) || every > 3600)
      return UsageError(kCommand,
                        std::string("--every wants seconds from 1 to 3600, not \"") + EchoText(text) + "\"");
  }
  if (!tokenGiven) listening.token = NewToken();
  if (listening.token.empty()) {
    std::fprintf(stderr,
                 "netrova serve: the system gives no random numbers for a token; give one with --token\n");
    return kExitNetworkError;
  }

  StopRequest stop;                 // before any thread starts
  static volatile int stopping = 0; // ends the waits of the one-tracker commands
  EventHub hub;
  SiteWatch watch(hub, every);
  ApplyJob job(hub);
  ApiRoutes routes(watch, job, &stopping);
  HttpServer server(
      listening, [&routes](const HttpRequest& request) { return routes.Handle(request); }, hub, kEventsPath);
  std::string error;
  if (!server.Open(&error)) {
    std::fprintf(stderr, "netrova serve: %s\n", error.c_str());
    return kExitNetworkError;
  }
  // A stop: no new command, and the plan in flight (if any) ends as apply's does.
  std::atomic<bool> applying{false};
  stop.OnStop([&] {
    __atomic_store_n(&stopping, 1, __ATOMIC_SEQ_CST);
    // The first stop closes the job (no plan starts any more); a second
    // one cuts the watch of the sent commands short.
    if (job.Close()) applying = true;
  });
  watch.Start();
  server.Start();
  const std::string shown = listening.address == "0.0.0.0" ? "127.0.0.1" : listening.address;
  const std::string url =
      "http://" + shown + ":" + std::to_string(server.Port()) + "/?token=" + listening.token;
  std::printf("netrova serve: %s\n", url.c_str());
  std::fflush(stdout);
  if (line.Has("--open") && !OpenBrowser(url))
    std::fprintf(stderr,
                 "netrova serve: the system's browser could not be started; open the address above\n");
  while (!stop.WaitFor(60 * 60 * 1000)) {
  }
  job.Wait();
  stop.OnStop({});
  server.Stop();
  watch.Stop();
  std::fprintf(stderr, "netrova serve: stopped%s\n", applying ? "; the plan in flight was stopped" : "");
  return applying ? kExitInterrupted : kExitOk;
}

} // namespace netrova::serve
