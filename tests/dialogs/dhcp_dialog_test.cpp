// "Set DHCP" of "Tracker Connection" in sandbox LANs with simulated trackers.
// The test owns the ticks: DhcpLog drops those of the dialog's timer 1 and
// Step sends them one by one. Each group runs in a LAN of its own, and so in
// a process with its own counter (dhcp_flow.cmake):
//   DhcpNoTracker   192.168.0.168 serial 70001, silent; no gateway
//   DhcpWire        192.168.0.168 serial 70001 (DHCP fallback 192.168.0.250),
//                   192.168.0.169 serial 70002, 192.168.1.50 serial 15050
//                   (outside the host's /24); no gateway
//   DhcpLease       192.168.0.168 serial 70001 (fallback 192.168.0.250),
//                   192.168.0.169 serial 70002; dnsmasq at 192.168.0.1
//   DhcpTwoNetworks the host also at 10.1.0.20/24; 192.168.0.168 serial 1001,
//                   10.1.0.168 serial 2001, 10.1.0.169 serial 2002; a gateway
//                   at 10.1.0.1 only
//   DhcpFaults      192.168.0.168 serial 70001; no gateway
//   DhcpThreads     192.168.0.169 serial 70002; no gateway
//   DhcpVanished    192.168.0.168 serial 70001, 192.168.0.169 serial 70002
//                   (its simulator is stopped by the test); dnsmasq at
//                   192.168.0.1
// What a tracker heard is read from its simulator's log after a discovery
// that the same tracker answered: it logs what it hears in order.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs windows.h first
#include <commctrl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/open_dlg.h"
#include "link/datagram.h"
#include "tests/dialogs/address_dialog_support.h"
#include "tests/dialogs/dialog_driver.h"
#include "tests/support/sandbox.h"

namespace {

using netrova::test::DialogWatch;

constexpr char kCaption[] = "Tracker Connection";
constexpr char kChoose[] = "Choose a Tracker for DHCP Configuration";
constexpr char kChecking[] = "Check DHCP Availability";
constexpr char kStarting[] = "Start DHCP Configuration";
constexpr char kNoDhcp[] = "NO DHCP. Setting Default IP";
constexpr char kDone[] = "DHCP Configuration Is Done";
constexpr char kApplied[] = "Default IP Address is Applied";
constexpr char kNotConfirmed[] = "DHCP Configuration Not Confirmed";
// A tracker that keeps its address is sent the command this often in all.
constexpr int kMostCommands = 3;

constexpr int kDhcpButton = 4005;
constexpr int kProgress = 4017;
constexpr int kStatus = 4019;

bool IsConnection(HWND window) {
  return window != nullptr && netrova::test::ClassName(window) == "#32770" &&
         netrova::test::WindowText(window) == kCaption;
}

// Status texts of "Tracker Connection", in the order its thread shows them,
// and the ticks of its timer 1, dropped from the queue so that only the
// ticks a test sends reach the dialog. Made on the thread that runs the
// dialogs; one log at a time.
class DhcpLog {
 public:
  DhcpLog() {
    current_ = this;
    get_ = SetWindowsHookExA(WH_GETMESSAGE, &DhcpLog::GetHook, nullptr, GetCurrentThreadId());
    call_ = SetWindowsHookExA(WH_CALLWNDPROC, &DhcpLog::CallHook, nullptr, GetCurrentThreadId());
  }
  ~DhcpLog() {
    UnhookWindowsHookEx(call_);
    UnhookWindowsHookEx(get_);
    current_ = nullptr;
  }
  DhcpLog(const DhcpLog&) = delete;
  DhcpLog& operator=(const DhcpLog&) = delete;

  std::vector<std::string> Statuses() {
    std::lock_guard<std::mutex> hold(lock_);
    return statuses_;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    statuses_.clear();
  }
  // Waits until the status line no longer says "Check DHCP Availability"
  // (the gateway's probe has answered or timed out); false after the bound.
  bool WaitProbed(DWORD timeoutMs = netrova::test::kDialogWaitMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return !statuses_.empty() && statuses_.back() != kChecking; });
  }
  // Waits until the status line shows a closing text: the watch of the
  // command has its verdict once the run has completed; false after the bound.
  bool WaitClosing(DWORD timeoutMs = 40000);
  static DhcpLog* Current() { return current_; }
  // Whether timer 1 of `dialog` runs, asked on the dialog's thread; a
  // running timer is started again at once, so the question changes nothing
  // the test can see (its ticks are dropped anyway).
  static bool TimerRunning(HWND dialog) {
    return SendMessageA(dialog, ProbeMessage(), 0, 0) == 0 && current_->timerRunning_;
  }

 private:
  static UINT ProbeMessage() {
    static const UINT message = RegisterWindowMessageA("netrova-test-dhcp-timer-probe");
    return message;
  }

  static LRESULT CALLBACK GetHook(int code, WPARAM wParam, LPARAM lParam) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    // Timer 1 only: the dialog's other timers (the rounds of its surveys,
    // the next rows) run as they would.
    if (current_ != nullptr && code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_TIMER &&
        msg->wParam == 1 && IsConnection(msg->hwnd))
      msg->message = WM_NULL;
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static LRESULT CALLBACK CallHook(int code, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (current_ != nullptr && code == HC_ACTION) {
      if (call->message == ProbeMessage()) {
        current_->timerRunning_ = KillTimer(call->hwnd, 1) != FALSE;
        if (current_->timerRunning_) SetTimer(call->hwnd, 1, 140, nullptr);
      } else if (call->message == WM_SETTEXT && GetDlgCtrlID(call->hwnd) == kStatus &&
                 IsConnection(GetParent(call->hwnd))) {
        std::lock_guard<std::mutex> hold(current_->lock_);
        current_->statuses_.push_back(reinterpret_cast<const char*>(call->lParam));
        current_->changed_.notify_all();
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static DhcpLog* current_;
  HHOOK get_ = nullptr;
  HHOOK call_ = nullptr;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> statuses_;
  bool timerRunning_ = false; // written and read on the dialog's thread's behalf, under SendMessage
};
DhcpLog* DhcpLog::current_ = nullptr;

int BarPosition(HWND dialog) {
  return static_cast<int>(SendMessageA(GetDlgItem(dialog, kProgress), PBM_GETPOS, 0, 0));
}

// One tick, handled before this returns.
bool Step(HWND dialog) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(dialog, WM_TIMER, 1, 0, SMTO_NORMAL, netrova::test::kDialogWaitMs, &answer) != 0;
}

bool IsClosing(const std::string& status) {
  return status == kDone || status == kApplied || status == kNotConfirmed;
}

bool DhcpLog::WaitClosing(DWORD timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                           [&] { return !statuses_.empty() && IsClosing(statuses_.back()); });
}

// Ticks sent until the run completed (the bar back at 0), at most `bound`,
// and the bar's position after each tick before the last; then the closing
// text is waited for, which comes once the tracker was seen.
struct RunTicks {
  int ticks = 0;
  std::vector<int> positions;
  bool closed = false; // a closing text was shown
};

RunTicks StepToCompletion(DhcpLog& log, HWND dialog, int bound = 700) {
  RunTicks run;
  while (run.ticks < bound && Step(dialog)) {
    ++run.ticks;
    const int position = BarPosition(dialog);
    if (position == 0) break;
    run.positions.push_back(position);
  }
  run.closed = log.WaitClosing();
  return run;
}

// The positions a run passes through: from `first` by `step`, `count` of them.
std::vector<int> Positions(int first, int step, int count) {
  std::vector<int> p;
  for (int i = 0; i < count; ++i) p.push_back(first + i * step);
  return p;
}

std::string RowText(uint32_t serial, const char* address) {
  char row[64];
  std::snprintf(row, sizeof row, "%-12u%-20s", static_cast<unsigned>(serial), address);
  return row;
}

size_t Resets(DialogWatch& watch) {
  const auto log = watch.ListLog();
  return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const netrova::test::ListEvent& e) {
    return e.kind == netrova::test::ListEvent::Reset;
  }));
}

std::set<std::string> RowSet(HWND dialog) {
  std::set<std::string> rows;
  for (const auto& r : netrova::test::ListRows(dialog)) rows.insert(r.text);
  return rows;
}

// "IP Discovery", until `rows` rows are listed.
void Discover(DialogWatch& watch, HWND dialog, size_t rows) {
  const size_t resets = Resets(watch);
  ASSERT_TRUE(netrova::test::Click(dialog, 4001));
  ASSERT_TRUE(watch.WaitRows(resets + 1, rows)) << "the discovery was not listed";
}

// Selects the row of `serial` and presses "Set DHCP": the handler returns
// at once, the gateway's probe runs on; it has been answered or has timed out
// when this returns.
void PressFor(HWND dialog, int serial) {
  const auto rows = netrova::test::ListRows(dialog);
  const std::string prefix = RowText(serial, "").substr(0, 12);
  const auto it =
      std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.text.rfind(prefix, 0) == 0; });
  ASSERT_NE(it, rows.end()) << "no row for " << serial;
  netrova::test::SelectRow(dialog, static_cast<int>(it - rows.begin()));
  ASSERT_TRUE(netrova::test::Click(dialog, kDhcpButton));
  if (DhcpLog::Current() != nullptr) {
    ASSERT_TRUE(DhcpLog::Current()->WaitProbed()) << "the probe never answered";
  }
}

// The line a simulator logs for the DHCP command from `host`.
std::string DhcpCommandLine(uint32_t serial, const char* host) {
  uint8_t command[netrova::kCommandSize];
  netrova::BuildDhcpCommand(command, sizeof command, serial);
  return std::string("from ") + host + ":40975 len 32 hex " + netrova::test::HexText(command, sizeof command);
}

// Network-setting commands a simulator heard.
std::vector<std::string> CommandsHeard(const std::string& trackerAddress) {
  std::vector<std::string> heard;
  for (const std::string& line : netrova::test::ReadLines(netrova::test::TrackerLogFor(trackerAddress)))
    if (line.find(" len 32 hex ") != std::string::npos) heard.push_back(line);
  return heard;
}

int DialogResultOf(DialogWatch& watch, const std::function<void(HWND)>& script) {
  return netrova::test::RunWithDriver<int>(watch, kCaption, script, [] {
    unsigned long serial = 0, status = 0;
    char address[52] = {};
    return OpenDlg(&serial, address, &status) ? 1 : 0;
  });
}

// ---- no tracker taken --------------------------------------------------------

// The only tracker is silent: the list stays empty after the discovery, and
// "Set DHCP" has no row to read. A second discovery, once the tracker has
// logged it, shows that nothing went out in between.
TEST(DhcpNoTracker, NoRowReadOnlyAsksForATracker) {
  DialogWatch watch;
  DhcpLog log;
  const std::string trackerLog = netrova::test::TrackerLogFor("192.168.0.168");
  ASSERT_FALSE(trackerLog.empty());
  auto requestsHeard = [&] {
    const auto lines = netrova::test::ReadLines(trackerLog);
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find(" len 16 hex ") != std::string::npos; });
  };
  DialogResultOf(watch, [&](HWND dialog) {
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    ASSERT_TRUE(netrova::test::Click(dialog, kDhcpButton));
    EXPECT_EQ(log.Statuses(), std::vector<std::string>{kChoose});
    // The longest text of the line (it shows no address): a picture, and the check.
    netrova::test::ExpectStatusFits(dialog, kStatus, "tracker-connection-status-dhcp");
    EXPECT_FALSE(DhcpLog::TimerRunning(dialog));
    EXPECT_EQ(BarPosition(dialog), 0);
    EXPECT_TRUE(netrova::test::ListRows(dialog).empty());
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    // Bounded wait for the simulator to log the second request.
    for (int i = 0; i < 200 && requestsHeard() < 2; ++i) Sleep(50);
    ASSERT_EQ(requestsHeard(), 2);
    EXPECT_EQ(CommandsHeard("192.168.0.168"), std::vector<std::string>{}) << "nothing was sent";
    netrova::test::Click(dialog, IDCANCEL);
  });
}

// ---- the wire, and the silent gateway -----------------------------------------

struct WireCase {
  int serial;
  const char* address;
  std::vector<const char*> hearers; // trackers whose logs hold the command
  int commands;                     // how often each of them heard it
  std::vector<std::string> rowsAfter;
};

// No gateway: each run says "NO DHCP" and completes on the 594th tick. The
// command goes to the tracker alone inside the host's /24, to everyone
// outside it; 70001 falls back to its default address, which the closing
// discovery shows. 15050 has no fallback and keeps its address: the rounds
// after the command see it there, so it goes out again, as often as the
// resend rule allows, before the address counts as kept.
TEST(DhcpWire, CommandIsUnicastInsideTheNetworkAndBroadcastOutsideAndTheSilentRunEndsOnTick594) {
  const std::vector<WireCase> cases = {
      {70001,
       "192.168.0.168",
       {"192.168.0.168"},
       1,
       {RowText(70001, "192.168.0.250"), RowText(70002, "192.168.0.169"), RowText(15050, "192.168.1.50")}},
      {15050,
       "192.168.1.50",
       {"192.168.0.168", "192.168.0.169", "192.168.1.50"},
       kMostCommands,
       {RowText(70001, "192.168.0.250"), RowText(70002, "192.168.0.169"), RowText(15050, "192.168.1.50")}},
  };
  DialogWatch watch;
  DhcpLog log;
  DialogResultOf(watch, [&](HWND dialog) {
    Discover(watch, dialog, 3);
    for (const WireCase& c : cases) {
      SCOPED_TRACE(c.address);
      log.Clear();
      const size_t resets = Resets(watch);
      PressFor(dialog, c.serial);
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kNoDhcp}));
      EXPECT_EQ(BarPosition(dialog), 6);
      EXPECT_TRUE(DhcpLog::TimerRunning(dialog));
      const RunTicks run = StepToCompletion(log, dialog);
      EXPECT_EQ(run.ticks, 594);
      EXPECT_EQ(run.positions, Positions(7, 1, 593));
      EXPECT_TRUE(run.closed);
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kNoDhcp, kApplied}));
      EXPECT_EQ(BarPosition(dialog), 0);
      EXPECT_FALSE(DhcpLog::TimerRunning(dialog));
      ASSERT_EQ(Resets(watch), resets + 1) << "the closing discovery empties the list";
      ASSERT_TRUE(watch.WaitRows(resets + 1, 3)) << "the closing discovery was not answered";
      EXPECT_EQ(RowSet(dialog), std::set<std::string>(c.rowsAfter.begin(), c.rowsAfter.end()));
      // Every tracker answered the closing discovery, so its log is complete.
      const std::string command = DhcpCommandLine(c.serial, "192.168.0.20");
      for (const char* tracker : {"192.168.0.168", "192.168.0.169", "192.168.1.50"}) {
        const bool hears = std::find_if(c.hearers.begin(), c.hearers.end(), [&](const char* h) {
                             return std::string(h) == tracker;
                           }) != c.hearers.end();
        const std::vector<std::string> heard = CommandsHeard(tracker);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), command), hears ? c.commands : 0) << tracker;
      }
    }
    netrova::test::Click(dialog, IDCANCEL);
  });
}

// With no gateway the probe takes its full 5 seconds, off the dialog's
// thread: meanwhile the dialog answers at once, and "Close" ends it (and
// OpenDlg) within 300 ms; the probe is cancelled and its thread joined, so
// no thread of the dialog outlives it, and its answer is dropped.
TEST(DhcpWire, CloseDuringTheGatewaysProbeEndsTheDialogAtOnce) {
  DialogWatch watch;
  DhcpLog log;
  std::vector<unsigned long> probeThreads;
  bool answered = false;
  LONGLONG closedInMs = -1;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  const int result = DialogResultOf(watch, [&](HWND dialog) {
    Discover(watch, dialog, 3);
    const auto rows = netrova::test::ListRows(dialog);
    const auto it =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.text.rfind("70002", 0) == 0; });
    ASSERT_NE(it, rows.end());
    netrova::test::SelectRow(dialog, static_cast<int>(it - rows.begin()));
    log.Clear();
    const std::vector<unsigned long> before = netrova::test::ProcessThreadIds();
    ASSERT_TRUE(netrova::test::Click(dialog, kDhcpButton));
    probeThreads = netrova::test::ThreadsSince(before);
    EXPECT_EQ(log.Statuses(), std::vector<std::string>{kChecking});
    DWORD_PTR ignored = 0;
    answered = SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 200, &ignored) != 0;
    QueryPerformanceCounter(&start);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(watch.WaitDestroyed(dialog));
  });
  QueryPerformanceCounter(&end);
  closedInMs = (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart;
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(answered) << "the dialog did not answer during the probe";
  EXPECT_LT(closedInMs, 300) << "\"Close\" waited for the probe";
  EXPECT_EQ(log.Statuses(), std::vector<std::string>{kChecking}) << "the dropped probe said something";
  EXPECT_FALSE(probeThreads.empty()) << "the probe ran on no thread of its own";
  EXPECT_EQ(netrova::test::StillRunning(probeThreads), std::vector<unsigned long>{})
      << "the probe's thread outlived the dialog";
}

// ---- the answering gateway, with the LAN's DHCP server ---------------------------

// dnsmasq at 192.168.0.1 answers the probe and leases 70001 an address; the
// run completes on the 99th tick and its closing discovery lists the tracker
// there.
TEST(DhcpLease, AnsweredRunEndsOnTick99AndListsTheTrackerAtItsLease) {
  DialogWatch watch;
  DhcpLog log;
  DialogResultOf(watch, [&](HWND dialog) {
    Discover(watch, dialog, 2);
    PressFor(dialog, 70001);
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting}));
    EXPECT_EQ(BarPosition(dialog), 6);
    EXPECT_TRUE(DhcpLog::TimerRunning(dialog));
    const size_t resets = Resets(watch);
    // The closing discovery must find the tracker where its lease put it: the
    // ticks here come at once, not 140 ms apart, so the lease is waited for.
    ASSERT_TRUE(netrova::test::AwaitTrackerLines("192.168.0.168", "dhcp lease "))
        << "the tracker got no lease";
    const RunTicks run = StepToCompletion(log, dialog);
    EXPECT_EQ(run.ticks, 99);
    EXPECT_EQ(run.positions, Positions(12, 6, 98));
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
    EXPECT_EQ(BarPosition(dialog), 0);
    EXPECT_FALSE(DhcpLog::TimerRunning(dialog));
    ASSERT_EQ(Resets(watch), resets + 1);
    ASSERT_TRUE(watch.WaitRows(resets + 1, 2));
    std::string leased;
    for (const auto& r : netrova::test::ListRows(dialog))
      if (r.text.rfind(RowText(70001, "").substr(0, 12), 0) == 0) leased = r.text.substr(12);
    leased.erase(leased.find_last_not_of(' ') + 1);
    const uint32_t number = netrova::AddressNumberFromText(leased.c_str());
    EXPECT_TRUE(number >= netrova::AddressNumberFromText("192.168.0.100") &&
                number <= netrova::AddressNumberFromText("192.168.0.199") && leased != "192.168.0.168")
        << "70001 listed at " << leased;
    EXPECT_TRUE(netrova::test::HasLine(netrova::test::TrackerLogFor("192.168.0.168"),
                                       "dhcp lease " + leased + "/24 gw 192.168.0.1"));
    EXPECT_EQ(CommandsHeard("192.168.0.168"),
              std::vector<std::string>{DhcpCommandLine(70001, "192.168.0.20")});
    EXPECT_EQ(CommandsHeard("192.168.0.169"), std::vector<std::string>{}) << "unicast to 70001";
    netrova::test::Click(dialog, IDCANCEL);
  });
}

// ---- a host on two networks, and the counter carried over -----------------------

// Rows of the discovery on both networks.
const std::set<std::string> kBothNetworks = {RowText(1001, "192.168.0.168"), RowText(2001, "10.1.0.168"),
                                             RowText(2002, "10.1.0.169")};

// The command to 2001 leaves through the second network to it alone, and the
// probe asks 10.1.0.1 (the only gateway of the LAN).
TEST(DhcpTwoNetworks, SecondNetworkTrackerGetsUnicastThereAndItsGatewayIsProbed) {
  DialogWatch watch;
  DhcpLog log;
  DialogResultOf(watch, [&](HWND dialog) {
    Discover(watch, dialog, 3);
    EXPECT_EQ(RowSet(dialog), kBothNetworks);
    PressFor(dialog, 2001);
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting}));
    const size_t resets = Resets(watch);
    const RunTicks run = StepToCompletion(log, dialog);
    EXPECT_EQ(run.ticks, 99);
    EXPECT_EQ(log.Statuses().back(), kDone);
    ASSERT_TRUE(watch.WaitRows(resets + 1, 3));
    EXPECT_EQ(RowSet(dialog), kBothNetworks);
    // No DHCP server there and no fallback: it keeps its address, and is
    // sent the command again, to it alone, until that counts as kept.
    EXPECT_EQ(CommandsHeard("10.1.0.168"),
              std::vector<std::string>(kMostCommands, DhcpCommandLine(2001, "10.1.0.20")));
    EXPECT_EQ(CommandsHeard("10.1.0.169"), std::vector<std::string>{});
    EXPECT_EQ(CommandsHeard("192.168.0.168"), std::vector<std::string>{});
    netrova::test::Click(dialog, IDCANCEL);
  });
}

// 1001's network has no gateway, 2001's has: three silent ticks (counter 9),
// then the answered press: 15, growing by 6, complete on the 98th tick at 603.
TEST(DhcpTwoNetworks, ThreeSilentTicksThenAnAnsweredPressCompleteAt603) {
  DialogWatch watch;
  DhcpLog log;
  DialogResultOf(watch, [&](HWND dialog) {
    Discover(watch, dialog, 3);
    PressFor(dialog, 1001);
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kNoDhcp}));
    EXPECT_EQ(BarPosition(dialog), 6) << "each group starts from 0";
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Step(dialog));
    EXPECT_EQ(BarPosition(dialog), 9);
    PressFor(dialog, 2001);
    EXPECT_EQ(BarPosition(dialog), 15);
    const RunTicks run = StepToCompletion(log, dialog);
    EXPECT_EQ(run.ticks, 98);
    EXPECT_EQ(run.positions, Positions(21, 6, 97)); // ..., 597, then 603
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kNoDhcp, kChecking, kStarting, kDone}));
    EXPECT_EQ(BarPosition(dialog), 0);
    netrova::test::Click(dialog, IDCANCEL);
  });
}

// A dialog closed at 100 with the gateway flag clear; the next dialog's bar
// shows 0 until its press brings the counter to 106, and the answered run
// completes on its 83rd tick, at 604.
TEST(DhcpTwoNetworks, ClosedAt100TheNextDialogsAnsweredRunCompletesAt604) {
  DhcpLog log;
  {
    DialogWatch first;
    DialogResultOf(first, [&](HWND dialog) {
      Discover(first, dialog, 3);
      PressFor(dialog, 1001);
      EXPECT_EQ(BarPosition(dialog), 6);
      for (int i = 0; i < 94; ++i) ASSERT_TRUE(Step(dialog));
      EXPECT_EQ(BarPosition(dialog), 100);
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kNoDhcp}));
      netrova::test::Click(dialog, IDCANCEL);
    });
  }
  log.Clear();
  DialogWatch second;
  DialogResultOf(second, [&](HWND dialog) {
    EXPECT_EQ(BarPosition(dialog), 0);
    EXPECT_FALSE(DhcpLog::TimerRunning(dialog));
    Discover(second, dialog, 3);
    PressFor(dialog, 2001);
    EXPECT_EQ(BarPosition(dialog), 106);
    const RunTicks run = StepToCompletion(log, dialog);
    EXPECT_EQ(run.ticks, 83);
    EXPECT_EQ(run.positions, Positions(112, 6, 82)); // ..., 598, then 604
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
    EXPECT_EQ(BarPosition(dialog), 0);
    netrova::test::Click(dialog, IDCANCEL);
  });
}

// ---- a message box inside a tick ----------------------------------------------

// Runs `command` with the system shell in the LAN's host namespace (Wine
// starts Unix programs) and waits, at most 20 s, for it to have run.
bool RunInHost(const std::string& command) {
  const std::string done = netrova::test::Env("NETROVA_LAN_DIR") + "/shell-done";
  std::string line = "/bin/sh -c \"" + command + " && touch " + done + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Wine does not follow a Unix child through its handle: poll for its mark.
  const std::string mark = netrova::test::LanFile("shell-done");
  for (int i = 0; i < 400; ++i) {
    if (GetFileAttributesA(mark.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

// The closing discovery fails (the host's interface is down) and the engine's
// message box runs its loop inside the completing tick. The ticks and the
// press that arrive meanwhile are dropped: no second discovery, no second
// box, no command; once the box is dismissed the run completes as usual,
// and with the interface down nothing shows the tracker anywhere: not
// confirmed.
TEST(DhcpFaults, TicksAndPressesWhileTheClosingDiscoverysMessageBoxIsOpenAreDropped) {
  DialogWatch watch;
  DhcpLog log;
  DialogResultOf(watch, [&](HWND dialog) {
    Discover(watch, dialog, 1);
    PressFor(dialog, 70001);
    for (int i = 0; i < 593; ++i) ASSERT_TRUE(Step(dialog));
    EXPECT_EQ(BarPosition(dialog), 599);
    ASSERT_TRUE(RunInHost("ip link set eth0 down"));
    const size_t resets = Resets(watch);
    bool completed = false;
    std::thread last([&] { completed = Step(dialog); });
    HWND box = watch.WaitShown("Qev");
    EXPECT_NE(box, nullptr) << "the failed discovery showed no message box";
    if (box != nullptr) {
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(Step(dialog)) << "a tick nested in the box did not return";
      EXPECT_TRUE(netrova::test::Click(dialog, kDhcpButton));
      const std::vector<std::string> shown = watch.Shown();
      EXPECT_EQ(std::count(shown.begin(), shown.end(), "Qev"), 1);
      EXPECT_EQ(Resets(watch), resets + 1) << "one closing discovery";
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kNoDhcp}));
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      EXPECT_TRUE(watch.WaitDestroyed(box));
    }
    last.join();
    EXPECT_TRUE(completed);
    EXPECT_EQ(BarPosition(dialog), 0);
    EXPECT_FALSE(DhcpLog::TimerRunning(dialog));
    EXPECT_TRUE(log.WaitClosing());
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kNoDhcp, kNotConfirmed}));
    netrova::test::Click(dialog, IDCANCEL);
  });
}

// ---- evidence before the closing text --------------------------------------------

// Stops the simulator of the `n`th tracker of this LAN (its namespace holds
// nothing else) and takes its link down, so that from here on nothing of it
// is on the LAN.
bool StopTracker(int n) {
  const std::string ns = netrova::test::Env("NETROVA_LAN") + "-t" + std::to_string(n);
  return RunInHost("kill $(ip netns pids " + ns + "); ip -n " + ns + " link set eth0 down");
}

// 70002 is selected, then its simulator stops: its command reaches nobody,
// and no round after it shows the tracker anywhere, so the run, answered by
// the gateway, does not end in "Done", and the closing discovery lists it
// nowhere. 70001 then takes its lease while the ticks come at once: the run
// says "Done" only once it was seen there, listed at its lease.
TEST(DhcpVanished, ATrackerSeenNowhereAfterItsCommandIsNotDoneOneSeenAtItsLeaseIs) {
  DialogWatch watch;
  DhcpLog log;
  DialogResultOf(watch, [&](HWND dialog) {
    Discover(watch, dialog, 2);
    const auto rows = netrova::test::ListRows(dialog);
    const auto it =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.text.rfind("70002", 0) == 0; });
    ASSERT_NE(it, rows.end());
    netrova::test::SelectRow(dialog, static_cast<int>(it - rows.begin()));
    ASSERT_TRUE(StopTracker(2)) << "the simulator of 70002 did not stop";
    log.Clear();
    ASSERT_TRUE(netrova::test::Click(dialog, kDhcpButton));
    ASSERT_TRUE(log.WaitProbed());
    RunTicks run = StepToCompletion(log, dialog);
    EXPECT_EQ(run.ticks, 99);
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kNotConfirmed}));
    EXPECT_EQ(RowSet(dialog), std::set<std::string>{RowText(70001, "192.168.0.168")});

    log.Clear();
    PressFor(dialog, 70001);
    run = StepToCompletion(log, dialog);
    EXPECT_EQ(run.ticks, 99);
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kStarting, kDone}));
    std::string leased;
    for (const std::string& line : netrova::test::ReadLines(netrova::test::TrackerLogFor("192.168.0.168")))
      if (line.rfind("dhcp lease ", 0) == 0) leased = line.substr(11, line.find('/') - 11);
    ASSERT_FALSE(leased.empty()) << "70001 got no lease";
    EXPECT_EQ(RowSet(dialog), std::set<std::string>{RowText(70001, leased.c_str())});
    netrova::test::Click(dialog, IDCANCEL);
  });
}

// ---- dialogs on two host threads ----------------------------------------------

// The progress counter and gateway flag are one pair for the process: a
// dialog closed at 100 on this thread leaves it to the next dialog, on
// another host thread, whose press brings it to 106, and that one's 94 ticks
// back on this thread's next dialog, whose press brings it to 206.
TEST(DhcpThreads, TheCounterIsCarriedFromOneHostThreadToAnother) {
  // One dialog on the calling thread: a press for 70002, then `ticks` ticks;
  // the bar after the press, and after the ticks.
  auto runOn = [](int ticks, int* afterPress, int* afterTicks) {
    DialogWatch watch;
    DhcpLog log;
    DialogResultOf(watch, [&](HWND dialog) {
      Discover(watch, dialog, 1);
      PressFor(dialog, 70002);
      *afterPress = BarPosition(dialog);
      for (int i = 0; i < ticks; ++i) ASSERT_TRUE(Step(dialog));
      *afterTicks = BarPosition(dialog);
      EXPECT_EQ(log.Statuses(), (std::vector<std::string>{kChecking, kNoDhcp}));
      netrova::test::Click(dialog, IDCANCEL);
    });
  };
  int press = -1, ticked = -1;
  runOn(94, &press, &ticked);
  EXPECT_EQ(press, 6);
  EXPECT_EQ(ticked, 100);
  std::thread other([&] { runOn(94, &press, &ticked); });
  other.join();
  EXPECT_EQ(press, 106) << "the other thread's run did not carry on this thread's counter";
  EXPECT_EQ(ticked, 200);
  runOn(0, &press, &ticked);
  EXPECT_EQ(press, 206);
}

} // namespace
