#include "tools/netrova/dialog_command.h"

#include <cstdio>
#include <cstring>

#include "netrova.h"
#include "tools/netrova/exit_codes.h"

namespace netrova {

namespace {
const char kUsage[] =
    "usage: netrova dialog [--json]\n"
    "  Shows the \"Tracker Connection\" dialog. Prints the tracker connected (serial,\n"
    "  address, status; exit 0); `typed ADDRESS` for an address typed in \"Tracker IP\",\n"
    "  which nothing has checked (exit 0); `no tracker` when it ended with none taken\n"
    "  or typed (Enter before any discovery; exit 1); or `cancelled` (exit 1).\n";

// The text the dialog holds while no tracker has been taken or typed.
constexpr char kNoTrackerText[] = "No tracker available.";
} // namespace

int RunDialogCommand(int argc, char** argv) {
  bool json = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (std::strcmp(argv[i], "--json") != 0) {
      std::fprintf(stderr, "netrova dialog: unknown argument \"%s\"\n%s", argv[i], kUsage);
      return kExitUsage;
    }
    json = true;
  }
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
