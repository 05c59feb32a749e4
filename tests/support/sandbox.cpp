/*
 * Keeps network tests inside the sandbox LAN and reads what its simulators log. The guard checks
 * the environment first and then, off Windows, the network namespace, ending the process at the
 * first check that fails. The log helpers build on one another: an address leads to a log file,
 * whose lines are read anew at each poll because another process is still writing them.
 */
#include "tests/support/sandbox.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace netrova::test {
namespace {

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr,
               "refusing to run: %s.\nThis test sends on the network and runs only inside a sandbox "
               "LAN: run it through scripts/sandbox-lan (ctest does).\n",
               why.c_str());
  std::fflush(stderr);
  std::exit(2);
}

#ifndef _WIN32
std::string LinkText(const char* path) {
  char buffer[128];
  // readlink writes no terminating zero, so the text is built from the returned length.
  ssize_t n = readlink(path, buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}
#endif

} // namespace

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void RequireSandbox() {
  const std::string lan = Env("NETROVA_LAN");
  if (lan.empty()) Refuse("NETROVA_LAN is not set");
  if (Env("NETROVA_LAN_DIR").empty()) Refuse("NETROVA_LAN_DIR is not set");
#ifndef _WIN32
  const std::string self = LinkText("/proc/self/ns/net");
  const std::string init = LinkText("/proc/1/ns/net");
  if (self.empty()) Refuse("cannot read /proc/self/ns/net");
  if (!init.empty() && init == self) Refuse("this is the machine's own network namespace");
  // Process 1 may be unreadable: insist on the LAN's own host namespace.
  struct stat mine {
  }, host{};
  const std::string host_path = "/run/netns/" + lan + "-host";
  // stat follows the links to the namespace itself, and only device and inode together identify
  // it.
  if (stat("/proc/self/ns/net", &mine) != 0 || stat(host_path.c_str(), &host) != 0 ||
      mine.st_dev != host.st_dev || mine.st_ino != host.st_ino)
    Refuse("this process is not in " + host_path);
#endif
}

std::string LanFile(const std::string& name) {
  std::string path = Env("NETROVA_LAN_DIR") + "/" + name;
#ifdef _WIN32
  // Wine maps the Unix root to drive Z:.
  path = "Z:" + path;
#endif
  return path;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // Files with CRLF line ends give the same lines as those with LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool HasLine(const std::string& path, const std::string& line) {
  for (const std::string& l : ReadLines(path))
    if (l == line) return true;
  return false;
}

std::string TrackerLogFor(const std::string& address) {
  const std::string needle = " at " + address + "/";
  for (int n = 1;; ++n) {
    const std::string path = LanFile("tracker-" + std::to_string(n) + ".log");
    std::ifstream probe(path);
    // Logs are numbered from 1 without gaps; the first number that cannot be opened ends the
    // search.
    if (!probe) return std::string();
    for (const std::string& line : ReadLines(path))
      if (line.rfind("tracker ", 0) == 0 && line.find(needle) != std::string::npos) return path;
  }
}

bool AwaitTrackerLines(const std::string& address, const std::string& start, size_t count) {
  // The log is looked up once, before the wait, so the simulator must already have written its
  // "tracker" line by then.
  const std::string log = TrackerLogFor(address);
  // 400 rounds of 25 ms make the 10 s, plus the time spent reading.
  for (int i = 0; i < 400; ++i) {
    size_t seen = 0;
    for (const std::string& line : ReadLines(log))
      if (line.rfind(start, 0) == 0) ++seen;
    if (seen >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

std::string HexText(const uint8_t* data, size_t length) {
  std::string text;
  // Room for a space, two digits and the terminating zero.
  char byte[4];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%s%02X", i == 0 ? "" : " ", data[i]);
    text += byte;
  }
  return text;
}

} // namespace netrova::test
