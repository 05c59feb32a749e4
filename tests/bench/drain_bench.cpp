// Compares two ways of draining a UDP socket on Linux after poll() reports
// it readable: recvfrom until EAGAIN, and recvmmsg in batches. Each round
// broadcasts one discovery request and drains the flood that answers it
// until the LAN has been quiet for 2 s. Runs in a sandbox LAN with a
// flooding tracker-sim (scripts/bench).
//
//   drain_bench [ROUNDS]
//
// With --burst N the LAN holds N trackers that answer each request once,
// all within milliseconds, and the socket's buffer is left at the 1 MB the
// engine used to ask for, too small to hold them: what each drain loses to a
// full buffer then shows how fast it is, as counts rather than times.
//
//   drain_bench ROUNDS --burst N
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/datagram.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "tests/support/kernel_drops.h"
#include "tests/support/sandbox.h"

using netrova::platform::MonotonicMicros;

namespace {

constexpr size_t kBatch = 64;
constexpr int kQuietMs = 2000;
constexpr int kBufferBytes = 1 << 20; // asked for; Linux doubles it

double ThreadCpuMicros() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Outcome {
  size_t datagrams = 0;
  size_t wakes = 0;
  double cpuMicros = 0;
  uint64_t firstToLastMicros = 0;
  uint64_t drainMicros = 0; // inside the drain calls only
  long drops = 0;
};

// One datagram per call until the socket has none.
size_t DrainWithRecvfrom(int fd, uint8_t* buffer) {
  size_t taken = 0;
  for (;;) {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t n = recvfrom(fd, buffer, netrova::kMaxDatagram, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) return taken;
    ++taken;
  }
}

// Up to kBatch datagrams per call until the socket has none.
size_t DrainWithRecvmmsg(int fd, uint8_t* buffers) {
  mmsghdr messages[kBatch];
  iovec slices[kBatch];
  sockaddr_in from[kBatch];
  size_t taken = 0;
  for (;;) {
    for (size_t i = 0; i < kBatch; ++i) {
      slices[i] = {buffers + i * netrova::kMaxDatagram, netrova::kMaxDatagram};
      messages[i] = {};
      messages[i].msg_hdr.msg_iov = &slices[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      messages[i].msg_hdr.msg_name = &from[i];
      messages[i].msg_hdr.msg_namelen = sizeof from[i];
    }
    const int n = recvmmsg(fd, messages, kBatch, MSG_DONTWAIT, nullptr);
    if (n <= 0) return taken;
    taken += size_t(n);
    if (size_t(n) < kBatch) return taken;
  }
}

// `backlogMs` > 0: after each wake the drain waits that long first, as a
// busy receiver would, so that it meets a full socket buffer; its speed is
// then the drain's own and not the emitter's.
Outcome Round(bool batched, int backlogMs) {
  netrova::platform::Socket socket = netrova::platform::Socket::Open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (!socket.Bind(0, netrova::kTrackerPort) || !socket.SetInt(SOL_SOCKET, SO_BROADCAST, 1)) {
    std::perror("drain_bench: socket");
    std::exit(1);
  }
  socket.SetInt(SOL_SOCKET, SO_RCVBUF, kBufferBytes);
  std::vector<uint8_t> buffers(kBatch * netrova::kMaxDatagram);
  uint8_t request[netrova::kRequestSize];
  netrova::BuildDiscoveryRequest(request, sizeof request);

  Outcome outcome;
  const long dropsBefore = netrova::test::KernelReceiveDrops();
  const double cpuBefore = ThreadCpuMicros();
  socket.SendTo(request, sizeof request, 0xFFFFFFFF, netrova::kTrackerPort);
  uint64_t first = 0, last = 0;
  for (;;) {
    pollfd fd = {socket.Handle(), POLLIN, 0};
    if (poll(&fd, 1, kQuietMs) != 1) break;
    if (backlogMs > 0) poll(nullptr, 0, backlogMs);
    const uint64_t start = MonotonicMicros();
    const size_t taken = batched ? DrainWithRecvmmsg(socket.Handle(), buffers.data())
                                 : DrainWithRecvfrom(socket.Handle(), buffers.data());
    outcome.drainMicros += MonotonicMicros() - start;
    if (taken == 0) continue;
    last = MonotonicMicros();
    if (first == 0) first = last;
    ++outcome.wakes;
    outcome.datagrams += taken;
  }
  outcome.cpuMicros = ThreadCpuMicros() - cpuBefore;
  outcome.firstToLastMicros = last - first;
  outcome.drops = netrova::test::KernelReceiveDrops() - dropsBefore;
  return outcome;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Compare(int rounds, int backlogMs) {
  std::vector<double> cpu[2], rate[2], drain[2], perWake[2];
  long drops[2] = {0, 0};
  for (int r = 0; r < rounds; ++r)
    for (int batched = 0; batched < 2; ++batched) { // alternating, so that both meet the same load
      const Outcome o = Round(batched == 1, backlogMs);
      if (o.datagrams == 0) continue;
      cpu[batched].push_back(o.cpuMicros / double(o.datagrams));
      rate[batched].push_back(double(o.datagrams) * 1e6 / double(std::max<uint64_t>(o.firstToLastMicros, 1)));
      drain[batched].push_back(double(o.datagrams) * 1e6 / double(std::max<uint64_t>(o.drainMicros, 1)));
      perWake[batched].push_back(double(o.datagrams) / double(o.wakes));
      drops[batched] += o.drops;
    }
  const char* names[2] = {"recvfrom until EAGAIN", "recvmmsg, 64 per call"};
  if (backlogMs == 0)
    std::printf("drain as the flood arrives, median of %d rounds each (alternating)\n", rounds);
  else
    std::printf("drain of a full buffer (%d ms pause before each drain), median of %d rounds each\n",
                backlogMs, rounds);
  for (int m = 0; m < 2; ++m)
    std::printf(
        "  %-22s  CPU %.2f us/datagram, received %.0f/s, inside the drain %.0f/s, %.1f per wake, "
        "kernel drops %ld\n",
        names[m], Median(cpu[m]), Median(rate[m]), Median(drain[m]), Median(perWake[m]), drops[m]);
}

} // namespace

// Each round one request to `trackers` trackers, both drains alternating:
// received of `trackers` and kernel drops, median and worst.
void CompareBurst(int rounds, size_t trackers) {
  std::vector<double> received[2], drops[2];
  for (int r = 0; r < rounds; ++r)
    for (int batched = 0; batched < 2; ++batched) {
      const Outcome o = Round(batched == 1, 0);
      // The first datagram is the request itself, heard back before any reply.
      received[batched].push_back(double(o.datagrams) - 1);
      drops[batched].push_back(double(o.drops));
    }
  std::printf(
      "drain of a burst of %zu replies to one request into a buffer of %d bytes (asked %d), "
      "%d rounds each (alternating)\n",
      trackers, 2 * kBufferBytes, kBufferBytes, rounds);
  const char* names[2] = {"recvfrom until EAGAIN", "recvmmsg, 64 per call"};
  for (int m = 0; m < 2; ++m) {
    double sum = 0;
    int whole = 0;
    for (double r : received[m]) {
      sum += r;
      if (r >= double(trackers)) ++whole;
    }
    std::printf(
        "  %-22s  replies received mean %.0f, worst %.0f of %zu, all in %d of %d rounds; "
        "kernel drops median %.0f, worst %.0f\n",
        names[m], sum / double(received[m].size()), *std::min_element(received[m].begin(), received[m].end()),
        trackers, whole, rounds, Median(drops[m]), *std::max_element(drops[m].begin(), drops[m].end()));
  }
}

int main(int argc, char** argv) {
  netrova::test::RequireSandbox();
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (argc > 3 && std::string(argv[2]) == "--burst") {
    CompareBurst(rounds, size_t(std::atoi(argv[3])));
    return 0;
  }
  Compare(rounds, 0);
  Compare(rounds, 10);
  return 0;
}
