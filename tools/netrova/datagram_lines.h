// How -v (--verbose) shows a datagram of the tracker port: one line each.
#pragma once

#include <string>

#include "netrova_config.h"

namespace netrova {

// One datagram as a line (with its newline), `seconds` after the command
// began: "+0.003 > 255.255.255.255:40975 via 192.168.0.20, 16 bytes:
// 80808080 9AF08550 5F020000 81818181" for one sent, "<" and the sender for
// one received, with what was dropped and why. `notSent` is the system's
// words for a datagram the system refused (system_code nonzero).
std::string DatagramLine(const NetrovaTraceDatagram& datagram, double seconds, const std::string& notSent);

} // namespace netrova
