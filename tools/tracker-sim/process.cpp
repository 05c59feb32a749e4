/*
 * Starts a helper with posix_spawnp(), feeds it its whole input through a pipe and waits for it to
 * end. RunProgram() blocks the caller throughout; Pipe and SpawnSetup release their resources on
 * each return path.
 */
#include "tools/tracker-sim/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace sim {
namespace {

// Both ends of a pipe, closed on scope exit.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    // With both ends at -1 the closing functions do nothing, and RunProgram() recognises the
    // failure by fd[0].
    if (pipe2(fd, O_CLOEXEC) != 0) fd[0] = fd[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (fd[0] >= 0) close(fd[0]);
    fd[0] = -1;
  }
  void CloseWrite() {
    if (fd[1] >= 0) close(fd[1]);
    fd[1] = -1;
  }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

} // namespace

int RunProgram(const std::vector<std::string>& argv, const std::string& input,
               const std::vector<std::string>& extra_env) {
  Pipe in;
  if (in.fd[0] < 0) return -1;
  SpawnSetup setup;
  // The duplicate on standard input loses close-on-exec while both original ends keep it. The
  // child thus holds no write end of its own, which would keep it from seeing end of input.
  posix_spawn_file_actions_adddup2(&setup.actions, in.fd[0], STDIN_FILENO);
  // The simulator blocks SIGTERM for its signalfd; its helpers must not inherit that.
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e != nullptr; ++e) env_text.push_back(*e);
  std::vector<char*> env;
  // Pointers are taken only once env_text has stopped growing, since a reallocation could move the
  // strings they point into.
  for (const std::string& e : env_text) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), env.data()) != 0) return -1;
  // With no reader left in this process, a helper that exits early makes write() fail instead of
  // blocking on a full pipe.
  in.CloseRead();
  const char* p = input.data();
  size_t left = input.size();
  while (left > 0) {
    ssize_t n = write(in.fd[1], p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Must come before waitpid(): a helper that reads to end of input would otherwise wait for us
  // while we wait for it.
  in.CloseWrite();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace sim
