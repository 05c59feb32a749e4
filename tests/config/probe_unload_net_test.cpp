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

using ProbeStart = NetrovaStatus (*)(const char*, const NetrovaProbeOptions*, NetrovaDoneCallback, void*,
                                     NetrovaProbe**, NetrovaError*);
using ProbeWait = NetrovaStatus (*)(NetrovaProbe*, int, NetrovaProbeReport*, NetrovaError*);
using ProbeHandle = void (*)(NetrovaProbe*);

bool StillLoaded() { return GetModuleHandleA(kLibrary) != nullptr; }

TEST(ProbeUnload, UnloadingAfterACancelledEchoLetsTheLibraryGoOnlyOnceTheServiceIsDone) {
  netrova::test::RequireSandbox();
  HMODULE library = LoadLibraryA(kLibrary);
  ASSERT_NE(library, nullptr) << kLibrary;
  auto function = [library](const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(library, name));
  };
  auto start = reinterpret_cast<ProbeStart>(function("netrova_probe_start"));
  auto wait = reinterpret_cast<ProbeWait>(function("netrova_probe_wait"));
  auto cancel = reinterpret_cast<ProbeHandle>(function("netrova_probe_cancel"));
  auto release = reinterpret_cast<ProbeHandle>(function("netrova_probe_free"));
  ASSERT_TRUE(start != nullptr && wait != nullptr && cancel != nullptr && release != nullptr);

  // An address of the LAN that nobody holds, asked through the echo service.
  NetrovaProbeOptions options = NETROVA_PROBE_OPTIONS_INIT;
  options.seconds = kProbeSeconds;
  options.no_raw = 1;
  const ULONGLONG started = GetTickCount64();
  NetrovaProbe* probe = nullptr;
  NetrovaError error{};
  ASSERT_EQ(start("192.168.0.77", &options, nullptr, nullptr, &probe, &error), NETROVA_OK);
  std::thread canceller([&] {
    Sleep(kCancelAfterMs); // the stimulus: a cancel while the request is out
    cancel(probe);
  });
  NetrovaProbeReport report = NETROVA_PROBE_REPORT_INIT;
  const NetrovaStatus code = wait(probe, -1, &report, &error);
  canceller.join();
  release(probe);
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
