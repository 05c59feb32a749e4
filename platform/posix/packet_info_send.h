// One datagram sent with its packet information (IP_PKTINFO) in the same
// call: the interface it leaves through, or the source address it carries,
// travel with that datagram alone, so the socket keeps no state that could
// steer a later send. Shared by the engine's sockets and the simulator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace netrova::platform {

// Sends `length` bytes from `data` to `address`:`port` (host order) on the
// socket `fd`, leaving through interface `interfaceIndex` (0: as routed) with
// `source` as its source address (0: the interface's). True when the whole
// datagram went; errno says why not.
bool SendWithPacketInfo(int fd, const uint8_t* data, size_t length, uint32_t address, uint16_t port,
                        uint32_t interfaceIndex, uint32_t source, int flags);

} // namespace netrova::platform
