#include "tools/tracker-sim/netns_guard.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {
namespace {

std::string LinkText(const char* path) {
  char buffer[128];
  ssize_t n = readlink(path, buffer, sizeof buffer - 1);
  if (n < 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

} // namespace

bool InSandboxNamespace(std::string* why) {
  const std::string self = LinkText("/proc/self/ns/net");
  if (self.empty()) {
    *why = std::string("cannot read /proc/self/ns/net: ") + std::strerror(errno);
    return false;
  }
  // Where process 1 can be read, its namespace is the machine's own.
  const std::string init = LinkText("/proc/1/ns/net");
  if (!init.empty() && init == self) {
    *why = "this is the machine's own network namespace (" + self + ")";
    return false;
  }
  // Process 1 may be unreadable, so also insist on being in a namespace that
  // was made and named by `ip netns add`.
  struct stat mine {};
  if (stat("/proc/self/ns/net", &mine) != 0) {
    *why = "cannot stat /proc/self/ns/net";
    return false;
  }
  DIR* dir = opendir("/run/netns");
  bool named = false;
  if (dir != nullptr) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      struct stat other {};
      std::string path = std::string("/run/netns/") + entry->d_name;
      if (stat(path.c_str(), &other) == 0 && other.st_dev == mine.st_dev && other.st_ino == mine.st_ino) {
        named = true;
        break;
      }
    }
    closedir(dir);
  }
  if (!named) {
    *why = "network namespace " + self + " is none of /run/netns (not a sandbox LAN namespace)";
    return false;
  }
  return true;
}

} // namespace sim
