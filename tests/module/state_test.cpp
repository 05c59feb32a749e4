// Exported members of CDlgNetrova called by a host (this program, linked
// against the import library) on threads of its own, with the module trace
// on (NETROVA_MODULE_TRACE=1): every member the table marks runs in the
// module's state and gives the caller's back, the others do not switch, and
// every calling thread's framework data is freed when it ends. Runs in a
// sandbox LAN: "IP Discovery" broadcasts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "dialogs/connection_dialog.h"
#include "dialogs/dialog_platform/data_exchange.h"
#include "tests/module/trace_capture.h"

namespace {

// Never made: names the protected members for the table.
struct Access : CDlgNetrova {
  static void Broadcast(CDlgNetrova& d) { (d.*&Access::OnBtnBroadcast)(); }
  static void Dhcp(CDlgNetrova& d) { (d.*&Access::OnButtonDhcp)(); }
  static void SelChange(CDlgNetrova& d) { (d.*&Access::OnSelchangeListIp)(); }
  static void Timer(CDlgNetrova& d) { (d.*&Access::OnTimer)(1); }
  static void InitDialog(CDlgNetrova& d) { (d.*&Access::OnInitDialog)(); }
  static void Ok(CDlgNetrova& d) { (d.*&Access::OnOK)(); }
  static void Cancel(CDlgNetrova& d) { (d.*&Access::OnCancel)(); }
  static void NcDestroy(CDlgNetrova& d) { (d.*&Access::PostNcDestroy)(); }
  static void Exchange(CDlgNetrova& d) {
    CDataExchange exchange(&d, FALSE);
    (d.*&Access::DoDataExchange)(&exchange);
  }
  static void MessageMap(CDlgNetrova& d) {
    (d.*&Access::GetMessageMap)();
    Access::GetThisMessageMap();
  }
};

struct Row {
  const char* member; // the name the module's trace gives the entry
  bool switches;      // runs in the module's state
  std::function<void(CDlgNetrova&)> call;
};

const Row kRows[] = {
    {"CheckIpSubnet", true, [](CDlgNetrova& d) { d.CheckIpSubnet(const_cast<char*>("192.168.0.168")); }},
    {"DlgGetIPInfo", true,
     [](CDlgNetrova& d) {
       unsigned long serial = 0, status = 0;
       char address[52] = {};
       d.DlgGetIPInfo(&serial, address, &status);
     }},
    {"DoDataExchange", true, &Access::Exchange},
    {"GetSelIP", true,
     [](CDlgNetrova& d) {
       unsigned long serial = 0, status = 0;
       char address[52] = {};
       d.GetSelIP(&serial, address, &status);
     }},
    {"IP2Char3", true,
     [](CDlgNetrova& d) {
       unsigned char bytes[4];
       d.IP2Char3(CString("192.168.0.168"), bytes);
     }},
    {"OnBnClickedCancel", true, [](CDlgNetrova& d) { d.OnBnClickedCancel(); }},
    {"OnBtnBroadcast", true, &Access::Broadcast},
    {"OnButtonDhcp", true, &Access::Dhcp},
    {"OnInitDialog", true, &Access::InitDialog},
    {"OnOK", true, &Access::Ok},
    {"OnSelchangeListIp", true, &Access::SelChange},
    {"OnTimer", true, &Access::Timer},
    {"SetPrivateParam", true, [](CDlgNetrova& d) { d.SetPrivateParam(0, const_cast<char*>("192.168.0.9")); }},
    {"SetStaticIP", true,
     [](CDlgNetrova& d) { d.SetStaticIP(70001, 0xC0A800A9u, 0xFFFFFF00u, 0xC0A80001u); }},
    {"UpdateUI", true, [](CDlgNetrova& d) { d.UpdateUI(nullptr); }},
    {"OnCancel", false, &Access::Cancel},
    {"PostNcDestroy", false, &Access::NcDestroy},
    {"GetMessageMap", false, &Access::MessageMap},
};

std::string Switched(const char* member) {
  return std::string(member) + " ran in the module state; caller's state restored";
}

std::string Trace() {
  static char text[65536];
  TraceText(text, sizeof text);
  return text;
}

// Runs `body` on a thread of its own that then ends; that thread's id.
DWORD OnThreadOfItsOwn(const std::function<void()>& body) {
  struct Call {
    const std::function<void()>* body;
    static DWORD WINAPI Run(void* p) {
      (*static_cast<Call*>(p)->body)();
      return 0;
    }
  } call{&body};
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &Call::Run, &call, 0, &id);
  EXPECT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  return id;
}

class ModuleState : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TraceStart(); }
};

TEST_F(ModuleState, EveryMarkedMemberSwitchesAndGivesTheCallersStateBack) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.member);
    TraceClear();
    const DWORD thread = OnThreadOfItsOwn([&row] {
      CDlgNetrova dialog; // the default constructor: through the constructor
      row.call(dialog);
    });
    const std::string trace = Trace();
    EXPECT_EQ(TraceFind(Switched("CDlgNetrova").c_str()) >= 0, true) << trace;
    EXPECT_EQ(TraceFind(Switched(row.member).c_str()) >= 0, row.switches) << trace;
    EXPECT_EQ(trace.find("foreign state"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("caller's state lost"), std::string::npos) << trace;
    // The thread that called in is gone, and its framework data with it.
    char freed[96];
    std::snprintf(freed, sizeof freed, "thread %lu: framework data freed",
                  static_cast<unsigned long>(thread));
    EXPECT_NE(trace.find(freed), std::string::npos) << trace;
  }
}

TEST_F(ModuleState, TheConstructorWithAParentSwitchesToo) {
  TraceClear();
  OnThreadOfItsOwn([] { CDlgNetrova dialog(nullptr); });
  EXPECT_GE(TraceFind(Switched("CDlgNetrova").c_str()), 0) << Trace();
}

} // namespace
