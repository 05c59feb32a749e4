// Prints how many trackers "IP Discovery" lists at each of ten presses, and
// how many rows in all, on a LAN of many trackers (scripts/bench runs it
// under Wine in sandbox LANs that lose 0 to 30 % of the datagrams).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dialogs/open_dlg.h"
#include "resources/resource.h"
#include "tests/dialogs/dialog_driver.h"
#include "tests/support/sandbox.h"

int main(int argc, char** argv) {
  netrova::test::RequireSandbox();
  const size_t trackers = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60;
  std::vector<size_t> distinct, rows;
  netrova::test::DialogWatch watch;
  netrova::test::RunWithDriver<bool>(
      watch, "Tracker Connection",
      [&](HWND dialog) {
        for (int press = 1; press <= 10; ++press) {
          netrova::test::Click(dialog, IDC_BTN_BROADCAST);
          // A press's requests and their answers take 2 seconds.
          watch.WaitRows(static_cast<size_t>(press), trackers + 1, 3000);
          std::set<std::string> seen;
          const auto listed = netrova::test::ListRows(dialog);
          for (const auto& row : listed) seen.insert(row.text);
          distinct.push_back(seen.size());
          rows.push_back(listed.size());
        }
        netrova::test::PressCloseBox(dialog);
        watch.WaitDestroyed(dialog);
      },
      [] {
        unsigned long serial = 0, status = 0;
        char address[52] = {};
        return OpenDlg(&serial, address, &status);
      });
  std::printf("of %zu trackers, listed per press:", trackers);
  size_t least = trackers;
  for (size_t each : distinct) {
    std::printf(" %zu", each);
    if (each < least) least = each;
  }
  size_t repeats = 0;
  for (size_t i = 0; i < rows.size(); ++i) repeats += rows[i] - distinct[i];
  std::printf("; fewest %zu; rows listed twice %zu\n", distinct.empty() ? 0 : least, repeats);
  return distinct.size() == 10 ? 0 : 1;
}
