// "Set IP", opened by "Set Static IP" of "Tracker Connection", in sandbox
// LANs with simulated trackers. The test owns the ticks (SetIpLog drops
// those of the dialog's timer and Step sends them one by one). The LANs
// (address_dialogs.cmake) hold
//   192.168.0.168  serial 70001, status 0x11
//   192.168.0.169  serial 70002, status 0x22 (answers echo requests; hears broadcasts)
//   192.168.1.50   serial 15050, status 0x33 (outside the host's /24; only where
//                  SetIpRefusals and SetIpRun run)
// What a tracker heard is read from its simulator's log, after a discovery
// that the same tracker answered: it logs what it hears in order.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs windows.h first
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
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
        {4019, "Edit", "", WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_CENTER | ES_AUTOHSCROLL, 41, 109, 146,
         14},
    },
};

std::string RowText(int serial, const char* address) {
  char row[64];
  std::snprintf(row, sizeof row, "%-12d%-20s", serial, address);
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
  };
  const Case cases[] = {
      {"192.168.0.255", InvalidText("192.168.0.255")},
      {"192.168.0.1", InvalidText("192.168.0.1")},
      {"0.0.0.0", InvalidText("0.0.0.0")}, // an empty field
      {"127.0.0.5", InvalidText("127.0.0.5")},
      {"224.0.0.5", InvalidText("224.0.0.5")},
      {"192.168.0.169", UsedText("192.168.0.169")}, // answers the probe
  };
  Logs logs;
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    HWND setIp = OpenSetIp(watch, connection, RowText(70001, "192.168.0.168"));
    ASSERT_NE(setIp, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      log.Clear();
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

// .0 and .254 pass the rules: the first tick sends, with the serial number
// as edited (no tracker has 99, so none moves), to the old address only.
TEST(SetIpRefusals, DotZeroAndDot254AreSentWithTheEditedSerial) {
  Logs logs;
  DialogWatch watch;
  SetIpLog log;
  netrova::test::RunOpenDlg(watch, [&](HWND connection) {
    Discover(watch, connection, 3);
    for (const char* typed : {"192.168.0.254", "192.168.0.0"}) {
      SCOPED_TRACE(typed);
      HWND setIp = OpenSetIp(watch, connection, RowText(70001, "192.168.0.168"));
      ASSERT_NE(setIp, nullptr);
      log.Clear();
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
                                      StaticCommandLine(99, "192.168.0.0", "255.255.255.0", "192.168.0.1")}));
  EXPECT_EQ(CommandsHeard(logs.t2), std::vector<std::string>{}) << "unicast to the old address";
  EXPECT_TRUE(netrova::test::HasLine(logs.t1, "ignored command for serial 99"));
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
    Close(watch, first);
    // Not done: the list shows the tracker under its old address.
    ASSERT_EQ(netrova::test::ListRows(connection).size(), 1u);
    EXPECT_EQ(netrova::test::ListRows(connection)[0].text, RowText(70001, "192.168.0.168"));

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

} // namespace
