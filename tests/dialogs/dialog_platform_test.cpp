// The dialog framework on templates of its own: modal results, message map
// dispatch, data exchange, the text and number helpers, the exception
// boundary, where a dialog opens, the lock and the string.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/dialog_platform/cstring.h"
#include "dialogs/dialog_platform/data_exchange.h"
#include "dialogs/dialog_platform/dialog.h"
#include "dialogs/dialog_platform/placement.h"
#include "dialogs/dialog_platform/progress_ctrl.h"
#include "dialogs/dialog_platform/sync.h"
#include "tests/dialogs/dialog_driver.h"

namespace {

using netrova::test::DialogWatch;

// WaitShown compares captions exactly, so these must equal the captions of templates 100 and 101.
constexpr char kCaption[] = "Platform Test";
constexpr char kOwnedCaption[] = "Owned Test";

// Handlers log their calls and OnInitDialog stores what it reads back, so the results outlive the
// window. Tests read them after RunModal has returned, when the driver thread has been joined.
class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(100) {}

  std::vector<std::string> calls;
  int exchanges = 0;
  bool throwOnGo = false;
  // Read back on the dialog's thread in OnInitDialog.
  int number = 0;
  // Starts as FALSE, so TRUE can only come from the number helper.
  BOOL numberTranslated = FALSE;
  std::string address;
  DWORD shownAddress = 0;
  std::string cut;
  PBRANGE range{};
  // Where OnInitDialog puts the dialog itself, when set.
  std::optional<POINT> placeAt;

 protected:
  BOOL OnInitDialog() override {
    // The base call stays first: progress_ is used below and has to be bound to its control by
    // then.
    CDialog::OnInitDialog();
    // As a UINT, -5 is 4294967291, and the cast on the next line turns it back. The round trip
    // works only if writing and reading agree on the sign.
    SetDlgItemInt(103, static_cast<UINT>(-5));
    number = static_cast<int>(GetDlgItemInt(103, &numberTranslated));
    SetDlgItemTextA(104, "10.1.2.3");
    // Sixteen bytes hold the longest dotted address, 15 characters, and its terminator.
    char text[16] = {};
    GetDlgItem(104).GetWindowTextA(text, sizeof text);
    address = text;
    // What the user sees: the control's own fields hold the address.
    DWORD shown = 0;
    GetDlgItem(104).SendMessageA(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&shown));
    shownAddress = shown;
    // This reuses control 103, so it must come after the number has been read back. The buffer of
    // four leaves room for "abc" and the terminator.
    SetDlgItemTextA(103, "abcdefgh");
    char small[4] = {};
    GetDlgItem(103).GetWindowTextA(small, sizeof small);
    cut = small;
    progress_.SetRange(0, 600);
    progress_.SendMessageA(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    // Gives the list a row 0, which the selection test picks.
    SendDlgItemMessageA(m_hWnd, 102, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("row"));
    // The zero sizes are ignored because of SWP_NOSIZE. Moving here, before the dialog is shown,
    // tests that the framework leaves a dialog where it put itself.
    if (placeAt) SetWindowPos(m_hWnd, nullptr, placeAt->x, placeAt->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
  }
  // Runs again on each UpdateData, so DDX_Control also meets a member that is already bound.
  void DoDataExchange(CDataExchange* exchange) override {
    ++exchanges;
    DDX_Control(exchange, 105, progress_);
  }
  void OnGo() {
    // Logged before the throw, so a test can tell that the handler was reached.
    calls.push_back("go");
    if (throwOnGo) throw std::runtime_error("handler failed");
  }
  void OnAgain() { UpdateData(FALSE); }
  void OnPick() { calls.push_back("pick"); }
  void OnTimer(UINT_PTR timer) { calls.push_back("timer " + std::to_string(timer)); }
  void OnClose() {
    calls.push_back("close");
    Default(); // the dialog's default: the cancel command
  }

  CProgressCtrl progress_;

  DECLARE_MESSAGE_MAP()
};

// The timer and close entries name no handler; they bind to the fixed names OnTimer and OnClose.
BEGIN_MESSAGE_MAP(TestDialog, CDialog)
  ON_BN_CLICKED(101, OnGo)
  ON_BN_CLICKED(106, OnAgain)
  ON_LBN_SELCHANGE(102, OnPick)
  ON_WM_TIMER()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

// Opens "Owned Test" with itself as the owner when Go is pressed.
class OwnerDialog : public CDialog {
 public:
  OwnerDialog() : CDialog(100) {}

 protected:
  // Does not return until the owned dialog closes, so whoever triggers it from the driver must not
  // wait for the answer.
  void OnGo() {
    CDialog owned(101, this);
    owned.DoModal();
  }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OwnerDialog, CDialog)
  ON_BN_CLICKED(101, OnGo)
END_MESSAGE_MAP()

INT_PTR RunModal(CDialog& dialog, const std::function<void(HWND)>& script) {
  // Built here because this thread calls DoModal, and the watch hooks the thread that constructs
  // it.
  DialogWatch watch;
  return netrova::test::RunWithDriver<INT_PTR>(watch, kCaption, script, [&] { return dialog.DoModal(); });
}

TEST(PlatformDialog, MessagesReachTheirNamedHandlers) {
  TestDialog dialog;
  // Click, selection and timer message are sent, so each handler has finished before the next step
  // and the log order is fixed. No real timer runs; 7 is just the id to be passed through. The
  // close is posted last, so the script need not wait for it.
  const INT_PTR result = RunModal(dialog, [](HWND d) {
    netrova::test::Click(d, 101);
    netrova::test::SelectRow(d, 0, 102);
    SendMessageA(d, WM_TIMER, 7, 0);
    PostMessageA(d, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(result, IDCANCEL) << "WM_CLOSE passed on to the default processing";
  EXPECT_EQ(dialog.calls, (std::vector<std::string>{"go", "pick", "timer 7", "close"}));
}

TEST(PlatformDialog, OkAndCancelEndWithOneAndTwo) {
  // TestDialog maps neither button, so the base class must end the dialog by itself and the call
  // log stays empty.
  const struct {
    int button;
    INT_PTR result;
  } kCases[] = {{IDOK, IDOK}, {IDCANCEL, IDCANCEL}};
  for (const auto& c : kCases) {
    TestDialog dialog;
    EXPECT_EQ(RunModal(dialog, [&](HWND d) { netrova::test::Click(d, c.button); }), c.result);
    EXPECT_TRUE(dialog.calls.empty());
  }
}

TEST(PlatformDialog, MissingTemplateGivesMinusOne) {
  // No window is ever created, so this needs neither a watch nor a driver.
  CDialog dialog(999);
  EXPECT_EQ(dialog.DoModal(), -1);
}

// An exception must not travel through the system's window procedure frames. The framework has to
// catch it and end the dialog with the same -1 that a failed opening gives.
TEST(PlatformDialog, AThrowingHandlerEndsTheDialogWithMinusOne) {
  TestDialog dialog;
  dialog.throwOnGo = true;
  EXPECT_EQ(RunModal(dialog, [](HWND d) { netrova::test::Click(d, 101); }), -1);
  EXPECT_EQ(dialog.calls, std::vector<std::string>{"go"});
}

TEST(PlatformDialog, DataExchangeBindsAndTextHelpersCarryValues) {
  TestDialog dialog;
  RunModal(dialog, [](HWND d) {
    netrova::test::Click(d, 106); // UpdateData(FALSE) runs the exchange again
    netrova::test::Click(d, IDOK);
  });
  // One exchange comes from opening the dialog and one from the click on 106.
  EXPECT_EQ(dialog.exchanges, 2);
  EXPECT_EQ(dialog.range.iLow, 0);
  EXPECT_EQ(dialog.range.iHigh, 600) << "the progress member was bound by DDX_Control";
  EXPECT_EQ(dialog.number, -5);
  EXPECT_TRUE(dialog.numberTranslated);
  EXPECT_EQ(dialog.address, "10.1.2.3");
  // The macro packs the first number into the highest byte, so the expected value is 0x0A010203.
  EXPECT_EQ(dialog.shownAddress, DWORD(MAKEIPADDRESS(10, 1, 2, 3)))
      << "the address control's fields are filled";
  EXPECT_EQ(dialog.cut, "abc") << "at most the limit less one, and a terminator";
}

// The centre of `r`, doubled so that no rounding hides a pixel.
POINT DoubledCentre(const RECT& r) { return POINT{r.left + r.right, r.top + r.bottom}; }

// Centred to the pixel: the doubled centres differ by at most 1 (an odd
// difference of sizes leaves half a pixel).
void ExpectCentredOn(const RECT& window, const RECT& reference) {
  // A window 201 wide on a 1024 wide reference starts at 411 and ends at 612: the doubled centres
  // are 1023 and 1024, which still passes.
  const POINT w = DoubledCentre(window), r = DoubledCentre(reference);
  EXPECT_LE(std::abs(w.x - r.x), 1) << "window " << window.left << ".." << window.right << ", reference "
                                    << reference.left << ".." << reference.right;
  EXPECT_LE(std::abs(w.y - r.y), 1) << "window " << window.top << ".." << window.bottom << ", reference "
                                    << reference.top << ".." << reference.bottom;
}

TEST(PlatformDialog, OpensCentredOnTheScreenUnlessItPlacedItself) {
  RECT screen{};
  // The reference is the work area, not the full screen, so a task bar shifts the expected centre.
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0));
  for (const bool placesItself : {false, true}) {
    SCOPED_TRACE(placesItself ? "placed by OnInitDialog" : "no owner");
    TestDialog dialog;
    if (placesItself) dialog.placeAt = POINT{17, 23};
    RECT shown{};
    RunModal(dialog, [&](HWND d) {
      // Measured inside the script, because the window is gone once RunModal returns.
      GetWindowRect(d, &shown);
      netrova::test::Click(d, IDOK);
    });
    if (placesItself) {
      EXPECT_EQ(shown.left, 17);
      EXPECT_EQ(shown.top, 23);
    } else {
      ExpectCentredOn(shown, screen);
    }
  }
}

// One watch serves both dialogs, since they run on the same thread and differ in caption. If an
// assertion fails in the script, only the script is left, and the driver then cancels the owner.
TEST(PlatformDialog, AnOwnedDialogOpensCentredOnItsOwner) {
  OwnerDialog owner;
  DialogWatch watch;
  RECT ownerRect{}, ownedRect{};
  netrova::test::RunWithDriver<INT_PTR>(
      watch, kCaption,
      [&](HWND d) {
        // Away from the screen's centre, so that the two references differ.
        SetWindowPos(d, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Posted: the handler runs the owned dialog modally.
        PostMessageA(d, WM_COMMAND, MAKEWPARAM(101, BN_CLICKED), 0);
        HWND owned = watch.WaitShown(kOwnedCaption);
        ASSERT_NE(owned, nullptr);
        GetWindowRect(d, &ownerRect);
        GetWindowRect(owned, &ownedRect);
        PostMessageA(owned, WM_COMMAND, IDCANCEL, 0);
        // The owner is disabled while its modal dialog is open, so the script waits for that one
        // to go before clicking in the owner.
        ASSERT_TRUE(watch.WaitDestroyed(owned));
        netrova::test::Click(d, IDCANCEL);
      },
      [&] { return owner.DoModal(); });
  // Proves that the move took effect; otherwise centring on the screen could pass for centring on
  // the owner.
  EXPECT_EQ(ownerRect.left, 20);
  ExpectCentredOn(ownedRect, ownerRect);
}

// Window, reference and work area as left, top, right, bottom.
TEST(PlatformPlacement, CentredOnTheReferenceAndKeptInsideTheWorkArea) {
  // On the screen, (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334. On the owner, 20 + (300 -
  // 100) / 2 = 120 and 30 + (200 - 50) / 2 = 105. At the right edge, the centre 1000 would put the
  // window at 850, and the work area limits it to 1024 - 300 = 724.
  const struct {
    const char* what;
    RECT window, reference, workArea;
    POINT at;
  } kCases[] = {
      {"centred on the screen", {0, 0, 200, 100}, {0, 0, 1024, 768}, {0, 0, 1024, 768}, {412, 334}},
      {"centred on an owner", {0, 0, 100, 50}, {20, 30, 320, 230}, {0, 0, 1024, 768}, {120, 105}},
      {"where it stands makes no difference",
       {500, 600, 600, 650},
       {20, 30, 320, 230},
       {0, 0, 1024, 768},
       {120, 105}},
      {"an owner off the left and top edge",
       {0, 0, 300, 200},
       {-200, -150, 100, 50},
       {0, 0, 1024, 768},
       {0, 0}},
      {"an owner at the right and bottom edge",
       {0, 0, 300, 200},
       {900, 700, 1100, 800},
       {0, 0, 1024, 768},
       {724, 568}},
      {"a work area below a task bar", {0, 0, 200, 100}, {0, 0, 1024, 40}, {0, 40, 1024, 768}, {412, 40}},
      {"larger than the work area: its corner stays on screen",
       {0, 0, 1200, 900},
       {0, 0, 1024, 768},
       {0, 0, 1024, 768},
       {0, 0}},
  };
  for (const auto& c : kCases) {
    // When the window is larger than the work area, both limits cannot hold: 1024 - 1200 = -176
    // would keep the right edge inside, but the left and top edges take precedence, giving 0.
    const POINT at = netrova::ui::CentredPosition(c.window, c.reference, c.workArea);
    EXPECT_EQ(at.x, c.at.x) << c.what;
    EXPECT_EQ(at.y, c.at.y) << c.what;
  }
}

TEST(PlatformSync, ASingleLockExcludesOtherThreads) {
  CMutex mutex;
  CSingleLock held(&mutex, TRUE);
  ASSERT_TRUE(held.IsLocked());
  // The start value -1 tells a thread that never stored a result from a refused lock (0) and a
  // granted one (1).
  std::atomic<int> whileHeld{-1}, afterRelease{-1};
  // A second thread is needed, because the owner of a Win32 mutex can lock it again without
  // waiting.
  std::thread other([&] {
    CSingleLock lock(&mutex);
    // A timeout of 0 tries once and returns, so a held mutex gives a result rather than a hang.
    whileHeld = lock.Lock(0);
  });
  // Joined before the unlock, so the attempt certainly happens while the mutex is held.
  other.join();
  held.Unlock();
  EXPECT_FALSE(held.IsLocked());
  std::thread later([&] {
    CSingleLock lock(&mutex);
    afterRelease = lock.Lock(0);
  });
  later.join();
  EXPECT_EQ(whileHeld, 0);
  EXPECT_EQ(afterRelease, 1);
}

TEST(PlatformString, FindLeftMid) {
  const CString text("192.168.0.5");
  EXPECT_EQ(text.GetLength(), 11);
  EXPECT_EQ(text.Find('.'), 3);
  // The search starts at index 4, but the result still counts from the start of the string.
  EXPECT_EQ(text.Find('.', 4), 7);
  EXPECT_EQ(text.Find('x'), -1);
  EXPECT_STREQ(text.Left(3), "192");
  // A count beyond the length yields the whole string, and Mid at exactly the length yields an
  // empty one.
  EXPECT_STREQ(text.Left(99), "192.168.0.5");
  EXPECT_STREQ(text.Mid(4), "168.0.5");
  EXPECT_STREQ(text.Mid(11), "");
  EXPECT_TRUE(CString(nullptr).IsEmpty());
  CString copy = text;
  // Assigns a string taken from itself: index 8 onward leaves "0.5" in the copy, and the source
  // must not change with it.
  copy = copy.Mid(8);
  EXPECT_STREQ(text, "192.168.0.5") << "copies are values";
}

} // namespace
