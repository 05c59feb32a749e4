// Prints how long "Tracker Connection" takes to close while a discovery's
// replies are still arriving. Runs under Wine in a sandbox LAN of many
// trackers (scripts/bench).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "dialogs/open_dlg.h"
#include "resources/resource.h"
#include "tests/dialogs/dialog_driver.h"
#include "tests/support/sandbox.h"

// Opens the dialog ten times, starts a discovery in it, and once a first row has appeared times
// the span from pressing the close box to the window's destruction. The median and maximum are
// printed; the exit code is 1 if no close was timed.
int main() {
  netrova::test::RequireSandbox();
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> closes;
  for (int i = 0; i < 10; ++i) {
    netrova::test::DialogWatch watch;
    // Stays negative if the driver never reaches the end of its timing, which keeps that round out
    // of the results.
    double ms = -1;
    netrova::test::RunWithDriver<bool>(
        watch, "Tracker Connection",
        [&](HWND dialog) {
          netrova::test::Click(dialog, IDC_BTN_BROADCAST);
          watch.WaitRows(1, 1); // replies are arriving
          LARGE_INTEGER start, end;
          QueryPerformanceCounter(&start);
          netrova::test::PressCloseBox(dialog);
          watch.WaitDestroyed(dialog);
          QueryPerformanceCounter(&end);
          ms = double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
        },
        [] {
          unsigned long serial = 0, status = 0;
          char address[52] = {};
          return OpenDlg(&serial, address, &status);
        });
    if (ms >= 0) closes.push_back(ms);
  }
  if (closes.empty()) {
    std::printf("the dialog never closed\n");
    return 1;
  }
  // Sorting puts the maximum last; with ten closes the median taken is the sixth smallest, not an
  // average of the middle two.
  std::sort(closes.begin(), closes.end());
  std::printf("dialog close while discovering: median %.2f ms, max %.2f ms (%zu closes)\n",
              closes[closes.size() / 2], closes.back(), closes.size());
  return 0;
}
