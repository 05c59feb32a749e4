// tracker-sim: simulated trackers for the sandbox LAN. See options.cpp for
// the command line.
#include "link/datagram.h"
#include "tools/tracker-sim/log.h"
#include "tools/tracker-sim/netns_guard.h"
#include "tools/tracker-sim/options.h"
#include "tools/tracker-sim/simulator.h"
#include "tools/tracker-sim/tracker_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// SIGTERM and SIGINT, blocked and read from a descriptor in the event loop.
class SignalFd {
 public:
  SignalFd() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // A starter that ignored them must not keep us from stopping.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_CLOEXEC);
  }
  ~SignalFd() {
    if (fd_ >= 0) close(fd_);
  }
  SignalFd(const SignalFd&) = delete;
  SignalFd& operator=(const SignalFd&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Tells whoever started us that we listen: one line into a file or fifo.
bool SignalReady(const std::string& path) {
  if (path.empty()) return true;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const char line[] = "ready\n";
  bool ok = write(fd, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1);
  close(fd);
  return ok;
}

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(sim::kUsage, stdout); // asked for: the usage on stdout, and success
      return 0;
    }
  auto options = sim::ParseOptions(argc, argv);
  if (!options) return 2;
  std::string why;
  if (!sim::InSandboxNamespace(&why)) {
    std::fprintf(stderr,
                 "tracker-sim: refusing to run: %s; start it inside a sandbox LAN (scripts/sandbox-lan)\n",
                 why.c_str());
    return 3;
  }
  signal(SIGPIPE, SIG_IGN);
  SignalFd signals;
  sim::Log log(options->log_path);
  if (signals.fd() < 0 || !log.ok()) {
    std::fprintf(stderr, "tracker-sim: cannot set up signals or log %s\n", options->log_path.c_str());
    return 1;
  }
  sim::TrackerSocket socket;
  sim::Simulator simulator(*options, log, socket);
  if (!simulator.ConfigureAddresses()) {
    log.Line("error: cannot configure the addresses on " + options->interface);
    return 1;
  }
  std::string error;
  if (!socket.Open(netrova::kTrackerPort, &error)) {
    log.Line("error: " + error);
    return 1;
  }
  log.Line("listening on port " + std::to_string(netrova::kTrackerPort));
  if (!SignalReady(options->ready_path)) {
    log.Line("error: cannot write " + options->ready_path);
    return 1;
  }

  uint8_t buffer[2048];
  for (;;) {
    pollfd fds[2] = {{socket.fd(), POLLIN, 0}, {signals.fd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      log.Line(std::string("error: poll: ") + std::strerror(errno));
      return 1;
    }
    if (fds[1].revents != 0) break;
    if (fds[0].revents != 0) {
      sim::Received from;
      if (socket.Receive(buffer, sizeof buffer, &from)) simulator.Handle(buffer, from);
    }
  }
  log.Line("stopped");
  return 0;
}
