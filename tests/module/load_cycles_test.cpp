// A host that loads and unloads the library again and again: each cycle
// gives back every handle it took. The DLL's imports are loaded first, so
// that only what the library itself holds is counted.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

namespace {

// Open handles of this process, found by asking the system about each
// possible handle value: GetProcessHandleCount answers 0 under Wine.
int OpenHandles() {
  int count = 0;
  for (uintptr_t value = 4; value < 0x40000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

bool LoadAndUnload() {
  HMODULE library = LoadLibraryA("Kestor_Netrova.dll");
  if (library == nullptr) return false;
  return FreeLibrary(library) != FALSE;
}

TEST(LoadCycles, TwoHundredLoadsAndUnloadsAddNoHandle) {
  for (const char* import : {"ws2_32.dll", "winmm.dll", "user32.dll", "gdi32.dll", "comctl32.dll",
                             "advapi32.dll", "iphlpapi.dll", "version.dll"})
    LoadLibraryA(import);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(LoadAndUnload()); // what the system keeps once is in place
  const int before = OpenHandles();
  for (int cycle = 0; cycle < 200; ++cycle) ASSERT_TRUE(LoadAndUnload()) << "cycle " << cycle;
  EXPECT_EQ(OpenHandles(), before) << "handles left behind by 200 cycles";
}

} // namespace
