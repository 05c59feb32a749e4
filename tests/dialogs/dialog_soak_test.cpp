// Fifty open, discover, close cycles of "Tracker Connection" in one process:
// every cycle lists the trackers, and the process's threads come back to
// where they started, with no message box on the way.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "dialogs/open_dlg.h"
#include "resources/resource.h"
#include "tests/dialogs/dialog_driver.h"

namespace {

constexpr int kCycles = 50;
constexpr size_t kTrackers = 3; // the LAN's, see CMakeLists.txt

// One cycle; false when the dialog did not list every tracker.
bool Cycle(netrova::test::DialogWatch& watch) {
  bool listed = false;
  netrova::test::RunWithDriver<bool>(
      watch, "Tracker Connection",
      [&](HWND dialog) {
        netrova::test::Click(dialog, IDC_BTN_BROADCAST);
        listed = watch.WaitRows(1, kTrackers);
        netrova::test::PressCloseBox(dialog);
        watch.WaitDestroyed(dialog);
      },
      [] {
        unsigned long serial = 0, status = 0;
        char address[52] = {};
        return OpenDlg(&serial, address, &status);
      });
  return listed;
}

bool ThreadsSettle(int threads) {
  for (int i = 0; i < 250 && netrova::test::ProcessThreadCount() > threads; ++i) Sleep(20);
  return netrova::test::ProcessThreadCount() <= threads;
}

TEST(DialogSoak, FiftyCyclesLeaveNoThreadBehind) {
  { // the first cycle brings up what stays for the life of the process
    netrova::test::DialogWatch watch;
    ASSERT_TRUE(Cycle(watch));
  }
  ASSERT_TRUE(ThreadsSettle(netrova::test::ProcessThreadCount()));
  const int threadsBefore = netrova::test::ProcessThreadCount();
  size_t boxes = 0;
  for (int i = 0; i < kCycles; ++i) {
    netrova::test::DialogWatch watch;
    ASSERT_TRUE(Cycle(watch)) << "cycle " << i;
    for (const std::string& caption : watch.Shown())
      if (caption != "Tracker Connection") ++boxes;
  }
  const bool settled = ThreadsSettle(threadsBefore);
  std::printf("dialog soak: %d cycles; threads %d -> %d; message boxes %zu\n", kCycles, threadsBefore,
              netrova::test::ProcessThreadCount(), boxes);
  EXPECT_TRUE(settled);
  EXPECT_EQ(boxes, 0u);
}

} // namespace
