// A host that ends its process while the library is busy, as real hosts do:
//   exit_host load   loads the library and returns from main
//   exit_host run    starts a 5 s timed discovery and returns from main at once
//   exit_host box    (Windows) another thread's call shows the engine's message
//                    box (the tracker port is held here), and main calls exit(0)
//                    while the box is open
//   exit_host linger     registers an exit handler that takes 2 s, starts a
//                        0.5 s discovery and returns from main: the run is due
//                        while the handler runs
//   exit_host linger-global  the same with a global object whose destructor
//                        takes 2 s, and whose text the callback would read
//   exit_host linger-ucrt    (Windows) as linger, for a host of the universal C
//                        runtime: the handler goes into ucrtbase.dll's table
//                        and main ends through ucrtbase.dll's exit
// It prints "returning" just before main ends, and "callback" if a report
// ever reaches it; exit_test.py measures how long the process takes to end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <chrono>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "netrova.h"
#include "tests/support/sandbox.h"

namespace {

using AutoDetectConnect = bool (*)(double, NetrovaDetectCallback, void*, bool);

void OnResult(const NetrovaDetectResult*, void*) {
  std::printf("callback\n");
  std::fflush(stdout);
}

// What a host's exit handler that outlives the delay does: its work, here
// just time (the host is ending: nothing is waited for).
void Linger() { std::this_thread::sleep_for(std::chrono::seconds(2)); }

// A global of a C++ host, destroyed at exit, that its callback uses.
struct Journal {
  std::string text = "trackers:";
  bool lingers = false; // only in linger-global
  ~Journal() {
    text.clear();
    text.shrink_to_fit();
    if (lingers) Linger();
  }
} journal;

void OnResultIntoJournal(const NetrovaDetectResult* result, void* user) {
  journal.text += " " + std::to_string(result->count); // after ~Journal: a destroyed global
  OnResult(result, user);
}

#ifdef _WIN32
void* Load() { return LoadLibraryA("Kestor_Netrova.dll"); }
void* Find(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
void* Load() {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return nullptr;
  std::string path = self;
  path = path.substr(0, path.rfind('/') + 1) + "libkestor_netrova.so";
  return dlopen(path.c_str(), RTLD_NOW);
}
void* Find(void* library, const char* name) { return dlsym(library, name); }
#endif

int Returning() {
  std::printf("returning\n");
  std::fflush(stdout);
  return 0;
}

#ifdef _WIN32
// Holds the tracker port, so that the library's start fails with a box.
SOCKET HoldTrackerPort() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(40975);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return INVALID_SOCKET;
  return s;
}

int ExitWhileABoxIsOpen(AutoDetectConnect start) {
  if (HoldTrackerPort() == INVALID_SOCKET) {
    std::fprintf(stderr, "exit_host: cannot hold the tracker port\n");
    return 2;
  }
  std::thread([start] { start(5.0, OnResult, nullptr, false); }).detach();
  for (int i = 0; i < 500 && FindWindowA(nullptr, "Qev") == nullptr; ++i) Sleep(20);
  if (FindWindowA(nullptr, "Qev") == nullptr) {
    std::fprintf(stderr, "exit_host: the message box never came\n");
    return 2;
  }
  Returning();
  std::exit(0);
}

// A host built on the universal C runtime registers its exit handlers there,
// and its exit() runs them: this host does both through ucrtbase.dll itself.
int LingerUnderTheUniversalRuntime(AutoDetectConnect start) {
  HMODULE ucrt = LoadLibraryA("ucrtbase.dll");
  using CrtAtExit = int(__cdecl*)(void(__cdecl*)(void));
  using Exit = void(__cdecl*)(int);
  auto atExit =
      ucrt ? reinterpret_cast<CrtAtExit>(reinterpret_cast<void*>(GetProcAddress(ucrt, "_crt_atexit")))
           : nullptr;
  auto exitThere =
      ucrt ? reinterpret_cast<Exit>(reinterpret_cast<void*>(GetProcAddress(ucrt, "exit"))) : nullptr;
  if (atExit == nullptr || exitThere == nullptr) {
    std::fprintf(stderr, "exit_host: no universal C runtime here\n");
    return 2;
  }
  atExit(Linger);
  start(0.5, OnResult, nullptr, false);
  Returning();
  exitThere(0);
  return 0;
}
#endif

} // namespace

int main(int argc, char** argv) {
  netrova::test::RequireSandbox();
  const std::string mode = argc > 1 ? argv[1] : "";
  void* library = Load();
  if (library == nullptr) {
    std::fprintf(stderr, "exit_host: cannot load the library\n");
    return 2;
  }
  auto start = reinterpret_cast<AutoDetectConnect>(Find(library, "autoDetectConnect"));
  if (start == nullptr) return 2;
  if (mode == "load") return Returning();
  if (mode == "run") {
    start(5.0, OnResult, nullptr, false);
    return Returning();
  }
  if (mode == "linger") {
    std::atexit(Linger);
    start(0.5, OnResult, nullptr, false);
    return Returning();
  }
  if (mode == "linger-global") {
    journal.lingers = true;
    start(0.5, OnResultIntoJournal, nullptr, false);
    return Returning();
  }
#ifdef _WIN32
  if (mode == "box") return ExitWhileABoxIsOpen(start);
  if (mode == "linger-ucrt") return LingerUnderTheUniversalRuntime(start);
#endif
  std::fprintf(stderr, "usage: exit_host load|run|box|linger|linger-global|linger-ucrt\n");
  return 2;
}
