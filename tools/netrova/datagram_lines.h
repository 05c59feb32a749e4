// How -v (--verbose) shows a datagram of the tracker port: one line each.
#pragma once

#include <string>

#include "netrova_config.h"

namespace netrova {

// One datagram as a line (with its newline), `seconds` after the command
// began: "+0.003 > 255.255.255.255:40975 via 192.168.0.20, 16 bytes:
// 808080809af085505f02000081818181" for one sent, "<" and the sender for
// one received, with what was dropped and why. `notSent` is the system's
// words for a datagram the system refused (system_code nonzero). `grouped`
// (for a terminal): the bytes in words of four, "80808080 9af08550 ...".
std::string DatagramLine(const NetrovaTraceDatagram& datagram, double seconds, const std::string& notSent,
                         bool grouped = false);

} // namespace netrova
