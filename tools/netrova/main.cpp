// netrova: a host of the library for people and scripts.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

#include "netrova_config.h"
#include "tools/netrova/apply_command.h"
#include "tools/netrova/configure_command.h"
#include "tools/netrova/dialog_command.h"
#include "tools/netrova/discover_command.h"
#include "tools/netrova/echo_text.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/help_text.h"
#include "tools/netrova/probe_command.h"
#include "tools/netrova/serve/serve_command.h"
#include "tools/netrova/watch_command.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
};

#ifndef _WIN32
int DialogIsWindowsOnly(int argc, char** argv) {
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(netrova::CommandHelpText(*netrova::FindCommandHelp("dialog")).c_str(), stdout);
      return netrova::kExitOk;
    }
  std::fprintf(stderr, "netrova dialog: the dialog is in the Windows build only\n");
  return netrova::kExitUsage;
}
#endif

const Command kCommands[] = {
    {"discover", RunDiscoverCommand},           {"probe", netrova::RunProbeCommand},
    {"set-ip", netrova::RunSetIpCommand},       {"set-dhcp", netrova::RunSetDhcpCommand},
    {"watch", netrova::RunWatchCommand},        {"apply", netrova::RunApplyCommand},
    {"serve", netrova::serve::RunServeCommand},
#ifdef _WIN32
    {"dialog", netrova::RunDialogCommand},
#else
    {"dialog", DialogIsWindowsOnly},
#endif
};

int PrintVersion() {
  std::printf("netrova %s\nlibrary %s\n", NETROVA_VERSION, netrova_version());
  return netrova::kExitOk;
}

// `netrova help [COMMAND]`.
int PrintHelp(int argc, char** argv) {
  if (argc == 0) {
    std::fputs(netrova::OverviewHelpText().c_str(), stdout);
    return netrova::kExitOk;
  }
  const netrova::CommandHelp* help = argc == 1 ? netrova::FindCommandHelp(argv[0]) : nullptr;
  if (help == nullptr) {
    std::fprintf(stderr, "netrova help: %s\nsee 'netrova --help'\n",
                 argc == 1 ? ("no command \"" + netrova::EchoText(argv[0]) + "\"").c_str()
                           : "wants one command at most");
    return netrova::kExitUsage;
  }
  std::fputs(netrova::CommandHelpText(*help).c_str(), stdout);
  return netrova::kExitOk;
}

// What every command's results came to: what standard output could not
// take is a failure of the command, said once.
int Finish(const char* command, int code) {
  errno = 0;
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!lost) return code;
  const int why = errno;
  if (code == netrova::kExitOutputLost && std::strcmp(command, "watch") == 0) return code; // said already
  std::fprintf(stderr, "netrova %s: standard output could not be written%s%s\n", command, why ? ": " : "",
               why ? std::strerror(why) : "");
  return netrova::kExitOutputLost;
}

} // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
  // A reader that has gone is a write error of its own, said in words and
  // with the exit code of a lost output, not the end of the process.
  signal(SIGPIPE, SIG_IGN);
#endif
  if (argc < 2) {
    std::fputs("usage: netrova COMMAND [OPTIONS] [ARGUMENTS]\nsee 'netrova --help'\n", stderr);
    return netrova::kExitUsage;
  }
  const std::string word = argv[1];
  for (const Command& command : kCommands)
    if (word == command.name) return Finish(command.name, command.run(argc - 2, argv + 2));
  if (word == "--help" || word == "-h" || word == "help")
    return Finish("help", PrintHelp(argc - 2, argv + 2));
  if (word == "--version" || word == "-V" || word == "version") return Finish("version", PrintVersion());
  std::fprintf(stderr, "netrova: unknown command \"%s\"\nsee 'netrova --help'\n",
               netrova::EchoText(word).c_str());
  return netrova::kExitUsage;
}
