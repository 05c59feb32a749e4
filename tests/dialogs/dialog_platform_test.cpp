// The dialog framework on a template of its own: modal results, message map
// dispatch, data exchange, the text and number helpers, the exception
// boundary, the lock and the string.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "module/dialog_platform/cstring.h"
#include "module/dialog_platform/data_exchange.h"
#include "module/dialog_platform/dialog.h"
#include "module/dialog_platform/progress_ctrl.h"
#include "module/dialog_platform/sync.h"
#include "tests/dialogs/dialog_driver.h"

namespace {

using netrova::test::DialogWatch;

constexpr char kCaption[] = "Platform Test";

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(100) {}

  std::vector<std::string> calls;
  int exchanges = 0;
  bool throwOnGo = false;
  // Read back on the dialog's thread in OnInitDialog.
  int number = 0;
  BOOL numberTranslated = FALSE;
  std::string address;
  DWORD shownAddress = 0;
  std::string cut;
  PBRANGE range{};

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetDlgItemInt(103, static_cast<UINT>(-5));
    number = static_cast<int>(GetDlgItemInt(103, &numberTranslated));
    SetDlgItemTextA(104, "10.1.2.3");
    char text[16] = {};
    GetDlgItem(104).GetWindowTextA(text, sizeof text);
    address = text;
    // What the user sees: the control's own fields hold the address.
    DWORD shown = 0;
    GetDlgItem(104).SendMessageA(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&shown));
    shownAddress = shown;
    SetDlgItemTextA(103, "abcdefgh");
    char small[4] = {};
    GetDlgItem(103).GetWindowTextA(small, sizeof small);
    cut = small;
    progress_.SetRange(0, 600);
    progress_.SendMessageA(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    SendDlgItemMessageA(m_hWnd, 102, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("row"));
    return TRUE;
  }
  void DoDataExchange(CDataExchange* exchange) override {
    ++exchanges;
    DDX_Control(exchange, 105, progress_);
  }
  void OnGo() {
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

BEGIN_MESSAGE_MAP(TestDialog, CDialog)
  ON_BN_CLICKED(101, OnGo)
  ON_BN_CLICKED(106, OnAgain)
  ON_LBN_SELCHANGE(102, OnPick)
  ON_WM_TIMER()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

INT_PTR RunModal(TestDialog& dialog, const std::function<void(HWND)>& script) {
  DialogWatch watch;
  return netrova::test::RunWithDriver<INT_PTR>(watch, kCaption, script, [&] { return dialog.DoModal(); });
}

TEST(PlatformDialog, MessagesReachTheirNamedHandlers) {
  TestDialog dialog;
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
  CDialog dialog(999);
  EXPECT_EQ(dialog.DoModal(), -1);
}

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
  EXPECT_EQ(dialog.exchanges, 2);
  EXPECT_EQ(dialog.range.iLow, 0);
  EXPECT_EQ(dialog.range.iHigh, 600) << "the progress member was bound by DDX_Control";
  EXPECT_EQ(dialog.number, -5);
  EXPECT_TRUE(dialog.numberTranslated);
  EXPECT_EQ(dialog.address, "10.1.2.3");
  EXPECT_EQ(dialog.shownAddress, DWORD(MAKEIPADDRESS(10, 1, 2, 3)))
      << "the address control's fields are filled";
  EXPECT_EQ(dialog.cut, "abc") << "at most the limit less one, and a terminator";
}

TEST(PlatformSync, ASingleLockExcludesOtherThreads) {
  CMutex mutex;
  CSingleLock held(&mutex, TRUE);
  ASSERT_TRUE(held.IsLocked());
  std::atomic<int> whileHeld{-1}, afterRelease{-1};
  std::thread other([&] {
    CSingleLock lock(&mutex);
    whileHeld = lock.Lock(0);
  });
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
  EXPECT_EQ(text.Find('.', 4), 7);
  EXPECT_EQ(text.Find('x'), -1);
  EXPECT_STREQ(text.Left(3), "192");
  EXPECT_STREQ(text.Left(99), "192.168.0.5");
  EXPECT_STREQ(text.Mid(4), "168.0.5");
  EXPECT_STREQ(text.Mid(11), "");
  EXPECT_TRUE(CString(nullptr).IsEmpty());
  CString copy = text;
  copy = copy.Mid(8);
  EXPECT_STREQ(text, "192.168.0.5") << "copies are values";
}

} // namespace
