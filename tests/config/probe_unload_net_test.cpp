// A host that unloads the configuration library right after a probe it
// cancelled, while the system's echo service may still hold the request: the
// library stays loaded until the service is through with it, then goes, and
// nothing runs in unloaded code meanwhile (Windows).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "netrova_config.h"
#include "tests/support/sandbox.h"

namespace {

constexpr char kLibrary[] = "Kestor_Netrova_Config.dll";
constexpr double kProbeSeconds = 2;
constexpr DWORD kCancelAfterMs = 300;

using ProbeReport = int (*)(const char*, const NetrovaProbeOptions*, NetrovaProbeReport*, NetrovaError*);

bool StillLoaded() { return GetModuleHandleA(kLibrary) != nullptr; }

TEST(ProbeUnload, UnloadingAfterACancelledEchoLetsTheLibraryGoOnlyOnceTheServiceIsDone) {
  netrova::test::RequireSandbox();
  HMODULE library = LoadLibraryA(kLibrary);
  ASSERT_NE(library, nullptr) << kLibrary;
  auto probe = reinterpret_cast<ProbeReport>(GetProcAddress(library, "netrova_probe_report"));
  ASSERT_NE(probe, nullptr);

  // An address of the LAN that nobody holds, asked through the echo service.
  volatile int cancel = 0;
  NetrovaProbeOptions options{};
  options.seconds = kProbeSeconds;
  options.no_raw = 1;
  options.cancel = &cancel;
  std::thread canceller([&] {
    Sleep(kCancelAfterMs); // the stimulus: a cancel while the request is out
    __atomic_store_n(&cancel, 1, __ATOMIC_RELAXED);
  });
  const ULONGLONG started = GetTickCount64();
  NetrovaProbeReport report{};
  NetrovaError error{};
  const int code = probe("192.168.0.77", &options, &report, &error);
  canceller.join();
  EXPECT_EQ(code, NETROVA_E_CANCELLED);
  EXPECT_EQ(report.reach, NETROVA_PROBE_CANCELLED);
  EXPECT_LT(GetTickCount64() - started, 1000u) << "the cancel did not end the wait";

  FreeLibrary(library);
  // The service ends the request at its own time-out at the latest, and may
  // then call into the library for what it kept. Until well past that time
  // nothing may run in unloaded code (it would end this process), and then
  // the library must be gone.
  const ULONGLONG quietAt = started + ULONGLONG(kProbeSeconds * 1000) + 3000;
  const ULONGLONG now = GetTickCount64();
  if (now < quietAt) Sleep(DWORD(quietAt - now)); // waits for what must not come: nothing to wait on
  EXPECT_FALSE(StillLoaded()) << "the library stayed loaded after the echo service was done";
}

} // namespace
