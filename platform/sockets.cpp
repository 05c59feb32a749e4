// The parts of Socket that are the same on every platform.
#include "platform/sockets.h"

#ifndef _WIN32
#include <arpa/inet.h>
#endif

namespace netrova::platform {

// Both arguments are in host order and stored in network order: 0x7F000001 becomes the bytes 7F 00
// 00 01, 127.0.0.1.
sockaddr_in SocketAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this check a self-move would close the very handle it should keep.
  if (this != &other) {
    Close();
    // Release empties `other`, so only one Socket closes the handle.
    handle_ = other.Release();
  }
  return *this;
}

SocketHandle Socket::Release() {
  SocketHandle h = handle_;
  handle_ = kNoSocket;
  return h;
}

void Socket::Close() {
  if (handle_ != kNoSocket) CloseSocketHandle(handle_);
  handle_ = kNoSocket;
}

bool Socket::Bind(uint32_t address, uint16_t port) {
  sockaddr_in sa = SocketAddress(address, port);
  return ::bind(handle_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

} // namespace netrova::platform
