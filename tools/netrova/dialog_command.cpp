#include "tools/netrova/dialog_command.h"

#include <cstdio>
#include <cstring>

#include "netrova.h"
#include "tools/netrova/command_line.h"
#include "tools/netrova/echo_text.h"
#include "tools/netrova/exit_codes.h"
#include "tools/netrova/help_text.h"

namespace netrova {

namespace {
// The text the dialog holds while no tracker has been taken or typed.
constexpr char kNoTrackerText[] = "No tracker available.";
} // namespace

int RunDialogCommand(int argc, char** argv) {
  CommandLine line;
  const bool read = line.Read({{"--json", 'j', nullptr}}, argc, argv);
  if (line.Help()) {
    std::fputs(CommandHelpText(*FindCommandHelp("dialog")).c_str(), stdout);
    return kExitOk;
  }
  if (!read) return UsageError("dialog", line.Error());
  if (!line.Positional().empty())
    return UsageError("dialog", "takes no arguments, not \"" + EchoText(line.Positional()[0]) + "\"");
  const bool json = line.Has("--json");
  unsigned long serial = 0, status = 0;
  char address[64] = {};
  if (!OpenDlg(&serial, address, &status)) {
    std::printf(json ? "{\"result\": \"cancelled\"}\n" : "cancelled\n");
    return kExitNotFound;
  }
  // Serial 0 with the dialog's own text: OK came with nothing taken (Enter at
  // once), and that text is no address anybody typed.
  if (serial == 0 && std::strcmp(address, kNoTrackerText) == 0) {
    std::printf(json ? "{\"result\": \"no-tracker\"}\n" : "no tracker\n");
    return kExitNotFound;
  }
  // Serial 0 names no tracker: the address was typed by hand, and no answer
  // from it was ever seen.
  const bool typed = serial == 0;
  if (json)
    std::printf("{\"serial\": %lu, \"address\": \"%s\", \"status\": %lu, \"result\": \"%s\"}\n", serial,
                address, status, typed ? "typed" : "connected");
  else if (typed)
    std::printf("typed %s\n", address);
  else
    std::printf("%lu %s %lu\n", serial, address, status);
  return kExitOk;
}

} // namespace netrova
