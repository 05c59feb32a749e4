/* A host in plain C that loads Kestor_Netrova.dll itself (LoadLibrary,
 * GetProcAddress, FreeLibrary), in a sandbox LAN with one tracker (serial
 * 70001 at 192.168.0.168):
 *  1. loading and unloading without a call makes no window, socket or thread,
 *     and runs the application object's start and end;
 *  2. a timed discovery through autoDetectConnect finds the tracker, returns
 *     with the caller's state current, and unloading afterwards destroys the
 *     auto-detection before the application object. */
#include <stdbool.h>
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <stdio.h>
#include <string.h>

#include "netrova.h"
#include "tests/module/trace_capture.h"

typedef bool (*AutoDetectConnectFn)(double, NetrovaDetectCallback, void*, bool);
typedef bool (*OpenDlgFn)(unsigned long*, char*, unsigned long*);

static int failures;

#define CHECK(condition, ...)       \
  do {                              \
    if (!(condition)) {             \
      printf("FAIL: " __VA_ARGS__); \
      printf("\n");                 \
      ++failures;                   \
    }                               \
  } while (0)

/* Threads of this process. */
static int ThreadCount(void) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  int n = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snapshot);
  return n;
}

static BOOL CALLBACK CountOwn(HWND window, LPARAM counter) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId()) ++*(int*)counter;
  return TRUE;
}

/* Top-level and message-only windows of this process. */
static int WindowCount(void) {
  int n = 0;
  EnumWindows(CountOwn, (LPARAM)&n);
  for (HWND w = FindWindowExA(HWND_MESSAGE, NULL, NULL, NULL); w != NULL;
       w = FindWindowExA(HWND_MESSAGE, w, NULL, NULL))
    CountOwn(w, (LPARAM)&n);
  return n;
}

/* True when this host can bind the tracker port for itself alone: no socket
 * of the library holds it. */
static bool PortFree(void) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  BOOL exclusive = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char*)&exclusive, sizeof exclusive);
  struct sockaddr_in any;
  memset(&any, 0, sizeof any);
  any.sin_family = AF_INET;
  any.sin_port = htons(40975);
  const bool bound = bind(s, (struct sockaddr*)&any, sizeof any) == 0;
  closesocket(s);
  return bound;
}

static bool Has(const char* line) { return TraceFind(line) >= 0; }

static HANDLE reported;
static int foundCount = -1;
static bool foundTracker;

static void OnTrackers(const NetrovaDetectResult* result, void* user) {
  (void)user;
  foundCount = result->count;
  for (int i = 0; i < result->count; ++i)
    if (result->serials[i] == 70001 && strcmp(result->addresses[i], "192.168.0.168") == 0)
      foundTracker = true;
  SetEvent(reported);
}

static void QuietLoadAndUnload(void) {
  const int threads = ThreadCount();
  const int windows = WindowCount();
  TraceClear();

  HMODULE library = LoadLibraryA("Kestor_Netrova.dll");
  CHECK(library != NULL, "LoadLibrary failed: %lu", GetLastError());
  if (library == NULL) return;
  CHECK(ThreadCount() == threads, "loading started threads: %d, not %d", ThreadCount(), threads);
  CHECK(WindowCount() == windows, "loading made windows: %d, not %d", WindowCount(), windows);
  CHECK(PortFree(), "loading took a socket on port 40975");
  CHECK(Has("CNetrovaApp constructed") && Has("framework started") && Has("CNetrovaApp::InitInstance") &&
            Has("loaded"),
        "the load did not start the framework and the application object");

  FreeLibrary(library);
  CHECK(GetModuleHandleA("Kestor_Netrova.dll") == NULL, "the library is still loaded");
  CHECK(ThreadCount() == threads, "threads after unload: %d, not %d", ThreadCount(), threads);
  CHECK(WindowCount() == windows, "windows after unload: %d, not %d", WindowCount(), windows);
  CHECK(Has("CNetrovaApp::ExitInstance") && Has("framework ended") && Has("destroying CNetrovaApp") &&
            Has("destroying the module state") && Has("unloaded"),
        "the unload did not end the application object and the framework");
  CHECK(!Has("destroying CAutoDetect"), "an auto-detection was made without a call");
}

static void DiscoverAndUnload(void) {
  TraceClear();
  HMODULE library = LoadLibraryA("Kestor_Netrova.dll");
  CHECK(library != NULL, "LoadLibrary failed: %lu", GetLastError());
  if (library == NULL) return;
  OpenDlgFn openDlg = (OpenDlgFn)(void*)GetProcAddress(library, "OpenDlg");
  AutoDetectConnectFn detect = (AutoDetectConnectFn)(void*)GetProcAddress(library, "autoDetectConnect");
  CHECK(openDlg != NULL, "OpenDlg not found");
  CHECK(detect != NULL, "autoDetectConnect not found");
  if (detect == NULL) {
    FreeLibrary(library);
    return;
  }

  reported = CreateEventA(NULL, TRUE, FALSE, NULL);
  CHECK(detect(1.0, OnTrackers, NULL, false), "autoDetectConnect returned false");
  CHECK(Has("autoDetectConnect ran in the module state; caller's state restored"),
        "autoDetectConnect did not run in the module state and restore the caller's");
  /* The bound only keeps a lost callback from hanging the test. */
  CHECK(WaitForSingleObject(reported, 60000) == WAIT_OBJECT_0, "no report");
  CHECK(foundTracker && foundCount == 1, "found %d trackers, tracker 70001 %s", foundCount,
        foundTracker ? "among them" : "missing");

  /* The run's thread may still hold the module; the unload then happens when
   * it leaves, on that thread. */
  HANDLE unloaded = TraceAwait("unloaded");
  FreeLibrary(library);
  CHECK(WaitForSingleObject(unloaded, 60000) == WAIT_OBJECT_0, "the library was not unloaded");
  const int exitInstance = TraceFind("CNetrovaApp::ExitInstance");
  const int detection = TraceFind("destroying CAutoDetect");
  const int app = TraceFind("destroying CNetrovaApp");
  const int state = TraceFind("destroying the module state");
  CHECK(exitInstance >= 0 && detection > exitInstance && app > detection && state > app,
        "unload order: ExitInstance %d, CAutoDetect %d, CNetrovaApp %d, module state %d", exitInstance,
        detection, app, state);
}

int main(void) {
  static char text[65536];
  SetEnvironmentVariableA("NETROVA_MODULE_TRACE", "1");
  TraceStart();
  /* What the library needs is loaded before counting, so that only the
   * library itself is measured. */
  const char* dependencies[] = {"ws2_32.dll",   "winmm.dll",    "comctl32.dll",
                                "iphlpapi.dll", "advapi32.dll", "user32.dll"};
  for (size_t i = 0; i < sizeof dependencies / sizeof dependencies[0]; ++i) LoadLibraryA(dependencies[i]);
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);

  QuietLoadAndUnload();
  DiscoverAndUnload();

  TraceText(text, sizeof text);
  printf("module trace of the last load:\n%s", text);
  printf("%s\n", failures == 0 ? "PASS" : "FAILED");
  return failures == 0 ? 0 : 1;
}
