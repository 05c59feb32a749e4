// "Tracker Connection" without a network: its template, the dialog as shown,
// the ways it ends, reading rows back, and the exported members. Nothing here
// presses "IP Discovery", so nothing is sent; the discovery cases run in
// sandbox LANs (connection_dialog_lan_test.cpp).
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>

#include "dialogs/connection_dialog.h"
#include "dialogs/open_dlg.h"
#include "tests/dialogs/address_dialog_support.h"
#include "tests/dialogs/dialog_driver.h"
#include "tests/dialogs/template_reader.h"

namespace {

using netrova::test::DialogWatch;

constexpr char kCaption[] = "Tracker Connection";
constexpr DWORD kDialogStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

struct ExpectedControl {
  int id;
  const char* className;   // as in the template
  const char* windowClass; // the class of the window made from it
  const char* text;
  DWORD style; // besides WS_CHILD
  short x, y, cx, cy;
};

// Template order, which is the tab order.
const ExpectedControl kControls[] = {
    {IDOK, "Button", "Button", "OK", BS_PUSHBUTTON | WS_TABSTOP, 191, 136, 60, 14},
    {4000, "ListBox", "ListBox", "",
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 7, 22, 165, 114},
    {4001, "Button", "Button", "IP Discovery", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 192, 14, 59, 15},
    {-1, "Static", "Static", "Tracker and IP information", WS_VISIBLE | WS_GROUP | SS_LEFT | SS_CENTERIMAGE,
     7, 7, 85, 15},
    {4004, "Button", "Button", "Connect Tracker", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 191, 39, 60, 14},
    {4005, "Button", "Button", "Set DHCP", WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 192, 64, 59,
     14},
    {4006, "Button", "Button", "Set Static IP", WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 192,
     88, 60, 14},
    {4017, "msctls_progress32", "msctls_progress32", "Progress1", WS_VISIBLE | WS_BORDER, 18, 151, 120, 14},
    {4019, "Edit", "Edit", "", WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_CENTER | ES_AUTOHSCROLL, 7, 167,
     254, 14},
    {IDCANCEL, "Button", "Button", "Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 192, 115, 59, 15},
};

HMODULE Library() { return GetModuleHandleA("Kestor_Netrova.dll"); }

// What OpenDlg hands back; the outputs start as marks that show a write.
struct Outcome {
  bool result = false;
  unsigned long serial = 0xDEADBEEF;
  char address[52] = "untouched";
  unsigned long status = 0xDEADBEEF;
};

Outcome RunOpenDlg(const std::function<void(HWND)>& script) {
  DialogWatch watch;
  return netrova::test::RunWithDriver<Outcome>(watch, kCaption, script, [] {
    Outcome o;
    o.result = OpenDlg(&o.serial, o.address, &o.status);
    return o;
  });
}

void ExpectUntouched(const Outcome& o) {
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.serial, 0xDEADBEEFul);
  EXPECT_STREQ(o.address, "untouched");
  EXPECT_EQ(o.status, 0xDEADBEEFul);
}

TEST(ConnectionTemplate, HeaderHasCaptionSizeStyleAndFont) {
  const netrova::test::DialogTemplate t = netrova::test::ReadDialogTemplate(Library(), 4000);
  ASSERT_TRUE(t.valid) << "no extended template 4000 in the library";
  EXPECT_EQ(t.caption, kCaption);
  EXPECT_EQ(t.cx, 268);
  EXPECT_EQ(t.cy, 183);
  EXPECT_EQ(t.style & ~DWORD(DS_SETFONT), kDialogStyle);
  EXPECT_EQ(t.exStyle, 0u);
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.typeface, "MS Sans Serif");
}

TEST(ConnectionTemplate, ControlsInTabOrderWithTheirLayout) {
  const netrova::test::DialogTemplate t = netrova::test::ReadDialogTemplate(Library(), 4000);
  ASSERT_TRUE(t.valid);
  ASSERT_EQ(t.items.size(), std::size(kControls));
  for (size_t i = 0; i < t.items.size(); ++i) {
    const auto& item = t.items[i];
    const ExpectedControl& want = kControls[i];
    SCOPED_TRACE("control " + std::to_string(i) + " (" + want.text + ")");
    EXPECT_EQ(item.id, want.id);
    EXPECT_STRCASEEQ(item.className.c_str(), want.className) << "class names are case-blind";
    EXPECT_EQ(item.text, want.text);
    EXPECT_EQ(item.style, want.style | WS_CHILD);
    EXPECT_EQ(item.exStyle, 0u);
    EXPECT_EQ(item.x, want.x);
    EXPECT_EQ(item.y, want.y);
    EXPECT_EQ(item.cx, want.cx);
    EXPECT_EQ(item.cy, want.cy);
    if (std::strcmp(want.className, "Button") == 0) {
      EXPECT_NE(item.style & BS_TYPEMASK, DWORD(BS_DEFPUSHBUTTON)) << "no button is the default";
    }
  }
}

// The dialog as shown: its windows in tab order, where the template puts them,
// the icon and the progress range that OnInitDialog sets.
TEST(ConnectionDialog, ShownWithItsControlsIconAndProgressRange) {
  const Outcome o = RunOpenDlg([](HWND dialog) {
    EXPECT_NE(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0), 0);
    PBRANGE range{};
    SendMessageA(GetDlgItem(dialog, 4017), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 600);

    std::vector<netrova::test::ExpectedControl> shown;
    for (const ExpectedControl& c : kControls)
      shown.push_back({c.id, c.windowClass, c.text, c.style, c.x, c.y, c.cx, c.cy});
    netrova::test::ExpectShownControls(dialog, shown);
    netrova::test::Click(dialog, IDCANCEL);
  });
  ExpectUntouched(o);
}

struct Dismissal {
  const char* name;
  void (*dismiss)(HWND);
};

const Dismissal kDismissals[] = {
    {"Close button", [](HWND d) { netrova::test::Click(d, IDCANCEL); }},
    {"Escape key", [](HWND d) { netrova::test::PressKey(d, 4000, VK_ESCAPE); }},
    {"close box", [](HWND d) { netrova::test::PressCloseBox(d); }},
};

TEST(ConnectionDialog, EveryCancelWritesNothingAndReturnsFalse) {
  for (const Dismissal& way : kDismissals) {
    SCOPED_TRACE(way.name);
    ExpectUntouched(RunOpenDlg(way.dismiss));
  }
}

// A host that gives nowhere to write the tracker gets false at once, and no
// dialog is shown that could only lose the user's choice.
TEST(ConnectionDialog, OpenDlgWithoutSerialOrTextBufferIsRefusedUnshown) {
  netrova::test::DialogWatch watch;
  unsigned long serial = 7, status = 7;
  char address[52] = "untouched";
  EXPECT_FALSE(OpenDlg(nullptr, address, &status));
  EXPECT_FALSE(OpenDlg(&serial, nullptr, &status));
  EXPECT_FALSE(OpenDlg(nullptr, nullptr, nullptr));
  EXPECT_TRUE(watch.Shown().empty());
  EXPECT_EQ(serial, 7u);
  EXPECT_EQ(status, 7u);
  EXPECT_STREQ(address, "untouched");
}

// The list has the focus when the dialog opens; Enter gives the OK command of
// the hidden control 1 without the tests of "Connect Tracker".
TEST(ConnectionDialog, EnterBeforeDiscoveryHandsOverTheInitialValues) {
  const Outcome o = RunOpenDlg([](HWND dialog) {
    EXPECT_EQ(GetDlgCtrlID(netrova::test::FocusOf(dialog)), 4000);
    netrova::test::PressKey(dialog, 4000, VK_RETURN);
  });
  EXPECT_TRUE(o.result);
  EXPECT_EQ(o.serial, 0ul);
  EXPECT_STREQ(o.address, "No tracker available.");
  EXPECT_EQ(o.status, 1ul);
}

// Without a row read, "Connect Tracker" takes the manual address path: it
// opens "Tracker IP" (enter_ip_test.cpp), whose cancel leaves this dialog open.
TEST(ConnectionDialog, ConnectWithoutARowLeavesTheDialogOpen) {
  DialogWatch watch;
  const Outcome o = netrova::test::RunWithDriver<Outcome>(
      watch, kCaption,
      [&](HWND dialog) {
        // Posted: the handler runs "Tracker IP" modally.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(4004, BN_CLICKED), 0);
        HWND manual = watch.WaitShown("Tracker IP");
        ASSERT_NE(manual, nullptr);
        netrova::test::PressCloseBox(manual);
        ASSERT_TRUE(watch.WaitDestroyed(manual));
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_TRUE(IsWindowVisible(dialog));
        netrova::test::Click(dialog, IDCANCEL);
      },
      [] {
        Outcome o;
        o.result = OpenDlg(&o.serial, o.address, &o.status);
        return o;
      });
  ExpectUntouched(o);
}

struct ReadBack {
  const char* row;
  DWORD_PTR value;
  unsigned long serial;
  const char* address;
};

// Rows as the list holds them, read back by "Connect Tracker".
const ReadBack kReadBacks[] = {
    {"70001       192.168.0.168       ", 7, 70001, "192.168.0.168"},
    {"-1294967296 10.0.0.1            ", 0x2A, 3000000000ul, "10.0.0.1"},
    {"5           <unknown ip>        ", 1, 5, "<unknown"},
    {"-1          255.255.255.255     ", 0xFFFFFFFF, 0xFFFFFFFFul, "255.255.255.255"},
};

TEST(ConnectionDialog, ConnectReadsTheSelectedRowBack) {
  for (const ReadBack& want : kReadBacks) {
    SCOPED_TRACE(want.row);
    const Outcome o = RunOpenDlg([&](HWND dialog) {
      netrova::test::AddRow(dialog, "12345       192.168.0.99        ", 3);
      netrova::test::AddRow(dialog, want.row, want.value);
      SendMessageA(GetDlgItem(dialog, 4000), LB_SETCURSEL, 1, 0); // no notification
      netrova::test::Click(dialog, 4004);
    });
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.serial, want.serial);
    EXPECT_STREQ(o.address, want.address);
    EXPECT_EQ(o.status, static_cast<unsigned long>(want.value & 0xFFFFFFFF));
  }
}

// A selection change takes the row at once: Enter, which reads nothing itself,
// then hands over the row the user selected.
TEST(ConnectionDialog, SelectionChangeTakesTheRow) {
  const Outcome o = RunOpenDlg([](HWND dialog) {
    netrova::test::AddRow(dialog, "11          192.168.0.11        ", 0x11);
    netrova::test::AddRow(dialog, "22          192.168.0.22        ", 0x22);
    netrova::test::SelectRow(dialog, 0);
    netrova::test::PressKey(dialog, 4000, VK_RETURN);
  });
  EXPECT_TRUE(o.result);
  EXPECT_EQ(o.serial, 11ul);
  EXPECT_STREQ(o.address, "192.168.0.11");
  EXPECT_EQ(o.status, 0x11ul);
}

// ---- exported members, on a dialog that is not shown --------------------

struct Split {
  const char* text;
  unsigned char bytes[4];
};

const Split kSplits[] = {
    {"192.168.0.5", {192, 168, 0, 5}},
    {"300.1.2.3", {44, 1, 2, 3}},
    {"1.2.3.4.5", {1, 2, 3, 4}},
    {"10..2.3", {10, 0, 2, 3}},
    {"1234567", {0, 0, 0, 135}},
    {"1.2.3.45", {1, 2, 3, 45}},
    {"255.255.255.255", {255, 255, 255, 255}},
};

TEST(DlgNetrovaMembers, IP2Char3SplitsDottedText) {
  CDlgNetrova dialog;
  for (const Split& s : kSplits) {
    SCOPED_TRACE(s.text);
    unsigned char out[4] = {9, 9, 9, 9};
    CString text(s.text);
    EXPECT_TRUE(dialog.IP2Char3(text, out));
    EXPECT_EQ(std::memcmp(out, s.bytes, 4), 0)
        << int(out[0]) << "." << int(out[1]) << "." << int(out[2]) << "." << int(out[3]);
    EXPECT_STREQ(text, s.text) << "the caller's string changed";
  }
}

TEST(DlgNetrovaMembers, IP2Char3RefusesTextsShorterThanSeven) {
  CDlgNetrova dialog;
  for (const char* text : {"10.1.2", "", "1.2.3"}) {
    unsigned char out[4] = {9, 8, 7, 6};
    EXPECT_FALSE(dialog.IP2Char3(CString(text), out)) << text;
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[3], 6);
  }
}

TEST(DlgNetrovaMembers, GetSelIPWritesOnlyWithSerialAndTextPointers) {
  CDlgNetrova dialog;
  unsigned long serial = 77, status = 77;
  char text[52] = "x";
  EXPECT_FALSE(dialog.GetSelIP(nullptr, text, &status));
  EXPECT_FALSE(dialog.GetSelIP(&serial, nullptr, &status));
  EXPECT_EQ(serial, 77ul);
  EXPECT_EQ(status, 77ul);
  EXPECT_STREQ(text, "x");

  // Serial number 0: written, but false.
  EXPECT_FALSE(dialog.GetSelIP(&serial, text, &status));
  EXPECT_EQ(serial, 0ul);
  EXPECT_STREQ(text, "No tracker available.");
  EXPECT_EQ(status, 1ul);

  // Without a status pointer the other two are still written.
  serial = 77;
  std::strcpy(text, "x");
  EXPECT_FALSE(dialog.GetSelIP(&serial, text, nullptr));
  EXPECT_EQ(serial, 0ul);
  EXPECT_STREQ(text, "No tracker available.");
}

TEST(DlgNetrovaMembers, SetPrivateParamCopiesAtMost51Characters) {
  CDlgNetrova dialog;
  unsigned long serial = 0, status = 0;
  char text[52];
  char typed[] = "10.1.1.9";
  dialog.SetPrivateParam(123, typed);
  dialog.GetSelIP(&serial, text, &status);
  EXPECT_STREQ(text, "10.1.1.9");

  std::string longText(60, 'a');
  dialog.SetPrivateParam(0, &longText[0]);
  char wide[80];
  std::memset(wide, 'z', sizeof wide);
  dialog.GetSelIP(&serial, wide, &status);
  EXPECT_EQ(std::string(wide), std::string(51, 'a'));
}

TEST(DlgNetrovaMembers, BeforeTheFirstDiscoveryMembersThatNeedTheEngineDoNothing) {
  CDlgNetrova dialog;
  unsigned long serial = 5, status = 5;
  char text[52] = "kept";
  EXPECT_FALSE(dialog.DlgGetIPInfo(&serial, text, &status));
  EXPECT_EQ(serial, 5ul);
  EXPECT_STREQ(text, "kept");
  EXPECT_FALSE(dialog.SetStaticIP(70001, 0xC0A80005, 0xFFFFFF00, 0xC0A80001));
  char address[] = "192.168.0.5";
  dialog.CheckIpSubnet(address); // nothing to select a target for; must not fail
  int marker = 0;
  dialog.UpdateUI(&marker);
  dialog.UpdateUI(nullptr);
  EXPECT_FALSE(dialog.GetSelIP(&serial, text, &status));
  EXPECT_EQ(serial, 0ul);
  EXPECT_STREQ(text, "No tracker available.");
  EXPECT_EQ(status, 1ul);
}

} // namespace
