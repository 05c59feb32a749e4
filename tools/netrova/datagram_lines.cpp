#include "tools/netrova/datagram_lines.h"

#include <cstdio>

#include "tools/netrova/hex_text.h"

namespace netrova {

std::string DatagramLine(const NetrovaTraceDatagram& datagram, double seconds, const std::string& notSent,
                         bool grouped) {
  char time[32];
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
  if (whole && datagram.length > 0)
    line += ": " + (grouped ? HexWordsText(datagram.bytes, datagram.length)
                            : HexText(datagram.bytes, datagram.length));
  return line + "\n";
}

} // namespace netrova
