/*
 * Builds a trace line from left to right: time and direction, peer and port, an optional `via`
 * part, size, what became of the datagram, then its bytes. Size and hex are left out when the
 * datagram has no bytes pointer.
 */
#include "tools/netrova/datagram_lines.h"

#include <cstdio>

namespace netrova {

namespace {

// The bytes in hex, a group of four (one word of the frame) at a time.
std::string HexWords(const unsigned char* bytes, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    // Room for a leading blank, two digits and the terminating null: exactly four.
    char byte[4];
    // The blank goes before bytes 4, 8, 12 and so on, so 16 bytes make four groups with no blank
    // at either end.
    std::snprintf(byte, sizeof byte, "%s%02X", i > 0 && i % 4 == 0 ? " " : "", bytes[i]);
    out += byte;
  }
  return out;
}

} // namespace

std::string DatagramLine(const NetrovaTraceDatagram& datagram, double seconds, const std::string& notSent) {
  char time[32];
  // A negative time shows as +0.000.
  std::snprintf(time, sizeof time, "+%.3f", seconds < 0 ? 0.0 : seconds);
  const bool sent = datagram.kind == NETROVA_TRACE_SENT;
  std::string line = std::string(time) + (sent ? " > " : " < ") +
                     (datagram.peer[0] != '\0' ? datagram.peer : "?") + ":" + std::to_string(datagram.port);
  if (datagram.via[0] != '\0') line += std::string(" via ") + datagram.via;
  const bool whole = datagram.bytes != nullptr;
  if (whole) line += ", " + std::to_string(datagram.length) + (datagram.length == 1 ? " byte" : " bytes");
  switch (datagram.kind) {
    case NETROVA_TRACE_SENT:
      if (datagram.system_code != 0) line += ", not sent (" + (notSent.empty() ? "refused" : notSent) + ")";
      break;
    case NETROVA_TRACE_REPLY: break;
    case NETROVA_TRACE_FROM_HOST: line += ", dropped (from this host)"; break;
    default:
      line += std::string(", dropped (") +
              (datagram.reason != nullptr && datagram.reason[0] != '\0' ? datagram.reason : "no reply") + ")";
      break;
  }
  if (whole && datagram.length > 0) line += ": " + HexWords(datagram.bytes, datagram.length);
  return line + "\n";
}

} // namespace netrova
