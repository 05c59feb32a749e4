// "Set IP", opened by "Set Static IP" of "Tracker Connection", in sandbox
// LANs with simulated trackers. The test owns the ticks (SetIpLog drops
// those of the dialog's timer and Step sends them one by one). The LANs
// (address_dialogs.cmake) hold
//   192.168.0.168  serial 70001, status 0x11
//   192.168.0.169  serial 70002, status 0x22 (answers echo requests; hears broadcasts)
//   192.168.1.50   serial 15050, status 0x33 (outside the host's /24; only where
//                  SetIpRefusals and SetIpRun run)
// and, where SetIpNoTracker runs, only 192.168.0.168, silent.
// What a tracker heard is read from its simulator's log, after a discovery
// that the same tracker answered: it logs what it hears in order.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs windows.h first
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "link/datagram.h"
#include "tests/dialogs/address_dialog_support.h"
#include "tests/dialogs/dialog_driver.h"
#include "tests/support/sandbox.h"

namespace {

using netrova::test::DialogWatch;
using netrova::test::ExpectedDialog;
using netrova::test::kSetIpCaption;
using netrova::test::SetIpLog;

constexpr char kChecking[] = "Check  New  IP  Address";
constexpr char kStarting[] = "Start  IP  Configuration";
constexpr char kDone[] = "IP Configuration  Is  Done";

const ExpectedDialog kSetIp = {
    4002,
    kSetIpCaption,
    226,
    182,
    {
        {IDOK, "Button", "Set IP", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 31, 155, 50, 14},
        {IDCANCEL, "Button", "Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 131, 157, 50, 14},
        {4012, "Edit", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 97, 14, 70, 14},
        {-1, "Static", "Serial Num", WS_VISIBLE | WS_GROUP | SS_LEFT, 39, 16, 35, 8},
        {4013, "SysIPAddress32", "IPAddress1", WS_VISIBLE | WS_TABSTOP, 85, 36, 100, 15},
        {4014, "SysIPAddress32", "IPAddress2", WS_VISIBLE | WS_TABSTOP, 85, 60, 100, 15},
        {4015, "SysIPAddress32", "IPAddress3", WS_VISIBLE | WS_TABSTOP, 85, 82, 100, 15},
        {-1, "Static", "IP Address", WS_VISIBLE | WS_GROUP | SS_LEFT, 37, 41, 35, 8},
        {-1, "Static", "SubMask", WS_VISIBLE | WS_GROUP | SS_LEFT, 37, 63, 31, 8},
        {-1, "Static", "GateWay", WS_VISIBLE | WS_GROUP | SS_LEFT, 39, 87, 31, 8},
        {4016, "msctls_progress32", "Progress1", WS_VISIBLE | WS_BORDER, 49, 134, 122, 14},
        {4019, "Edit", "", WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_CENTER | ES_AUTOHSCROLL, 41, 109, 160,
         14},
    },
};

std::string RowText(uint32_t serial, const char* address) {
  char row[64];
  std::snprintf(row, sizeof row, "%-12u%-20s", static_cast<unsigned>(serial), address);
  return row;
}

std::string Format(const char* format, const char* address) {
  char text[128];
  std::snprintf(text, sizeof text, format, address);
  return text;
}

std::string UsedText(const char* address) { return Format("IP %s Is Used By Other Device", address); }
std::string InvalidText(const char* address) { return Format("IP Address %s Is Invalid", address); }

uint32_t Ip(const char* text) { return netrova::AddressNumberFromText(text); }

// The line a simulator logs for the static command from the host.
std::string StaticCommandLine(uint32_t serial, const char* address, const char* mask, const char* gateway) {
  uint8_t command[netrova::kCommandSize];
  netrova::BuildStaticCommand(command, sizeof command, serial, Ip(address), Ip(mask), Ip(gateway));
  return "from 192.168.0.20:40975 len 32 hex " + netrova::test::HexText(command, sizeof command);
}

// Network-setting commands a simulator heard.
std::vector<std::string> CommandsHeard(const std::string& log) {
  std::vector<std::string> heard;
  for (const std::string& line : netrova::test::ReadLines(log))
    if (line.find(" len 32 hex ") != std::string::npos) heard.push_back(line);
  return heard;
}

struct Logs {
  std::string t1 = netrova::test::TrackerLogFor("192.168.0.168");
  std::string t2 = netrova::test::TrackerLogFor("192.168.0.169");
  std::string t3 = netrova::test::TrackerLogFor("192.168.1.50");
};

size_t Resets(DialogWatch& watch) {
  const auto log = watch.ListLog();
  return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const netrova::test::ListEvent& e) {
    return e.kind == netrova::test::ListEvent::Reset;
  }));
}

// "IP Discovery", until `rows` rows are listed; the rows.
std::vector<netrova::test::Row> Discover(DialogWatch& watch, HWND connection, size_t rows) {
  const size_t resets = Resets(watch);
  EXPECT_TRUE(netrova::test::Click(connection, 4001));
  EXPECT_TRUE(watch.WaitRows(resets + 1, rows)) << "the discovery was not listed";
  return netrova::test::ListRows(connection);
}

bool Lists(const std::vector<netrova::test::Row>& rows, const std::string& row) {
  return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.text == row; });
}

// Selects the row `row` and opens "Set IP" for it.
HWND OpenSetIp(DialogWatch& watch, HWND connection, const std::string& row) {
  const auto rows = netrova::test::ListRows(connection);
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.text == row; });
  EXPECT_NE(it, rows.end()) << "no row " << row;
  if (it == rows.end()) return nullptr;
  netrova::test::SelectRow(connection, static_cast<int>(it - rows.begin()));
  netrova::test::PostClick(connection, 4006);
  HWND setIp = watch.WaitShown(kSetIpCaption);
  EXPECT_NE(setIp, nullptr) << "\"Set IP\" did not open";
  return setIp;
}

std::string Field(HWND setIp, int id) { return netrova::test::WindowText(GetDlgItem(setIp, id)); }

// Types the new setting and presses "Set IP".
void Press(HWND setIp, const char* address, const char* serial = nullptr) {
  if (address != nullptr) SetWindowTextA(GetDlgItem(setIp, 4013), address);
  if (serial != nullptr) SetWindowTextA(GetDlgItem(setIp, 4012), serial);
  ASSERT_TRUE(netrova::test::Click(setIp, IDOK));
}

void Close(DialogWatch& watch, HWND setIp) {
  netrova::test::Click(setIp, IDCANCEL);
  EXPECT_TRUE(watch.WaitDestroyed(setIp));
}

// ---- refusals, and addresses that pass the rules ---------------------------

TEST(SetIpTemplate, HeaderAndControlsAsLaidOut) { netrova::test::ExpectTemplate(kSetIp); }

// Shown for a tracker outside the host's network: the fields, the proposed
// gateway .1; unchanged, it is refused on the first tick and nothing is sent.
TEST(SetIpRefusals, UnchangedAddressIsUsedByOtherDeviceAndNothingIsSent) {
  Logs logs;
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    HWND setIp = OpenSetIp(watch, connection, RowText(15050, "192.168.1.50"));
    ASSERT_NE(setIp, nullptr);
    EXPECT_FALSE(IsWindowEnabled(connection)) << "the connection dialog is the owner";
    ExpectedDialog shown = kSetIp;
    shown.controls[2].text = "15050";
    shown.controls[4].text = "192.168.1.50";
    shown.controls[5].text = "255.255.255.0";
    shown.controls[6].text = "192.168.1.1";
    netrova::test::ExpectShownControls(setIp, shown.controls);
    EXPECT_NE(SendMessageA(setIp, WM_GETICON, ICON_BIG, 0), 0);

    Press(setIp, nullptr);
    EXPECT_EQ(log.Statuses(), std::vector<std::string>{kChecking});
    ASSERT_TRUE(netrova::test::Step(setIp));
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, UsedText("192.168.1.50")}));
    Close(watch, setIp);
    Discover(watch, connection, 3); // every tracker has logged what it heard before
    netrova::test::Click(connection, IDCANCEL);
  });
  for (const std::string& l : {logs.t1, logs.t2, logs.t3})
    EXPECT_EQ(CommandsHeard(l), std::vector<std::string>{}) << l;
}

// Addresses refused on the first tick; nothing goes out for any of them.
TEST(SetIpRefusals, InvalidAddressesAreRefusedAndAnAddressThatAnswersIsUsed) {
  struct Case {
    const char* typed;
    std::string status;
    const char* mask = "255.255.255.0";
    const char* gateway = "192.168.0.1";
  };
  const Case cases[] = {
      {"192.168.0.255", InvalidText("192.168.0.255")},
      {"192.168.0.1", InvalidText("192.168.0.1")},
      {"0.0.0.0", InvalidText("0.0.0.0")}, // an empty field
      {"127.0.0.5", InvalidText("127.0.0.5")},
      {"224.0.0.5", InvalidText("224.0.0.5")},
      // The subnet's own network and broadcast addresses, judged with the mask.
      {"192.168.0.0", InvalidText("192.168.0.0")},
      {"192.168.0.127", InvalidText("192.168.0.127"), "255.255.255.128"},
      {"192.168.0.128", InvalidText("192.168.0.128"), "255.255.255.128"},
      {"192.168.0.169", UsedText("192.168.0.169")}, // answers the probe
      // A setting that would leave the tracker unreachable is refused too.
      {"192.168.0.77", "SubMask 255.0.255.0 Is Invalid", "255.0.255.0"},
      {"192.168.0.78", "GateWay 192.168.7.1 Is Not In The Subnet", "255.255.255.0", "192.168.7.1"},
  };
  Logs logs;
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    HWND setIp = OpenSetIp(watch, connection, RowText(70001, "192.168.0.168"));
    ASSERT_NE(setIp, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + " " + c.mask + " " + c.gateway);
      log.Clear();
      SetWindowTextA(GetDlgItem(setIp, 4014), c.mask);
      SetWindowTextA(GetDlgItem(setIp, 4015), c.gateway);
      Press(setIp, c.typed);
      ASSERT_EQ(Field(setIp, 4013), c.typed);
      ASSERT_TRUE(netrova::test::Step(setIp));
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, c.status}));
      EXPECT_EQ(SendMessageA(GetDlgItem(setIp, 4016), PBM_GETPOS, 0, 0), 0);
    }
    Close(watch, setIp);
    Discover(watch, connection, 3);
    netrova::test::Click(connection, IDCANCEL);
  });
  for (const std::string& l : {logs.t1, logs.t2, logs.t3})
    EXPECT_EQ(CommandsHeard(l), std::vector<std::string>{}) << l;
}

// The longest of the dialog's texts, with 15-character addresses, fit in its
// status line (pictures set-ip-status-*.bmp in the test's working folder).
TEST(SetIpRefusals, TheLongestStatusTextsFitTheStatusLine) {
  const struct {
    const char* name;
    int id;
    const char* field;
    std::string status;
  } cases[] = {
      {"set-ip-status-gateway", 4015, "192.168.100.254", "GateWay 192.168.100.254 Is Not In The Subnet"},
      {"set-ip-status-mask", 4014, "255.255.254.255", "SubMask 255.255.254.255 Is Invalid"},
      {"set-ip-status-address", 4013, "192.168.100.255", InvalidText("192.168.100.255")},
  };
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    HWND setIp = OpenSetIp(watch, connection, RowText(70001, "192.168.0.168"));
    ASSERT_NE(setIp, nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      SetWindowTextA(GetDlgItem(setIp, 4013), "192.168.0.77");
      SetWindowTextA(GetDlgItem(setIp, 4014), "255.255.255.0");
      SetWindowTextA(GetDlgItem(setIp, 4015), "192.168.0.1");
      SetWindowTextA(GetDlgItem(setIp, c.id), c.field);
      log.Clear();
      Press(setIp, nullptr);
      ASSERT_TRUE(netrova::test::Step(setIp));
      ASSERT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, c.status}));
      netrova::test::ExpectStatusFits(setIp, 4019, c.name);
    }
    Close(watch, setIp);
    netrova::test::Click(connection, IDCANCEL);
  });
}

// .254 of a /24 and .0 inside a /16 are hosts: the first tick sends, with
// the serial number as edited (no tracker has 99, so none moves), to the old
// address only.
TEST(SetIpRefusals, DotZeroAndDot254AreSentWithTheEditedSerial) {
  Logs logs;
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    const struct {
      const char* typed;
      const char* mask;
    } cases[] = {{"192.168.0.254", "255.255.255.0"}, {"192.168.1.0", "255.255.0.0"}};
    for (const auto& c : cases) {
      const char* typed = c.typed;
      SCOPED_TRACE(typed);
      HWND setIp = OpenSetIp(watch, connection, RowText(70001, "192.168.0.168"));
      ASSERT_NE(setIp, nullptr);
      log.Clear();
      SetWindowTextA(GetDlgItem(setIp, 4014), c.mask);
      Press(setIp, typed, "99");
      ASSERT_TRUE(netrova::test::Step(setIp));
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting}));
      Close(watch, setIp);
      Discover(watch, connection, 3);
    }
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_EQ(CommandsHeard(logs.t1),
            (std::vector<std::string>{StaticCommandLine(99, "192.168.0.254", "255.255.255.0", "192.168.0.1"),
                                      StaticCommandLine(99, "192.168.1.0", "255.255.0.0", "192.168.0.1")}));
  EXPECT_EQ(CommandsHeard(logs.t2), std::vector<std::string>{}) << "unicast to the old address";
  EXPECT_TRUE(netrova::test::HasLine(logs.t1, "ignored command for serial 99"));
}

// The serial number as typed: a text that is no number is refused and
// nothing is sent (a run for serial 0 would end "done" with no tracker
// moved); the unsigned form of a serial of 2^31 or more is the tracker's
// number as much as the signed one the field shows (no tracker has
// 3000000000 here, so none moves).
TEST(SetIpRefusals, ASerialNumberThatIsNoNumberIsRefusedAndItsUnsignedFormIsTaken) {
  const struct {
    const char* serial;
    std::vector<std::string> statuses;
  } cases[] = {
      {"7000l", {kChecking, "Serial Num 7000l Is Invalid"}},
      {"", {kChecking, "Serial Num  Is Invalid"}},
      {"3000000000", {kChecking, kStarting}},
  };
  Logs logs;
  const size_t heardBefore = CommandsHeard(logs.t1).size(); // by the cases before in this LAN
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.serial);
      HWND setIp = OpenSetIp(watch, connection, RowText(70001, "192.168.0.168"));
      ASSERT_NE(setIp, nullptr);
      log.Clear();
      Press(setIp, "192.168.0.77", c.serial);
      ASSERT_TRUE(netrova::test::Step(setIp));
      EXPECT_EQ(log.Statuses(), c.statuses);
      Close(watch, setIp);
      Discover(watch, connection, 3);
    }
    netrova::test::Click(connection, IDCANCEL);
  });
  const std::vector<std::string> heard = CommandsHeard(logs.t1);
  EXPECT_EQ(std::vector<std::string>(heard.begin() + static_cast<std::ptrdiff_t>(heardBefore), heard.end()),
            (std::vector<std::string>{
                StaticCommandLine(3000000000u, "192.168.0.77", "255.255.255.0", "192.168.0.1")}));
  EXPECT_TRUE(netrova::test::HasLine(logs.t1, "ignored command for serial 3000000000"));
}

// ---- runs that complete -------------------------------------------------

// A free address: the command goes out on the first tick (unicast when the
// old address shares the host's network, else broadcast), the run is done on
// the 100th, the tracker moves, the list holds it alone under its new
// address, and a new discovery finds it there. The tracker outside the
// host's network is given no gateway (the LAN has none at 192.168.1.1, and
// its answers must still reach the host on the link).
TEST(SetIpRun, FreeAddressIsSentOnTheFirstTickAndDoneOnTheHundredth) {
  struct Case {
    int serial;
    const char* old;
    const char* typed;
    const char* gateway; // typed; null: the proposed one
    DWORD_PTR status;
  };
  const Case cases[] = {
      {70001, "192.168.0.168", "192.168.0.77", nullptr, 0x11},
      {15050, "192.168.1.50", "192.168.1.60", "0.0.0.0", 0x33},
  };
  Logs logs;
  DialogWatch watch;
  SetIpLog log;
  std::vector<std::string> afterClose, rediscovered;
  std::vector<DWORD_PTR> values;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      HWND setIp = OpenSetIp(watch, connection, RowText(c.serial, c.old));
      ASSERT_NE(setIp, nullptr);
      log.Clear();
      if (c.gateway != nullptr) SetWindowTextA(GetDlgItem(setIp, 4015), c.gateway);
      Press(setIp, c.typed);
      ASSERT_TRUE(netrova::test::Step(setIp));
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting}));
      EXPECT_EQ(netrova::test::StepUntilOutcome(log, setIp), 99u);
      EXPECT_EQ(log.Ticks(), 100u);
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
      EXPECT_EQ(SendMessageA(GetDlgItem(setIp, 4016), PBM_GETPOS, 0, 0), 0);
      Close(watch, setIp);
      const auto rows = netrova::test::ListRows(connection);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].text, RowText(c.serial, c.typed));
      EXPECT_EQ(rows[0].value, c.status) << "the row keeps the tracker's status word";
      EXPECT_EQ(netrova::test::ListSelection(connection), 0);
      const auto found = Discover(watch, connection, 3);
      const bool listed = std::any_of(found.begin(), found.end(),
                                      [&](const auto& r) { return r.text == RowText(c.serial, c.typed); });
      const bool stillOld = std::any_of(found.begin(), found.end(),
                                        [&](const auto& r) { return r.text == RowText(c.serial, c.old); });
      EXPECT_TRUE(listed) << "the tracker is not found at its new address";
      EXPECT_FALSE(stillOld);
    }
    netrova::test::Click(connection, IDCANCEL);
  });
  const std::string toT1 = StaticCommandLine(70001, "192.168.0.77", "255.255.255.0", "192.168.0.1");
  const std::string toT3 = StaticCommandLine(15050, "192.168.1.60", "255.255.255.0", "0.0.0.0");
  EXPECT_EQ(CommandsHeard(logs.t1), (std::vector<std::string>{toT1, toT3}));
  EXPECT_EQ(CommandsHeard(logs.t2), std::vector<std::string>{toT3})
      << "only the broadcast reaches a bystander";
  EXPECT_EQ(CommandsHeard(logs.t3), std::vector<std::string>{toT3});
  EXPECT_TRUE(netrova::test::HasLine(logs.t1, "static 192.168.0.77/24 gw 192.168.0.1"));
  EXPECT_TRUE(netrova::test::HasLine(logs.t3, "static 192.168.1.60/24 gw none"));
}

// "Set IP" pressed twice with the same setting (a double click, Enter
// twice), before the run's first tick or after its command went out: one
// run, one command, done on the 100th tick; the repeated press is no new
// setting whose address would be refused as its own.
TEST(SetIpRun, APressRepeatedDuringItsRunIsThatRun) {
  const struct {
    const char* what;
    const char* from;
    const char* typed;
    size_t ticksBeforeRepeat;
  } cases[] = {
      {"double click", "192.168.0.169", "192.168.0.90", 0},
      {"pressed again after the command went out", "192.168.0.90", "192.168.0.91", 1},
  };
  Logs logs;
  const size_t heardBefore = CommandsHeard(logs.t2).size(); // by the cases before in this LAN
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Discover(watch, connection, 3);
      HWND setIp = OpenSetIp(watch, connection, RowText(70002, c.from));
      ASSERT_NE(setIp, nullptr);
      log.Clear();
      Press(setIp, c.typed);
      size_t ticks = 0;
      for (; ticks < c.ticksBeforeRepeat; ++ticks) ASSERT_TRUE(netrova::test::Step(setIp));
      ASSERT_TRUE(netrova::test::Click(setIp, IDOK));
      ticks += netrova::test::StepUntilOutcome(log, setIp);
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
      EXPECT_EQ(ticks, 100u);
      Close(watch, setIp);
      ASSERT_EQ(netrova::test::ListRows(connection).size(), 1u);
      EXPECT_EQ(netrova::test::ListRows(connection)[0].text, RowText(70002, c.typed));
    }
    Discover(watch, connection, 3);
    netrova::test::Click(connection, IDCANCEL);
  });
  const std::vector<std::string> heard = CommandsHeard(logs.t2);
  EXPECT_EQ(
      std::vector<std::string>(heard.begin() + static_cast<std::ptrdiff_t>(heardBefore), heard.end()),
      (std::vector<std::string>{StaticCommandLine(70002, "192.168.0.90", "255.255.255.0", "192.168.0.1"),
                                StaticCommandLine(70002, "192.168.0.91", "255.255.255.0", "192.168.0.1")}));
}

// The tick counter belongs to the process: a run closed after 40 ticks
// leaves it there, and the next run, in a new dialog and started with the
// Enter key in the serial-number field, is done on its 60th tick.
TEST(SetIpCarry, ClosedAfter40TicksTheNextDialogIsDoneOnItsSixtieth) {
  Logs logs;
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 2);
    HWND first = OpenSetIp(watch, connection, RowText(70001, "192.168.0.168"));
    ASSERT_NE(first, nullptr);
    Press(first, "192.168.0.77");
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(netrova::test::Step(first));
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting}));
    const size_t resets = Resets(watch);
    Close(watch, first);
    // Not done, but the command went out: the list is discovered again and
    // shows the tracker where it answers now.
    ASSERT_TRUE(watch.WaitRows(resets + 1, 2));
    EXPECT_TRUE(Lists(netrova::test::ListRows(connection), RowText(70001, "192.168.0.77")));

    Discover(watch, connection, 2);
    HWND second = OpenSetIp(watch, connection, RowText(70002, "192.168.0.169"));
    ASSERT_NE(second, nullptr);
    log.Clear();
    SetWindowTextA(GetDlgItem(second, 4013), "192.168.0.79");
    netrova::test::PressKey(second, 4012, VK_RETURN);
    ASSERT_TRUE(log.WaitStatus([](const std::string& s) { return s == kChecking; }));
    EXPECT_TRUE(IsWindow(second)) << "Enter must not end the dialog";
    EXPECT_EQ(netrova::test::StepUntilOutcome(log, second), 60u);
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
    Close(watch, second);
    EXPECT_EQ(netrova::test::ListRows(connection)[0].text, RowText(70002, "192.168.0.79"));
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_TRUE(netrova::test::HasLine(logs.t2, "static 192.168.0.79/24 gw 192.168.0.1"));
}

// The two corners of a carried-over count. A run that starts at 99 sends on
// its first tick and is done on its second; a refusal on the tick that
// brings the count to 100 leaves a count past the end, and the next run is
// not stuck: it too sends first and is done on the tick after. "Done" is
// shown only after the run's command went out, and nothing follows it.
TEST(SetIpCorners, CarriedCountsAtTheEndCompleteAfterTheCommandIsSent) {
  Logs logs;
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 2);
    struct Round {
      std::string row;
      const char* typed;
      int refusals;
    };
    const Round rounds[] = {
        {RowText(70001, "192.168.0.168"), "192.168.0.80", 99}, // the count stands at 99
        {RowText(70001, "192.168.0.80"), "192.168.0.81", 100}, // the 100th refusal reaches 100
    };
    for (const Round& r : rounds) {
      SCOPED_TRACE(r.typed);
      HWND setIp = OpenSetIp(watch, connection, r.row);
      ASSERT_NE(setIp, nullptr);
      for (int i = 0; i < r.refusals; ++i) {
        log.Clear();
        Press(setIp, nullptr);
        ASSERT_TRUE(netrova::test::Step(setIp));
        ASSERT_EQ(log.Statuses().back(), UsedText(Field(setIp, 4013).c_str())) << i;
      }
      log.Clear();
      Press(setIp, r.typed);
      ASSERT_TRUE(netrova::test::Step(setIp));
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting}));
      ASSERT_TRUE(netrova::test::Step(setIp));
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
      Close(watch, setIp);
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}))
          << "nothing after Done";
      EXPECT_EQ(netrova::test::ListRows(connection)[0].text, RowText(70001, r.typed));
    }
    Discover(watch, connection, 2);
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_EQ(
      CommandsHeard(logs.t1),
      (std::vector<std::string>{StaticCommandLine(70001, "192.168.0.80", "255.255.255.0", "192.168.0.1"),
                                StaticCommandLine(70001, "192.168.0.81", "255.255.255.0", "192.168.0.1")}));
  EXPECT_TRUE(netrova::test::HasLine(logs.t1, "static 192.168.0.81/24 gw 192.168.0.1"));
}

// ---- where the command is aimed ------------------------------------------

// Presses refused before any command went out leave the tracker where the
// dialog was opened for it: the one command goes to 192.168.0.168 alone (the
// bystander hears nothing), the tracker moves to the address typed last, and
// the run reports that truly.
TEST(SetIpAim, RefusedPressesLeaveTheCommandAimedAtTheOpenedAddress) {
  const struct {
    const char* typed; // null: unchanged
    std::string status;
  } refused[] = {
      {nullptr, UsedText("192.168.0.168")},
      {"192.168.0.255", InvalidText("192.168.0.255")},
      {"192.168.0.1", InvalidText("192.168.0.1")},
  };
  const uint8_t command[] = {
      0x80, 0x80, 0x80, 0x80, // frame start
      0x9A, 0x00, 0x84, 0xFF, // command 0xFF84009A
      0x71, 0x11, 0x01, 0x00, // serial 70001
      0x4D, 0x00, 0xA8, 0xC0, // address 192.168.0.77
      0x00, 0xFF, 0xFF, 0xFF, // mask 255.255.255.0
      0x01, 0x00, 0xA8, 0xC0, // gateway 192.168.0.1
      0xBB, 0x08, 0x00, 0x00, // checksum 2235
      0x81, 0x81, 0x81, 0x81, // frame end
  };
  Logs logs;
  DialogWatch watch;
  SetIpLog log;
  std::vector<netrova::test::Row> found;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 2);
    HWND setIp = OpenSetIp(watch, connection, RowText(70001, "192.168.0.168"));
    ASSERT_NE(setIp, nullptr);
    for (const auto& r : refused) {
      log.Clear();
      Press(setIp, r.typed);
      ASSERT_TRUE(netrova::test::Step(setIp));
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, r.status}));
    }
    log.Clear();
    Press(setIp, "192.168.0.77");
    netrova::test::StepUntilOutcome(log, setIp);
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
    Close(watch, setIp);
    EXPECT_EQ(netrova::test::ListRows(connection)[0].text, RowText(70001, "192.168.0.77"));
    found = Discover(watch, connection, 2);
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_TRUE(Lists(found, RowText(70001, "192.168.0.77"))) << "the tracker does not answer at .77";
  EXPECT_FALSE(Lists(found, RowText(70001, "192.168.0.168")));
  EXPECT_EQ(CommandsHeard(logs.t1),
            std::vector<std::string>{"from 192.168.0.20:40975 len 32 hex " +
                                     netrova::test::HexText(command, sizeof command)});
  EXPECT_EQ(CommandsHeard(logs.t2), std::vector<std::string>{}) << "sent to 192.168.0.168 alone";
  EXPECT_TRUE(netrova::test::HasLine(logs.t1, "static 192.168.0.77/24 gw 192.168.0.1"));
}

// A run whose command went out but that did not complete leaves the tracker
// somewhere the dialog cannot know: the next command for it goes to everyone
// (the bystander hears it and ignores it), whether the run was closed (the
// list is then discovered again) and "Set IP" opened again, or a later press
// was refused. Each ends with the tracker at the
// address reported done; the command after a completed run is aimed there.
TEST(SetIpUnsettled, AfterARunLeftUnfinishedTheNextCommandGoesToEveryone) {
  enum class Left { Closed, Refused };
  struct Case {
    const char* name;
    const char* at; // where the tracker is listed and answers
    const char* first;
    Left left;
    const char* then;
  };
  const Case cases[] = {
      {"closed, then opened again", "192.168.0.168", "192.168.0.77", Left::Closed, "192.168.0.78"},
      {"refused on a later press", "192.168.0.78", "192.168.0.79", Left::Refused, "192.168.0.80"},
  };
  Logs logs;
  DialogWatch watch;
  SetIpLog log;
  std::vector<std::string> toT1, toT2;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 2);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      HWND setIp = OpenSetIp(watch, connection, RowText(70001, c.at));
      ASSERT_NE(setIp, nullptr);
      log.Clear();
      Press(setIp, c.first);
      for (int i = 0; i < 10; ++i) ASSERT_TRUE(netrova::test::Step(setIp));
      ASSERT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting}));
      toT1.push_back(StaticCommandLine(70001, c.first, "255.255.255.0", "192.168.0.1"));
      if (c.left == Left::Closed) {
        const size_t resets = Resets(watch);
        Close(watch, setIp);
        ASSERT_TRUE(watch.WaitRows(resets + 1, 2)) << "not discovered again";
        setIp = OpenSetIp(watch, connection, RowText(70001, c.first));
        ASSERT_NE(setIp, nullptr);
      } else {
        log.Clear();
        Press(setIp, "192.168.0.1");
        ASSERT_TRUE(netrova::test::Step(setIp));
        ASSERT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, InvalidText("192.168.0.1")}));
      }
      log.Clear();
      Press(setIp, c.then);
      netrova::test::StepUntilOutcome(log, setIp);
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
      Close(watch, setIp);
      toT1.push_back(StaticCommandLine(70001, c.then, "255.255.255.0", "192.168.0.1"));
      toT2.push_back(toT1.back());
      const auto found = Discover(watch, connection, 2);
      EXPECT_TRUE(Lists(found, RowText(70001, c.then))) << "the tracker is not where the run said";
    }
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_EQ(CommandsHeard(logs.t1), toT1);
  EXPECT_EQ(CommandsHeard(logs.t2), toT2) << "only the commands after an unfinished run go to everyone";
  EXPECT_TRUE(netrova::test::HasLine(logs.t2, "ignored command for serial 70001"));
}

// ---- no tracker listed -----------------------------------------------------

// "Set Static IP" with an empty list (the only tracker is silent) opens no
// "Set IP" for serial 0 and no address: as "Set DHCP" does, the status line
// asks for a tracker. "Connect Tracker" still asks for an address.
TEST(SetIpNoTracker, SetStaticIpAsksForATrackerAndOpensNothing) {
  DialogWatch watch;
  bool askedForAddress = false;
  std::string status;
  const netrova::test::OpenDlgOutcome o = netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 0);
    ASSERT_TRUE(netrova::test::Click(connection, 4006));
    status = netrova::test::WindowText(GetDlgItem(connection, 4019));
    netrova::test::ExpectStatusFits(connection, 4019, "tracker-connection-status-static");
    EXPECT_EQ(netrova::test::ListRows(connection).size(), 0u);
    netrova::test::PostClick(connection, 4004); // "Connect Tracker"
    HWND manual = watch.WaitShown(netrova::test::kEnterIpCaption);
    askedForAddress = manual != nullptr;
    if (manual != nullptr) {
      netrova::test::PressKey(manual, IDOK, VK_ESCAPE); // it has no "Close"
      EXPECT_TRUE(watch.WaitDestroyed(manual));
    }
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_EQ(status, "Choose a Tracker for Static IP");
  const std::vector<std::string> shown = watch.Shown();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string(kSetIpCaption)), 0) << "\"Set IP\" opened";
  EXPECT_TRUE(askedForAddress);
  EXPECT_FALSE(o.result);
}

// ---- presses mended, runs left early, probes cut short ---------------------

// A press refused by the dialog's own checks, then mended without touching
// the address: the address is compared with where the tracker is (the row
// it was opened from), not with the refused press, so the mended press
// probes, sends and completes. The tracker moves each time.
TEST(SetIpMended, ARefusedPressThatIsMendedSendsTheCommandAndCompletes) {
  const struct {
    const char* what;
    const char* from;
    const char* typed;
    const char* field; // what the first press has wrong, in control `id`
    int id;
    const char* mended;
    std::string refusal;
  } cases[] = {
      {"gateway", "192.168.0.168", "192.168.0.61", "192.168.100.1", 4015, "192.168.0.1",
       "GateWay 192.168.100.1 Is Not In The Subnet"},
      {"serial", "192.168.0.61", "192.168.0.62", "7OOO1", 4012, "70001", "Serial Num 7OOO1 Is Invalid"},
  };
  Logs logs;
  DialogWatch watch;
  SetIpLog log;
  std::vector<std::string> sent;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 2);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      HWND setIp = OpenSetIp(watch, connection, RowText(70001, c.from));
      ASSERT_NE(setIp, nullptr);
      log.Clear();
      SetWindowTextA(GetDlgItem(setIp, c.id), c.field);
      Press(setIp, c.typed);
      ASSERT_TRUE(netrova::test::Step(setIp));
      ASSERT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, c.refusal}));
      log.Clear();
      SetWindowTextA(GetDlgItem(setIp, c.id), c.mended);
      Press(setIp, nullptr);
      netrova::test::StepUntilOutcome(log, setIp);
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
      Close(watch, setIp);
      sent.push_back(StaticCommandLine(70001, c.typed, "255.255.255.0", "192.168.0.1"));
      EXPECT_TRUE(Lists(Discover(watch, connection, 2), RowText(70001, c.typed)));
    }
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_EQ(CommandsHeard(logs.t1), sent);
}

// "Set IP" closed after its command went out, before "IP Configuration  Is
// Done": the tracker has moved, so the list is not rebuilt under the address
// it left but discovered again, and "Connect Tracker" hands the host the
// address where the tracker answers.
TEST(SetIpMended, ClosedBeforeDoneConnectHandsOverWhereTheTrackerAnswers) {
  DialogWatch watch;
  SetIpLog log;
  const netrova::test::OpenDlgOutcome o = netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 2);
    HWND setIp = OpenSetIp(watch, connection, RowText(70002, "192.168.0.169"));
    ASSERT_NE(setIp, nullptr);
    Press(setIp, "192.168.0.63");
    ASSERT_TRUE(netrova::test::Step(setIp));
    ASSERT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting}));
    const size_t resets = Resets(watch);
    Close(watch, setIp);
    ASSERT_TRUE(watch.WaitRows(resets + 1, 2)) << "not discovered again";
    const auto rows = netrova::test::ListRows(connection);
    EXPECT_FALSE(Lists(rows, RowText(70002, "192.168.0.169")));
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [](const auto& r) { return r.text == RowText(70002, "192.168.0.63"); });
    ASSERT_NE(at, rows.end());
    netrova::test::SelectRow(connection, static_cast<int>(at - rows.begin()));
    netrova::test::PostClick(connection, 4004); // "Connect Tracker"
    EXPECT_TRUE(watch.WaitDestroyed(connection));
  });
  EXPECT_TRUE(o.result);
  EXPECT_EQ(o.serial, 70002u);
  EXPECT_STREQ(o.address, "192.168.0.63");
  EXPECT_EQ(o.status, 0x22u);
}

// The probe of a free address takes its full 5 seconds, off the dialog's
// thread: meanwhile the dialog answers at once, and "Close" ends it within
// 300 ms. The probe is cancelled and its thread joined (none is left once
// "Set IP" is gone), and its answer is dropped, so nothing is sent for that
// press: the next run sends its own command.
TEST(SetIpMended, CloseDuringTheProbeEndsTheDialogAtOnceAndSendsNothing) {
  Logs logs;
  const size_t heardBefore = CommandsHeard(logs.t1).size();
  DialogWatch watch;
  SetIpLog log;
  LONGLONG closedInMs = -1;
  bool answered = false;
  std::vector<unsigned long> probeThreads, leftRunning;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 2);
    HWND setIp = OpenSetIp(watch, connection, RowText(70001, "192.168.0.62"));
    ASSERT_NE(setIp, nullptr);
    Press(setIp, "192.168.0.88");
    const std::vector<unsigned long> before = netrova::test::ProcessThreadIds();
    ASSERT_TRUE(netrova::test::StepOnly(setIp)); // starts the probe
    probeThreads = netrova::test::ThreadsSince(before);
    ASSERT_EQ(log.Statuses(), std::vector<std::string>{kChecking});
    DWORD_PTR ignored = 0;
    answered = SendMessageTimeoutA(setIp, WM_NULL, 0, 0, SMTO_NORMAL, 200, &ignored) != 0;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    netrova::test::PostClick(setIp, IDCANCEL);
    EXPECT_TRUE(watch.WaitDestroyed(setIp));
    QueryPerformanceCounter(&end);
    closedInMs = (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart;
    leftRunning = netrova::test::StillRunning(probeThreads);
    EXPECT_EQ(log.Statuses(), std::vector<std::string>{kChecking}) << "the dropped probe said something";

    HWND again = OpenSetIp(watch, connection, RowText(70001, "192.168.0.62"));
    ASSERT_NE(again, nullptr);
    log.Clear();
    Press(again, "192.168.0.64");
    netrova::test::StepUntilOutcome(log, again);
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
    Close(watch, again);
    Discover(watch, connection, 2);
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_TRUE(answered) << "the dialog did not answer during the probe";
  EXPECT_GE(closedInMs, 0);
  EXPECT_LT(closedInMs, 300) << "\"Close\" waited for the probe";
  EXPECT_FALSE(probeThreads.empty()) << "the probe ran on no thread of its own";
  EXPECT_EQ(leftRunning, std::vector<unsigned long>{}) << "the probe's thread outlived \"Set IP\"";
  const std::vector<std::string> heard = CommandsHeard(logs.t1);
  EXPECT_EQ(
      std::vector<std::string>(heard.begin() + static_cast<std::ptrdiff_t>(heardBefore), heard.end()),
      (std::vector<std::string>{StaticCommandLine(70001, "192.168.0.64", "255.255.255.0", "192.168.0.1")}));
}

// ---- dialogs on two host threads -------------------------------------------

// The tick counter and sent flag of "Set IP" are one pair for the process: a
// run left after 40 ticks on this thread is carried to the next dialog, on
// another host thread, done on its 60th; the next run, back on this thread,
// starts from 0 and takes its hundred. Where a tracker may be is known to the
// whole process too: the other thread's command for the tracker left
// unfinished here goes to everyone.
TEST(SetIpThreads, OneRunStateAndOneKnowledgeOfWhatMayHaveMovedForEveryHostThread) {
  Logs logs;
  // One dialog on a host thread: from the row `row`, `typed` pressed, then
  // `ticks` ticks (0: until the outcome). The ticks the run took.
  auto runOn = [&](const std::string& row, const char* typed, size_t ticks,
                   std::vector<std::string>* statuses) {
    DialogWatch watch;
    SetIpLog log;
    size_t taken = 0;
    netrova::test::RunOpenDlg(watch, [&](HWND connection) {
      Discover(watch, connection, 2);
      HWND setIp = OpenSetIp(watch, connection, row);
      ASSERT_NE(setIp, nullptr);
      Press(setIp, typed);
      if (ticks == 0) {
        taken = netrova::test::StepUntilOutcome(log, setIp);
      } else {
        while (taken < ticks && netrova::test::Step(setIp)) ++taken;
      }
      *statuses = log.Statuses();
      Close(watch, setIp);
      netrova::test::Click(connection, IDCANCEL);
    });
    return taken;
  };
  std::vector<std::string> here, there, hereAgain;
  EXPECT_EQ(runOn(RowText(70001, "192.168.0.168"), "192.168.0.77", 40, &here), 40u);
  EXPECT_EQ(here, (std::vector<std::string>{kChecking, kStarting}));
  size_t otherTicks = 0;
  std::thread other([&] { otherTicks = runOn(RowText(70001, "192.168.0.77"), "192.168.0.78", 0, &there); });
  other.join();
  EXPECT_EQ(otherTicks, 60u) << "the other thread's run did not carry on this thread's count";
  EXPECT_EQ(there, (std::vector<std::string>{kChecking, kStarting, kDone}));
  EXPECT_EQ(runOn(RowText(70002, "192.168.0.169"), "192.168.0.79", 0, &hereAgain), 100u);
  EXPECT_EQ(hereAgain, (std::vector<std::string>{kChecking, kStarting, kDone}));

  const std::string toMove = StaticCommandLine(70001, "192.168.0.78", "255.255.255.0", "192.168.0.1");
  EXPECT_EQ(CommandsHeard(logs.t1),
            (std::vector<std::string>{
                StaticCommandLine(70001, "192.168.0.77", "255.255.255.0", "192.168.0.1"), toMove}));
  EXPECT_EQ(CommandsHeard(logs.t2),
            (std::vector<std::string>{
                toMove, StaticCommandLine(70002, "192.168.0.79", "255.255.255.0", "192.168.0.1")}));
  EXPECT_TRUE(netrova::test::HasLine(logs.t1, "static 192.168.0.78/24 gw 192.168.0.1"));
  EXPECT_TRUE(netrova::test::HasLine(logs.t2, "static 192.168.0.79/24 gw 192.168.0.1"));
}

} // namespace

// ---- what the run shows is what was seen -----------------------------------
// The LAN (address_dialogs.cmake) holds 192.168.0.168 (serial 70001),
// 192.168.0.101 (serial 70003, which hears its commands and obeys none),
// 192.168.0.102 (serial 70004, which obeys from its second command on),
// 192.168.0.103 (serial 70005, silent: as if gone) and, at 192.168.0.7, a
// host that drops echo requests and answers ARP.

struct TruthLogs {
  std::string t1 = netrova::test::TrackerLogFor("192.168.0.168");
  std::string deaf = netrova::test::TrackerLogFor("192.168.0.101");
};

// Octets are read as decimal, as typed: a leading zero is no octal. The
// address is checked, sent, shown and handed back in its plain form.
TEST(SetIpTruth, OctetsWithLeadingZerosAreDecimal) {
  const struct {
    const char* from;
    const char* typed;
    const char* plain;
  } cases[] = {
      {"192.168.0.168", "192.168.0.070", "192.168.0.70"},
      {"192.168.0.70", "192.168.0.011", "192.168.0.11"},
  };
  TruthLogs logs;
  DialogWatch watch;
  SetIpLog log;
  std::vector<std::string> sent;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.typed);
      HWND setIp = OpenSetIp(watch, connection, RowText(70001, c.from));
      ASSERT_NE(setIp, nullptr);
      log.Clear();
      Press(setIp, c.typed);
      netrova::test::StepUntilOutcome(log, setIp);
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
      Close(watch, setIp);
      const auto rows = netrova::test::ListRows(connection);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].text, RowText(70001, c.plain));
      sent.push_back(StaticCommandLine(70001, c.plain, "255.255.255.0", "192.168.0.1"));
      EXPECT_TRUE(Lists(Discover(watch, connection, 3), RowText(70001, c.plain)));
    }
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_EQ(CommandsHeard(logs.t1), sent);
}

// A host that drops echo requests but answers ARP holds its address: "Used",
// and no tracker hears a command.
TEST(SetIpTruth, AnAddressThatOnlyArpFindsIsUsed) {
  TruthLogs logs;
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    HWND setIp = OpenSetIp(watch, connection, RowText(70003, "192.168.0.101"));
    ASSERT_NE(setIp, nullptr);
    log.Clear();
    Press(setIp, "192.168.0.7");
    ASSERT_TRUE(netrova::test::Step(setIp));
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, UsedText("192.168.0.7")}));
    Close(watch, setIp);
    Discover(watch, connection, 3);
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_EQ(CommandsHeard(logs.deaf), std::vector<std::string>{});
}

// A tracker that ignores its command is not "Done": the run ends not
// confirmed, the list keeps the address where it answers, and "Connect
// Tracker" hands the host that address.
TEST(SetIpTruth, ATrackerThatIgnoresItsCommandIsNotDone) {
  TruthLogs logs;
  DialogWatch watch;
  SetIpLog log;
  const netrova::test::OpenDlgOutcome o = netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    HWND setIp = OpenSetIp(watch, connection, RowText(70003, "192.168.0.101"));
    ASSERT_NE(setIp, nullptr);
    log.Clear();
    Press(setIp, "192.168.0.62");
    netrova::test::StepUntilOutcome(log, setIp);
    EXPECT_EQ(log.Statuses(),
              (std::vector<std::string>{kChecking, kStarting, "IP Configuration Not Confirmed"}));
    Close(watch, setIp);
    const auto rows = netrova::test::ListRows(connection);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, RowText(70003, "192.168.0.101"));
    netrova::test::PostClick(connection, 4004); // "Connect Tracker"
    EXPECT_TRUE(watch.WaitDestroyed(connection));
  });
  EXPECT_TRUE(o.result);
  EXPECT_EQ(o.serial, 70003u);
  EXPECT_STREQ(o.address, "192.168.0.101");
  EXPECT_GE(CommandsHeard(logs.deaf).size(), 1u) << "the command went out";
}

// A tracker that is gone when its command goes out (its row is all that is
// left of it) is seen nowhere after it: not "Done", and since it may be
// anywhere, "Tracker Connection" discovers again instead of listing it.
TEST(SetIpTruth, ATrackerSeenNowhereAfterItsCommandIsNotDone) {
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    netrova::test::AddRow(connection, RowText(70005, "192.168.0.103"), 0x66);
    HWND setIp = OpenSetIp(watch, connection, RowText(70005, "192.168.0.103"));
    ASSERT_NE(setIp, nullptr);
    log.Clear();
    Press(setIp, "192.168.0.67");
    netrova::test::StepUntilOutcome(log, setIp);
    EXPECT_EQ(log.Statuses(),
              (std::vector<std::string>{kChecking, kStarting, "IP Configuration Not Confirmed"}));
    const size_t resets = Resets(watch);
    Close(watch, setIp);
    ASSERT_TRUE(watch.WaitRows(resets + 1, 3)) << "not discovered again";
    const auto rows = netrova::test::ListRows(connection);
    EXPECT_FALSE(Lists(rows, RowText(70005, "192.168.0.103")));
    EXPECT_FALSE(Lists(rows, RowText(70005, "192.168.0.67")));
    netrova::test::Click(connection, IDCANCEL);
  });
}

// A command the tracker leaves unheeded (it hears the first and obeys the
// next) goes out again once the rounds show it still at its old address: the
// run is done, and the list holds the tracker at its new address. The
// resend goes where the first went, to the picked tracker alone, though
// discovery requests to everyone came between them: no other tracker hears
// a command.
TEST(SetIpTruth, ACommandLeftUnheededGoesOutAgain) {
  TruthLogs logs;
  const size_t othersHeard[] = {CommandsHeard(logs.t1).size(), CommandsHeard(logs.deaf).size()};
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    HWND setIp = OpenSetIp(watch, connection, RowText(70004, "192.168.0.102"));
    ASSERT_NE(setIp, nullptr);
    log.Clear();
    Press(setIp, "192.168.0.66");
    ASSERT_TRUE(netrova::test::Step(setIp));
    ASSERT_TRUE(netrova::test::AwaitTrackerLines("192.168.0.102", "from 192.168.0.20:40975 len 32 ", 2))
        << "the command did not go out again";
    netrova::test::StepUntilOutcome(log, setIp);
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
    Close(watch, setIp);
    const auto rows = netrova::test::ListRows(connection);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, RowText(70004, "192.168.0.66"));
    Discover(watch, connection, 3); // the others have logged what they heard
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_EQ(CommandsHeard(logs.t1).size(), othersHeard[0]) << "192.168.0.168 heard a command";
  EXPECT_EQ(CommandsHeard(logs.deaf).size(), othersHeard[1]) << "192.168.0.101 heard a command";
}

// "Set IP" opens with the focus in the address field, the first one the user
// edits: what is typed at once goes there, not to the "Set IP" button.
TEST(SetIpTruth, OpensWithTheFocusInTheAddressField) {
  DialogWatch watch;
  HWND focus = nullptr;
  bool inField = false;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    HWND setIp = OpenSetIp(watch, connection, RowText(70003, "192.168.0.101"));
    ASSERT_NE(setIp, nullptr);
    HWND field = GetDlgItem(setIp, 4013);
    focus = netrova::test::FocusOf(setIp);
    inField = focus == field || IsChild(field, focus);
    Close(watch, setIp);
    netrova::test::Click(connection, IDCANCEL);
  });
  EXPECT_TRUE(inField) << "the focus is on " << netrova::test::ClassName(focus) << " "
                       << netrova::test::WindowText(focus);
}
