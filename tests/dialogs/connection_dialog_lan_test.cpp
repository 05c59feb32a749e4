// "Tracker Connection" discovering simulated trackers in a sandbox LAN. The
// trackers of each LAN are set up where the cases are registered
// (CMakeLists.txt); the main LAN holds
//   192.168.0.100-102  serials 9, 10, 11 (one simulator, answering in that order), status 0x2A
//   192.168.0.168      serial 3000000000, status 7
//   192.168.0.170      serial 70001, status 5, answering every request twice
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/connection_dialog.h"
#include "dialogs/open_dlg.h"
#include "netrova.h"
#include "tests/dialogs/dialog_driver.h"
#include "tests/support/faulty_engine_io.h"

namespace {

using netrova::test::DialogWatch;
using netrova::test::FaultyEngineIo;

// The engines the dialogs make run on this, with no fault until a case asks.
FaultyEngineIo& Faults() {
  static FaultyEngineIo* const faults = [] {
    auto* made = new FaultyEngineIo; // never destroyed: a receive thread may run on at exit
    netrova::ChooseEngineIo(made);
    return made;
  }();
  return *faults;
}
using netrova::test::ListEvent;

constexpr char kCaption[] = "Tracker Connection";

std::string RowText(uint32_t serial, const char* address) {
  char row[64];
  std::snprintf(row, sizeof row, "%-12u%-20s", static_cast<unsigned>(serial), address);
  return row;
}

struct Listed {
  std::string row;
  DWORD_PTR status;
};

// The replies of one discovery in the main LAN.
const std::vector<Listed> kMainLan = {
    {RowText(9, "192.168.0.100"), 0x2A},  {RowText(10, "192.168.0.101"), 0x2A},
    {RowText(11, "192.168.0.102"), 0x2A}, {RowText(3000000000u, "192.168.0.168"), 7},
    {RowText(70001, "192.168.0.170"), 5}, {RowText(70001, "192.168.0.170"), 5},
};

struct Outcome {
  bool result = false;
  unsigned long serial = 0xDEADBEEF;
  char address[52] = "untouched";
  unsigned long status = 0xDEADBEEF;
};

Outcome RunOpenDlg(DialogWatch& watch, const std::function<void(HWND)>& script) {
  return netrova::test::RunWithDriver<Outcome>(watch, kCaption, script, [] {
    Outcome o;
    o.result = OpenDlg(&o.serial, o.address, &o.status);
    return o;
  });
}

// Rows added after the last reset.
std::vector<std::string> AddedSinceLastReset(const std::vector<ListEvent>& log) {
  std::vector<std::string> rows;
  for (const ListEvent& e : log) {
    if (e.kind == ListEvent::Reset)
      rows.clear();
    else
      rows.push_back(e.text);
  }
  return rows;
}

int Resets(const std::vector<ListEvent>& log) {
  return static_cast<int>(
      std::count_if(log.begin(), log.end(), [](const ListEvent& e) { return e.kind == ListEvent::Reset; }));
}

void ExpectMainLanRows(HWND dialog) {
  const std::vector<netrova::test::Row> rows = netrova::test::ListRows(dialog);
  ASSERT_EQ(rows.size(), kMainLan.size());
  std::vector<std::string> got, want;
  for (const auto& r : rows) got.push_back(r.text);
  for (const auto& l : kMainLan) want.push_back(l.row);
  std::vector<std::string> sortedGot = got, sortedWant = want;
  std::sort(sortedGot.begin(), sortedGot.end());
  std::sort(sortedWant.begin(), sortedWant.end());
  EXPECT_EQ(sortedGot, sortedWant);
  // Arrival order: the one simulator answers from .100, .101, .102 in turn.
  auto at = [&](const std::string& row) { return std::find(got.begin(), got.end(), row) - got.begin(); };
  EXPECT_LT(at(kMainLan[0].row), at(kMainLan[1].row));
  EXPECT_LT(at(kMainLan[1].row), at(kMainLan[2].row));
  for (const auto& r : rows) {
    const auto match =
        std::find_if(kMainLan.begin(), kMainLan.end(), [&](const Listed& l) { return l.row == r.text; });
    if (match != kMainLan.end()) {
      EXPECT_EQ(r.value, match->status) << r.text;
    }
  }
  EXPECT_EQ(netrova::test::ListSelection(dialog), static_cast<int>(rows.size()) - 1)
      << "the newest row is selected";
}

TEST(ConnectionLan, DiscoveryListsEveryReplyWithTheNewestSelected) {
  DialogWatch watch;
  const Outcome o = RunOpenDlg(watch, [&](HWND dialog) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 4005)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 4006)));
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 4005)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 4006)));
    ASSERT_TRUE(watch.WaitRows(1, kMainLan.size())) << "replies did not arrive";
    ExpectMainLanRows(dialog);
    netrova::test::Click(dialog, IDCANCEL);
  });
  EXPECT_FALSE(o.result);
  EXPECT_STREQ(o.address, "untouched");
  const std::vector<ListEvent> log = watch.ListLog();
  EXPECT_EQ(Resets(log), 1);
  EXPECT_EQ(AddedSinceLastReset(log).size(), kMainLan.size());
  EXPECT_EQ(watch.Shown(), std::vector<std::string>{kCaption}) << "no message box";
}

// The second press empties the list and broadcasts again; the engine and the
// list thread of the first press serve it (a second engine would fail to bind
// the tracker port and show a message box; a second list thread would show in
// the thread count).
TEST(ConnectionLan, SecondDiscoveryEmptiesAndRefillsTheList) {
  DialogWatch watch;
  int threadsAfterFirst = 0, threadsAfterSecond = 0;
  RunOpenDlg(watch, [&](HWND dialog) {
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    ASSERT_TRUE(watch.WaitRows(1, kMainLan.size()));
    threadsAfterFirst = netrova::test::ProcessThreadCount();
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    ASSERT_TRUE(watch.WaitRows(2, kMainLan.size())) << "the second discovery was not listed";
    threadsAfterSecond = netrova::test::ProcessThreadCount();
    ExpectMainLanRows(dialog);
    netrova::test::Click(dialog, IDCANCEL);
  });
  const std::vector<ListEvent> log = watch.ListLog();
  EXPECT_EQ(Resets(log), 2);
  EXPECT_EQ(AddedSinceLastReset(log).size(), kMainLan.size());
  EXPECT_GT(threadsAfterFirst, 0);
  EXPECT_EQ(threadsAfterSecond, threadsAfterFirst);
  EXPECT_EQ(watch.Shown(), std::vector<std::string>{kCaption}) << "no message box";
}

// A host may show one dialog object again: the second showing discovers
// as the first did.
TEST(ConnectionLan, ADialogShownAgainDiscoversAgain) {
  CDlgNetrova dialog;
  for (int showing = 0; showing < 2; ++showing) {
    SCOPED_TRACE(showing);
    DialogWatch watch;
    netrova::test::RunWithDriver<INT_PTR>(
        watch, kCaption,
        [&](HWND window) {
          ASSERT_TRUE(netrova::test::Click(window, 4001));
          EXPECT_TRUE(watch.WaitRows(1, kMainLan.size())) << "nothing listed";
          ExpectMainLanRows(window);
          netrova::test::Click(window, IDCANCEL);
        },
        [&] { return dialog.DoModal(); });
    EXPECT_EQ(watch.Shown(), std::vector<std::string>{kCaption}) << "no message box";
  }
}

struct Choice {
  std::string row; // the row the user selects; empty: the newest row as listed
  unsigned long serial;
  const char* address;
  unsigned long status;
};

TEST(ConnectionLan, ConnectHandsTheSelectedTrackerToOpenDlg) {
  const Choice kChoices[] = {
      {RowText(3000000000u, "192.168.0.168"), 3000000000ul, "192.168.0.168", 7},
      {RowText(10, "192.168.0.101"), 10, "192.168.0.101", 0x2A},
  };
  for (const Choice& choice : kChoices) {
    SCOPED_TRACE(choice.row);
    DialogWatch watch;
    const Outcome o = RunOpenDlg(watch, [&](HWND dialog) {
      ASSERT_TRUE(netrova::test::Click(dialog, 4001));
      ASSERT_TRUE(watch.WaitRows(1, kMainLan.size()));
      const auto rows = netrova::test::ListRows(dialog);
      const auto it =
          std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.text == choice.row; });
      ASSERT_NE(it, rows.end());
      netrova::test::SelectRow(dialog, static_cast<int>(it - rows.begin()));
      ASSERT_TRUE(netrova::test::Click(dialog, 4004));
    });
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.serial, choice.serial);
    EXPECT_STREQ(o.address, choice.address);
    EXPECT_EQ(o.status, choice.status);
  }
}

// A double click on a row connects to that tracker, as "Connect Tracker" does.
TEST(ConnectionLan, ADoubleClickOnARowConnectsToIt) {
  const Choice choice = {RowText(10, "192.168.0.101"), 10, "192.168.0.101", 0x2A};
  DialogWatch watch;
  const Outcome o = RunOpenDlg(watch, [&](HWND dialog) {
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    ASSERT_TRUE(watch.WaitRows(1, kMainLan.size()));
    const auto rows = netrova::test::ListRows(dialog);
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.text == choice.row; });
    ASSERT_NE(it, rows.end());
    HWND list = GetDlgItem(dialog, 4000);
    RECT row{};
    ASSERT_NE(SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(it - rows.begin()),
                           reinterpret_cast<LPARAM>(&row)),
              LB_ERR);
    const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    // The mouse as it gives a double click: down, up, the second down, up.
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
      PostMessageA(list, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
    EXPECT_TRUE(watch.WaitDestroyed(dialog)) << "the double click did not connect";
  });
  EXPECT_TRUE(o.result);
  EXPECT_EQ(o.serial, choice.serial);
  EXPECT_STREQ(o.address, choice.address);
  EXPECT_EQ(o.status, choice.status);
}

// A serial number of 2^31 or more is the unsigned number it is on the wire,
// in its row and in the serial field of "Set IP", as `netrova discover` and
// the device's label give it: 3000000000, never -1294967296.
TEST(ConnectionLan, ASerialOf3000000000ReadsSoInItsRowAndInSetIp) {
  DialogWatch watch;
  std::string field;
  RunOpenDlg(watch, [&](HWND dialog) {
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    ASSERT_TRUE(watch.WaitRows(1, kMainLan.size()));
    const auto rows = netrova::test::ListRows(dialog);
    const auto it = std::find_if(rows.begin(), rows.end(), [](const auto& r) {
      return r.text.rfind("3000000000  192.168.0.168", 0) == 0;
    });
    ASSERT_NE(it, rows.end()) << "no row reads 3000000000";
    netrova::test::SelectRow(dialog, static_cast<int>(it - rows.begin()));
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(4006, BN_CLICKED), 0); // "Set Static IP"
    HWND setIp = watch.WaitShown("Set IP");
    ASSERT_NE(setIp, nullptr);
    field = netrova::test::WindowText(GetDlgItem(setIp, 4012));
    ASSERT_TRUE(netrova::test::Click(setIp, IDCANCEL));
    EXPECT_TRUE(watch.WaitDestroyed(setIp));
    netrova::test::Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(field, "3000000000");
}

// Without touching the list, "Connect Tracker" takes the newest row, which
// the list thread selected.
TEST(ConnectionLan, ConnectWithoutSelectingTakesTheNewestRow) {
  DialogWatch watch;
  std::string newest;
  DWORD_PTR newestStatus = 0;
  const Outcome o = RunOpenDlg(watch, [&](HWND dialog) {
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    ASSERT_TRUE(watch.WaitRows(1, kMainLan.size()));
    const auto rows = netrova::test::ListRows(dialog);
    newest = rows.back().text;
    newestStatus = rows.back().value;
    ASSERT_TRUE(netrova::test::Click(dialog, 4004));
  });
  ASSERT_TRUE(o.result);
  unsigned serial = 0;
  char address[32] = {};
  ASSERT_EQ(std::sscanf(newest.c_str(), "%u%31s", &serial, address), 2);
  EXPECT_EQ(o.serial, static_cast<unsigned long>(serial));
  EXPECT_STREQ(o.address, address);
  EXPECT_EQ(o.status, static_cast<unsigned long>(newestStatus));
}

// Closing while a burst of replies is being listed ends the dialog at once;
// the list thread is never stuck on the dialog's thread. (LAN: one simulator
// answering from many addresses.)
TEST(ConnectionLanBurst, CloseWhileRepliesArriveEndsTheDialog) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    DialogWatch watch;
    const Outcome o = RunOpenDlg(watch, [&](HWND dialog) {
      ASSERT_TRUE(netrova::test::Click(dialog, 4001));
      ASSERT_TRUE(watch.WaitRows(1, 1 + round * 20));
      ASSERT_TRUE(netrova::test::Click(dialog, IDCANCEL));
    });
    EXPECT_FALSE(o.result);
    EXPECT_STREQ(o.address, "untouched");
  }
}

// Holds the dialog's thread at a message of the test's own until released,
// as a host busy elsewhere would: replies are taken meanwhile, but not listed.
constexpr UINT kHoldDialog = WM_APP + 100;
HANDLE gReleaseDialog = nullptr;
LRESULT CALLBACK HoldAtMessage(int code, WPARAM remove, LPARAM message) {
  const MSG* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && remove == PM_REMOVE && msg->message == kHoldDialog)
    WaitForSingleObject(gReleaseDialog, netrova::test::kDialogWaitMs);
  return CallNextHookEx(nullptr, code, remove, message);
}

// "IP Discovery" pressed again while the replies of the first are waiting to
// be listed: the list is emptied, and it then holds the trackers as they
// answer the new request, in their order, none of them listed from the first
// answer. (LAN: one simulator answering from .100 upward, serial 1000 upward.)
TEST(ConnectionLanBurst, ASecondDiscoveryListsNoReplyOfTheFirst) {
  std::vector<std::string> inOrder;
  for (int i = 0; i < 150; ++i)
    inOrder.push_back(RowText(1000 + i, ("192.168.0." + std::to_string(100 + i)).c_str()));
  gReleaseDialog = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DialogWatch watch;
  CDlgNetrova dialog;
  netrova::test::RunWithDriver<INT_PTR>(
      watch, kCaption,
      [&](HWND window) {
        HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, HoldAtMessage, nullptr,
                                       GetWindowThreadProcessId(window, nullptr));
        ASSERT_NE(hook, nullptr);
        ASSERT_TRUE(netrova::test::Click(window, 4001));
        ASSERT_TRUE(watch.WaitRows(1, 1));
        PostMessageA(window, kHoldDialog, 0, 0);
        // The engine has taken the whole first answer: its last record is
        // the last tracker's.
        char last[52] = {};
        for (int i = 0; i < 1000 && std::strcmp(last, "192.168.0.249") != 0; ++i) {
          unsigned long serial = 0, status = 0;
          if (!dialog.DlgGetIPInfo(&serial, last, &status)) last[0] = '\0';
          if (std::strcmp(last, "192.168.0.249") != 0) Sleep(10);
        }
        EXPECT_STREQ(last, "192.168.0.249") << "the first answer did not come in";
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(4001, BN_CLICKED), 0);
        SetEvent(gReleaseDialog);
        EXPECT_TRUE(watch.WaitRows(2, inOrder.size())) << "the second discovery was not listed";
        UnhookWindowsHookEx(hook);
        const std::vector<std::string> listed = AddedSinceLastReset(watch.ListLog());
        ASSERT_GE(listed.size(), inOrder.size());
        EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + inOrder.size()), inOrder);
      },
      [&] { return dialog.DoModal(); });
  CloseHandle(gReleaseDialog);
}

// ---- failures shown in boxes owned by the dialog that caused them ---------

// Holds the tracker port for its life, as another program would.
class PortHolder {
 public:
  PortHolder() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(40975);
    held_ = bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  }
  ~PortHolder() {
    closesocket(socket_);
    WSACleanup();
  }
  bool Held() const { return held_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  bool held_ = false;
};

// The engine's sends of one kind fail with Winsock code `code` while it lives.
enum class FailedSend { None, Discovery, Commands };
class SendFailure {
 public:
  SendFailure(FailedSend kind, int code) : kind_(kind) { Apply(code); }
  ~SendFailure() { Apply(0); }

 private:
  void Apply(int code) {
    if (kind_ == FailedSend::Discovery) Faults().FailDiscovery(code);
    if (kind_ == FailedSend::Commands) Faults().FailCommands(code);
  }
  FailedSend kind_;
};

// Another program holds the port: the first "IP Discovery" shows the
// message; once the port is free, the next one starts afresh and lists the
// trackers, with no message more.
TEST(ConnectionLan, AFailedStartIsRetriedAtTheNextDiscovery) {
  auto port = std::make_unique<PortHolder>();
  ASSERT_TRUE(port->Held());
  DialogWatch watch;
  RunOpenDlg(watch, [&](HWND dialog) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(4001, BN_CLICKED), 0);
    int boxes = 0;
    for (HWND box; (box = watch.WaitShown("Qev", boxes == 0 ? 10000 : 2000)) != nullptr; ++boxes) {
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      EXPECT_TRUE(watch.WaitDestroyed(box));
    }
    EXPECT_GE(boxes, 1) << "the taken port showed no message";
    port.reset();
    const size_t shown = watch.Shown().size();
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    EXPECT_TRUE(watch.WaitRows(2, kMainLan.size())) << "the retried start lists nothing";
    EXPECT_EQ(watch.Shown().size(), shown) << "another message came";
    netrova::test::Click(dialog, IDCANCEL);
  });
}

// What a timed discovery of this process hands its callback.
struct Detected {
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::string> rows;
  ~Detected() { CloseHandle(done); }
  static void Take(const NetrovaDetectResult* result, void* user) {
    auto* self = static_cast<Detected*>(user);
    for (int i = 0; i < result->count; ++i)
      self->rows.push_back(RowText(result->serials[i], result->addresses[i]));
    SetEvent(self->done);
  }
};

// Calls the function on a thread of its own; the message boxes of this
// process that it brings up meanwhile are dismissed and counted.
int BoxesDuring(const std::function<void()>& call) {
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    call();
    returned = true;
  });
  int boxes = 0;
  while (!returned) {
    if (HWND box = FindWindowA(nullptr, "Qev")) {
      ++boxes;
      PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    Sleep(20);
  }
  caller.join();
  return boxes;
}

// The dialog and every other call of this process share the tracker port: a
// timed discovery started while the dialog holds it, and a second dialog of
// another host thread, get no "port taken" from their own process, and all
// of them hear every tracker.
TEST(ConnectionLan, TheDialogSharesThePortWithTheProcessesOtherCalls) {
  std::vector<std::string> distinct;
  for (const Listed& l : kMainLan)
    if (std::find(distinct.begin(), distinct.end(), l.row) == distinct.end()) distinct.push_back(l.row);
  std::sort(distinct.begin(), distinct.end());
  Detected detected;
  DialogWatch watch;
  RunOpenDlg(watch, [&](HWND dialog) {
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    ASSERT_TRUE(watch.WaitRows(1, kMainLan.size()));
    EXPECT_EQ(BoxesDuring([&] { autoDetectConnect(2.0, &Detected::Take, &detected, false); }), 0)
        << "the timed discovery found the port taken";
    // The dialog discovers again while the timed one collects.
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    EXPECT_TRUE(watch.WaitRows(2, kMainLan.size())) << "the dialog lists nothing beside the timed discovery";
    ASSERT_EQ(WaitForSingleObject(detected.done, 10000), WAIT_OBJECT_0) << "no callback";
    std::sort(detected.rows.begin(), detected.rows.end());
    EXPECT_EQ(detected.rows, distinct);

    // A second dialog, on another host thread, discovers beside the first.
    Outcome second;
    std::vector<netrova::test::Row> secondRows;
    std::thread other([&] {
      DialogWatch otherWatch;
      second = RunOpenDlg(otherWatch, [&](HWND window) {
        EXPECT_EQ(BoxesDuring([&] { netrova::test::Click(window, 4001); }), 0) << "the port was taken";
        EXPECT_TRUE(otherWatch.WaitRows(1, kMainLan.size()));
        secondRows = netrova::test::ListRows(window);
        netrova::test::Click(window, IDCANCEL);
      });
    });
    other.join();
    EXPECT_EQ(secondRows.size(), kMainLan.size());
    netrova::test::Click(dialog, IDCANCEL);
  });
}

// Discovers, selects the first row and clicks `button` without waiting for
// its handler, which a box will hold. The connection dialog owns the box.
HWND DiscoverAndPress(DialogWatch& watch, HWND dialog, int button) {
  EXPECT_TRUE(netrova::test::Click(dialog, 4001));
  EXPECT_TRUE(watch.WaitRows(1, kMainLan.size()));
  netrova::test::SelectRow(dialog, 0);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  return dialog;
}

// Every handler whose engine call can fail shows the engine's message in a
// box owned by the dialog that caused it: that dialog is disabled while the
// box is open and "Close" does nothing; once the box is dismissed the
// dialogs close cleanly and OpenDlg returns false.
TEST(ConnectionLan, EveryFailureIsABoxOwnedByTheDialogThatCausedIt) {
  constexpr char kNoBuffers[] = "No buffer space is available. The socket cannot be created.";
  struct Case {
    const char* what;
    bool holdPort;
    FailedSend failed; // the engine's sends that fail in the case
    const char* text;  // of the first box
    // Brings the box about; the dialog that must own it.
    std::function<HWND(DialogWatch&, HWND)> raise;
  };
  const Case cases[] = {
      {"the port is taken", true, FailedSend::None, "Unknown error.",
       [](DialogWatch&, HWND dialog) {
         PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(4001, BN_CLICKED), 0);
         return dialog;
       }},
      {"the discovery request fails", false, FailedSend::Discovery, kNoBuffers,
       [](DialogWatch&, HWND dialog) {
         PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(4001, BN_CLICKED), 0);
         return dialog;
       }},
      {"the DHCP command fails", false, FailedSend::Commands, kNoBuffers,
       [](DialogWatch& watch, HWND dialog) { return DiscoverAndPress(watch, dialog, 4005); }},
      {"the static command fails", false, FailedSend::Commands, kNoBuffers,
       [](DialogWatch& watch, HWND dialog) {
         DiscoverAndPress(watch, dialog, 4006);
         HWND setIp = watch.WaitShown("Set IP");
         if (setIp == nullptr) return setIp;
         SetWindowTextA(GetDlgItem(setIp, 4013), "192.168.0.77");
         PostMessageA(setIp, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                      0); // the first tick probes, then sends
         return setIp;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<PortHolder> port;
    if (c.holdPort) {
      port = std::make_unique<PortHolder>();
      ASSERT_TRUE(port->Held());
    }
    SendFailure failure(c.failed, 10055);
    DialogWatch watch;
    const Outcome o = RunOpenDlg(watch, [&](HWND dialog) {
      HWND owner = c.raise(watch, dialog);
      ASSERT_NE(owner, nullptr);
      HWND box = watch.WaitShown("Qev");
      ASSERT_NE(box, nullptr) << "no message";
      EXPECT_EQ(netrova::test::WindowText(GetDlgItem(box, 0xFFFF)), c.text);
      EXPECT_EQ(GetWindow(box, GW_OWNER), owner);
      EXPECT_FALSE(IsWindowEnabled(owner)) << "the dialog behind the box can be used";
      EXPECT_TRUE(netrova::test::Click(owner, IDCANCEL));
      EXPECT_TRUE(IsWindow(owner)) << "closed under the call that showed the box";
      for (; box != nullptr; box = watch.WaitShown("Qev", 2000)) { // a failed start leaves a failed send too
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(watch.WaitDestroyed(box));
      }
      EXPECT_TRUE(IsWindowEnabled(owner));
      if (owner != dialog) {
        EXPECT_TRUE(netrova::test::Click(owner, IDCANCEL));
        EXPECT_TRUE(watch.WaitDestroyed(owner));
      }
      EXPECT_TRUE(netrova::test::Click(dialog, IDCANCEL));
      EXPECT_TRUE(watch.WaitDestroyed(dialog));
    });
    EXPECT_FALSE(o.result);
    EXPECT_STREQ(o.address, "untouched");
  }
}

// A host reading the exported record while a burst is being listed takes no
// tracker away from the list: every one of the 150 gets its row, and the
// record read is one of them.
TEST(ConnectionLanBurst, HostReadingTheRecordTakesNoRowAway) {
  DialogWatch watch;
  CDlgNetrova dialog;
  std::string read;
  netrova::test::RunWithDriver<INT_PTR>(
      watch, kCaption,
      [&](HWND window) {
        ASSERT_TRUE(netrova::test::Click(window, 4001));
        for (int i = 0; i < 2000 && netrova::test::ListRows(window).size() < 150; ++i) {
          unsigned long serial = 0, status = 0;
          char address[52] = {};
          if (dialog.DlgGetIPInfo(&serial, address, &status) && address[0] != '\0') read = address;
        }
        EXPECT_TRUE(watch.WaitRows(1, 150)) << "rows listed: " << netrova::test::ListRows(window).size();
        std::vector<std::string> rows;
        for (const auto& row : netrova::test::ListRows(window)) rows.push_back(row.text.substr(12, 15));
        EXPECT_FALSE(read.empty()) << "the record was never read";
        EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                               [&](const std::string& r) { return r.rfind(read, 0) == 0; }),
                  rows.end())
            << read << " is not listed";
      },
      [&] { return dialog.DoModal(); });
}

// The user's input keeps coming while a burst is listed (the pointer moves
// over the list): rows then come by the list's own timer, after the input.
// Every row still comes, and that timer is no tick of the DHCP run.
LONG gRowTimers = 0;
LRESULT CALLBACK CountRowTimers(int code, WPARAM remove, LPARAM message) {
  const MSG* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && remove == PM_REMOVE && msg->message == WM_TIMER && msg->wParam == 2)
    InterlockedIncrement(&gRowTimers);
  return CallNextHookEx(nullptr, code, remove, message);
}

TEST(ConnectionLanBurst, RowsKeepComingWhileTheUserIsBusy) {
  gRowTimers = 0;
  DialogWatch watch;
  RunOpenDlg(watch, [&](HWND dialog) {
    HHOOK hook =
        SetWindowsHookExA(WH_GETMESSAGE, CountRowTimers, nullptr, GetWindowThreadProcessId(dialog, nullptr));
    ASSERT_NE(hook, nullptr);
    RECT list;
    GetWindowRect(GetDlgItem(dialog, 4000), &list);
    SetForegroundWindow(dialog);
    SetCursorPos((list.left + list.right) / 2, (list.top + list.bottom) / 2);
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    for (int i = 0; i < 4000 && netrova::test::ListRows(dialog).size() < 150; ++i) {
      INPUT move{};
      move.type = INPUT_MOUSE;
      move.mi.dx = (i % 2 == 0) ? 1 : -1;
      move.mi.dwFlags = MOUSEEVENTF_MOVE;
      SendInput(1, &move, sizeof move);
    }
    EXPECT_TRUE(watch.WaitRows(1, 150)) << "rows listed: " << netrova::test::ListRows(dialog).size();
    UnhookWindowsHookEx(hook);
    EXPECT_GT(gRowTimers, 0) << "no rows came after the user's input";
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, 4017), PBM_GETPOS, 0, 0), 0) << "the DHCP run ticked";
    std::vector<std::string> rows;
    for (const auto& row : netrova::test::ListRows(dialog)) rows.push_back(row.text);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(std::unique(rows.begin(), rows.end()), rows.end()) << "a row came twice";
    EXPECT_EQ(rows.size(), 150u);
  });
}

// A list thread that the system leaves unscheduled while it holds the
// engine's record lock (each take is held 1.5 s): closing waits for it
// instead of ending it by force, which would leave the lock held and the
// teardown stuck for good.
TEST(ConnectionLanBurst, CloseWaitsForASlowListThreadInsteadOfKillingIt) {
  Faults().HoldTakes(1500);
  DialogWatch watch;
  const Outcome o = RunOpenDlg(watch, [&](HWND dialog) {
    ASSERT_TRUE(netrova::test::Click(dialog, 4001));
    ASSERT_TRUE(watch.WaitRows(1, 1, 10000)); // the next take is under way
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(watch.WaitDestroyed(dialog, 10000)) << "the dialog never closed";
  });
  Faults().HoldTakes(0);
  EXPECT_FALSE(o.result);
  EXPECT_STREQ(o.address, "untouched");
}

// 60 trackers on a LAN that loses a fifth of the datagrams each way: one
// request per press would miss several trackers each time and, now and then,
// all of them. Each press asks several times, so every press lists nearly all.
TEST(ConnectionLanLossy, EveryPressListsNearlyEveryTracker) {
  constexpr size_t kTrackers = 60;
  DialogWatch watch;
  std::vector<size_t> listed;
  RunOpenDlg(watch, [&](HWND dialog) {
    for (int press = 1; press <= 10; ++press) {
      ASSERT_TRUE(netrova::test::Click(dialog, 4001));
      // A press's requests and their answers take 2 seconds; a machine
      // loaded by other tests can take longer to list them, so the wait
      // allows for that (it ends as soon as every tracker is listed).
      watch.WaitRows(static_cast<size_t>(press), kTrackers, 8000);
      listed.push_back(netrova::test::ListRows(dialog).size());
    }
    netrova::test::Click(dialog, IDCANCEL);
  });
  ASSERT_EQ(listed.size(), 10u);
  for (size_t count : listed) {
    EXPECT_GE(count, 57u);
    EXPECT_LE(count, kTrackers) << "a tracker listed twice";
  }
}

} // namespace
