// What Wine lets any program drain: the plainest fast Winsock receive loop
// (wait on the socket's network event, then recvfrom until WSAEWOULDBLOCK),
// one thread, no engine. Prints how many datagrams of one discovery's flood
// it received and how many the kernel dropped, for tests/bench/flood-figures
// to set beside the engine's figures under Wine.
//
//   winsock_loop_bench
#include <winsock2.h>
#include <windows.h>

#include <cstdio>

#include "link/datagram.h"
#include "tests/support/kernel_drops.h"
#include "tests/support/sandbox.h"

int main() {
  netrova::test::RequireSandbox();
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(netrova::kTrackerPort);
  const int on = 1, buffer = 8 << 20; // as the engine asks
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
    std::printf("  plain Winsock loop: no socket (%d)\n", WSAGetLastError());
    return 1;
  }
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
  WSAEVENT readable = WSACreateEvent();
  WSAEventSelect(s, readable, FD_READ);

  uint8_t request[netrova::kRequestSize];
  netrova::BuildDiscoveryRequest(request, sizeof request);
  sockaddr_in everyone = local;
  everyone.sin_addr.s_addr = INADDR_BROADCAST;
  const long dropsBefore = netrova::test::KernelReceiveDrops();
  sendto(s, reinterpret_cast<const char*>(request), sizeof request, 0, reinterpret_cast<sockaddr*>(&everyone),
         sizeof everyone);
  long received = 0, tooLong = 0;
  char datagram[netrova::kMaxDatagram];
  // Until the LAN has been quiet for 3 s.
  while (WaitForSingleObject(readable, 3000) == WAIT_OBJECT_0) {
    WSAResetEvent(readable);
    for (;;) {
      sockaddr_in from;
      int size = sizeof from;
      if (recvfrom(s, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &size) >= 0)
        ++received;
      else if (WSAGetLastError() == WSAEMSGSIZE)
        ++tooLong; // received too, and gone
      else if (WSAGetLastError() == WSAEWOULDBLOCK)
        break;
    }
  }
  std::printf("  plain Winsock loop, received: %ld datagrams (%ld of them too long)\n", received + tooLong,
              tooLong);
  std::printf("  plain Winsock loop, kernel drops: %ld\n", netrova::test::KernelReceiveDrops() - dropsBefore);
  closesocket(s);
  WSACloseEvent(readable);
  WSACleanup();
  return 0;
}
