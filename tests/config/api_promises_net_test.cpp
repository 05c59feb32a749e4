// What the configuration API promises every host, through the shared
// library as a host loads it, in a sandbox LAN with trackers 70001 at
// 192.168.0.168 and 70002 at .169: interfaces by name or address, calls from
// several threads at once, a forked child, no callback once the process has
// begun to exit, and the trace hook.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netrova.h"
#include "netrova_config.h"

namespace {

// Runs a discovery and gives how many trackers answered, or -1 with a failure.
int Discover(double seconds) {
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = seconds;
  NetrovaTracker trackers[8] = {NETROVA_TRACKER_INIT};
  size_t count = 0;
  NetrovaError error{};
  if (netrova_discover(&options, trackers, 8, &count, &error) != NETROVA_OK) return -1;
  return int(count);
}

// An interface by its name or by an address this host holds.
TEST(ApiPromises, TheInterfaceIsNamedOrGivenByAnAddressOfThisHost) {
  const struct {
    const char* interface;
    NetrovaStatus code;
    size_t count;
  } cases[] = {
      {"eth0", NETROVA_OK, 2},
      {"192.168.0.20", NETROVA_OK, 2},
      {"192.168.000.020", NETROVA_OK, 2},
      {"nosuch0", NETROVA_E_NO_INTERFACE, 0},
      {"lo", NETROVA_E_NO_INTERFACE, 0}, // no broadcast there
      {"10.9.9.9", NETROVA_E_NO_INTERFACE, 0},
      {"", NETROVA_E_ARGUMENT, 0},
  };
  for (const auto& c : cases) {
    NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
    options.seconds = 0.5;
    options.interface_name = c.interface;
    NetrovaTracker trackers[8] = {NETROVA_TRACKER_INIT};
    size_t count = 99;
    NetrovaError error{};
    EXPECT_EQ(netrova_discover(&options, trackers, 8, &count, &error), c.code) << c.interface;
    EXPECT_EQ(error.code, c.code) << c.interface;
    EXPECT_EQ(count, c.count) << c.interface;
  }
}

TEST(ApiPromises, DiscoveriesFromSeveralThreadsAtOnceEachFindEveryTracker) {
  std::vector<int> found(4, -2);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < found.size(); ++i) threads.emplace_back([&found, i] { found[i] = Discover(0.5); });
  for (std::thread& each : threads) each.join();
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], 2) << "call " << i;
}

// A discovery started inside a callback of another runs at once on the
// shared port beside it: it finds every tracker and ends before the outer
// one, instead of waiting for it to let the port go.
TEST(ApiPromises, ADiscoveryStartedInsideADiscoveryCallbackFindsEveryTracker) {
  struct Nested {
    NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
    std::once_flag once;
    NetrovaStatus started = NETROVA_E_TIMEOUT; // not started yet
    NetrovaDiscovery* inner = nullptr;
    std::atomic<int> found{0};
    std::atomic<bool> innerDone{false};
    std::atomic<bool> innerDoneFirst{false};
  } nested;
  nested.options.seconds = 0.5;
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 2.0;
  NetrovaDiscovery* outer = nullptr;
  ASSERT_EQ(netrova_discovery_start(
                &options,
                [](const NetrovaTracker*, void* user) {
                  auto* n = static_cast<Nested*>(user);
                  std::call_once(n->once, [n] {
                    n->started = netrova_discovery_start(
                        &n->options, [](const NetrovaTracker*, void* u) { ++static_cast<Nested*>(u)->found; },
                        [](void* u) { static_cast<Nested*>(u)->innerDone = true; }, n, &n->inner, nullptr);
                  });
                },
                [](void* user) {
                  auto* n = static_cast<Nested*>(user);
                  n->innerDoneFirst = n->innerDone.load();
                },
                &nested, &outer, nullptr),
            NETROVA_OK);
  EXPECT_EQ(netrova_discovery_wait(outer, -1, nullptr), NETROVA_OK);
  netrova_discovery_free(outer);
  ASSERT_EQ(nested.started, NETROVA_OK);
  EXPECT_EQ(netrova_discovery_wait(nested.inner, -1, nullptr), NETROVA_OK);
  netrova_discovery_free(nested.inner);
  EXPECT_EQ(nested.found, 2);
  EXPECT_TRUE(nested.innerDoneFirst) << "the inner discovery waited for the outer one";
}

// What a trace hook was given, and what netrova_set_trace said when the hook
// called it.
struct Traced {
  std::mutex lock;
  std::vector<NetrovaTraceDatagram> datagrams; // bytes copied into `bytes`
  std::vector<std::vector<unsigned char>> bytes;
  NetrovaStatus setFromInside = NetrovaStatus(-1);
};

void Trace(const NetrovaTraceDatagram* datagram, void* user) {
  auto* traced = static_cast<Traced*>(user);
  const NetrovaStatus inside = netrova_set_trace(nullptr, nullptr); // refused: it would wait for itself
  std::lock_guard<std::mutex> guard(traced->lock);
  traced->setFromInside = inside;
  traced->datagrams.push_back(*datagram);
  traced->bytes.emplace_back(datagram->bytes, datagram->bytes + datagram->length);
}

TEST(ApiPromises, TheTraceSeesTheRequestAndEachReplyUntilItIsCleared) {
  Traced traced;
  ASSERT_EQ(netrova_set_trace(Trace, &traced), NETROVA_OK);
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 0.5;
  options.requests = 1;
  NetrovaTracker trackers[8] = {NETROVA_TRACKER_INIT};
  size_t count = 0;
  ASSERT_EQ(netrova_discover(&options, trackers, 8, &count, nullptr), NETROVA_OK);
  ASSERT_EQ(netrova_set_trace(nullptr, nullptr), NETROVA_OK);
  const size_t seen = traced.datagrams.size();
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Discover(0.5), 2);
  EXPECT_EQ(traced.datagrams.size(), seen) << "traced after it was cleared";

  const std::vector<unsigned char> request = {0x80, 0x80, 0x80, 0x80, 0x9A, 0xF0, 0x85, 0x50,
                                              0x5F, 0x02, 0x00, 0x00, 0x81, 0x81, 0x81, 0x81};
  int sent = 0, fromHost = 0;
  std::vector<std::string> replies;
  for (size_t i = 0; i < seen; ++i) {
    const NetrovaTraceDatagram& d = traced.datagrams[i];
    EXPECT_EQ(d.port, unsigned(NETROVA_TRACKER_PORT));
    if (d.kind == NETROVA_TRACE_SENT) {
      ++sent;
      EXPECT_EQ(traced.bytes[i], request);
      EXPECT_STREQ(d.peer, "255.255.255.255");
      EXPECT_STREQ(d.via, "192.168.0.20");
      EXPECT_EQ(d.system_code, 0);
    } else if (d.kind == NETROVA_TRACE_FROM_HOST) {
      ++fromHost;
      EXPECT_STREQ(d.peer, "192.168.0.20");
    } else {
      EXPECT_EQ(d.kind, NETROVA_TRACE_REPLY) << d.peer << ": " << d.reason;
      EXPECT_EQ(d.length, 28u);
      replies.push_back(d.peer);
    }
  }
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(fromHost, 1);                    // the broadcast comes back to this host
  std::sort(replies.begin(), replies.end()); // traced as they came
  EXPECT_EQ(replies, (std::vector<std::string>{"192.168.0.168", "192.168.0.169"}));
  EXPECT_EQ(traced.setFromInside, NETROVA_E_IN_CALLBACK);
}

TEST(ApiPromises, AutoDetectConnectIsNeverTraced) {
  Traced traced;
  ASSERT_EQ(netrova_set_trace(Trace, &traced), NETROVA_OK);
  std::promise<int> listed;
  ASSERT_TRUE(autoDetectConnect(
      0.5,
      [](const NetrovaDetectResult* r, void* user) {
        static_cast<std::promise<int>*>(user)->set_value(r->count);
      },
      &listed, false));
  EXPECT_EQ(listed.get_future().get(), 2);
  ASSERT_EQ(netrova_set_trace(nullptr, nullptr), NETROVA_OK);
  EXPECT_TRUE(traced.datagrams.empty());
}

// A child forked while a discovery of the parent runs, and so while the
// parent holds the tracker port, uses the API itself once the parent has let
// the port go: it keeps neither the parent's turn nor its socket.
TEST(ApiPromises, AChildForkedDuringADiscoveryDiscoversOnceTheParentsHasEnded) {
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 1;
  NetrovaDiscovery* running = nullptr;
  int heard[2];
  ASSERT_EQ(pipe(heard), 0);
  ASSERT_EQ(
      netrova_discovery_start(
          &options, [](const NetrovaTracker*, void* fd) { (void)!write(*static_cast<int*>(fd), "t", 1); },
          nullptr, &heard[1], &running, nullptr),
      NETROVA_OK);
  char first;
  ASSERT_EQ(read(heard[0], &first, 1), 1); // a tracker answered: the port is held now
  int parentDone[2];
  ASSERT_EQ(pipe(parentDone), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20); // a child that hangs ends, and fails the test
    close(parentDone[1]);
    char byte;
    if (read(parentDone[0], &byte, 1) != 1) _exit(4);
    _exit(Discover(0.5) == 2 ? 0 : 1);
  }
  close(parentDone[0]);
  EXPECT_EQ(netrova_discovery_wait(running, -1, nullptr), NETROVA_OK);
  netrova_discovery_free(running);
  close(heard[0]);
  close(heard[1]);
  ASSERT_EQ(write(parentDone[1], "d", 1), 1);
  close(parentDone[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child did not end by itself";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not find both trackers";
}

int toParent = -1;

void SayTracker(const NetrovaTracker*, void*) {
  if (write(toParent, "T", 1) != 1) _exit(3);
}

void SlowExitHandler() {
  if (write(toParent, "X", 1) != 1) _exit(3);
  sleep(2); // the later requests of the discovery are answered meanwhile
}

// A host whose exit handler takes its time while a started discovery still
// runs: no callback comes once the exit has begun. The handler is the
// host's before its first call into the library (run alone, so that no
// other test has called before).
TEST(ApiPromises, NoCallbackComesOnceTheProcessHasBegunToExit) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(channel[0]);
    toParent = channel[1];
    std::atexit(SlowExitHandler); // before the library's own: runs after it
    NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
    options.seconds = 1.5;
    options.requests = 3; // one at once, the others while the exit handler waits
    NetrovaDiscovery* running = nullptr;
    if (netrova_discovery_start(&options, SayTracker, nullptr, nullptr, &running, nullptr) != NETROVA_OK)
      _exit(2);
    std::exit(0);
  }
  close(channel[1]);
  std::string heard;
  char byte;
  while (read(channel[0], &byte, 1) == 1) heard += byte;
  close(channel[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(heard.find('X'), std::string::npos) << "the exit handler did not run";
  EXPECT_EQ(heard.find('T', heard.find('X')), std::string::npos)
      << "a callback came during the exit: " << heard;
}

} // namespace
