// Opens each dialog of the library the way a user reaches it and saves a
// picture of it (24-bit BMP) for the documentation. Not a test: run by
// scripts/screenshots inside a sandbox LAN with simulated trackers.
//
//   dialog_screenshots OUTPUT_FOLDER
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "netrova.h"
#include "resources/address_dialogs.h"
#include "resources/resource.h"
#include "tests/dialogs/dialog_driver.h"

namespace {

std::string folder;
int failures = 0;

void Save(HWND window, const char* name) {
  const std::string path = folder + "\\" + name + ".bmp";
  if (netrova::test::SavePicture(window, path)) {
    std::printf("saved %s\n", path.c_str());
  } else {
    std::printf("could not write %s\n", path.c_str());
    ++failures;
  }
}

using netrova::test::Settle;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::printf("failed: %s\n", what);
  ++failures;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialog_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  folder = argv[1];
  unsigned long serial = 0, status = 0;
  char address[64] = {};

  // "Tracker Connection" after a discovery, then "Set IP" over it.
  {
    netrova::test::DialogWatch watch;
    netrova::test::RunWithDriver<bool>(
        watch, "Tracker Connection",
        [&](HWND dialog) {
          Check(netrova::test::Click(dialog, IDC_BTN_BROADCAST), "IP Discovery");
          Check(watch.WaitRows(1, 3), "three rows");
          Settle(dialog);
          Save(dialog, "tracker-connection");
          PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_SETIP, BN_CLICKED),
                       LPARAM(GetDlgItem(dialog, IDC_BUTTON_SETIP)));
          HWND setIp = watch.WaitShown("Set IP");
          Check(setIp != nullptr, "Set IP shown");
          if (setIp) {
            Settle(setIp);
            Save(setIp, "set-ip");
            netrova::test::PressCloseBox(setIp);
            watch.WaitDestroyed(setIp);
          }
        },
        [&] { return OpenDlg(&serial, address, &status); });
  }

  // "Tracker IP": Connect Tracker with no tracker listed.
  {
    netrova::test::DialogWatch watch;
    netrova::test::RunWithDriver<bool>(
        watch, "Tracker Connection",
        [&](HWND dialog) {
          PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_BUTTON_CONNECT, BN_CLICKED),
                       LPARAM(GetDlgItem(dialog, IDC_BUTTON_CONNECT)));
          HWND enterIp = watch.WaitShown("Tracker IP");
          Check(enterIp != nullptr, "Tracker IP shown");
          if (enterIp) {
            Settle(enterIp);
            Save(enterIp, "tracker-ip");
            netrova::test::PressCloseBox(enterIp);
            watch.WaitDestroyed(enterIp);
          }
        },
        [&] { return OpenDlg(&serial, address, &status); });
  }
  return failures == 0 ? 0 : 1;
}
