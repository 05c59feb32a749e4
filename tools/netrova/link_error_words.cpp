/*
 * Words a socket failure as one line for the command line. LinkErrorLine takes caption and text
 * from MessageFor, adds the failed step through StepWords and, for a nonzero code, the number and
 * words from WinsockErrorText.
 */
#include "tools/netrova/link_error_words.h"

#include "detect/link_messages.h"
#include "platform/sockets.h"

namespace netrova {

namespace {

// There is no default case; a value outside the list falls through to the general words after the
// switch.
const char* StepWords(LinkStep step) {
  switch (step) {
    case LinkStep::StartSockets: return "starting sockets";
    case LinkStep::SocketVersion: return "starting sockets";
    case LinkStep::CreateSocket: return "making the socket";
    case LinkStep::Bind: return "taking port 40975";
    case LinkStep::SetBroadcast: return "allowing broadcasts";
    case LinkStep::SetReceiveTimeout: return "setting the receive time-out";
    case LinkStep::StartReceiver: return "starting the receive thread";
    case LinkStep::Send: return "sending";
    case LinkStep::SetReuseAddress: return "sharing the port";
  }
  return "a socket call";
}

// The codes a LAN's troubles give; others are said by number only.
const char* CodeWords(int code) {
  namespace wsa = platform::wsa;
  switch (code) {
    case wsa::kAccessDenied: return "access denied";
    case wsa::kAddressInUse: return "the address is in use";
    case wsa::kAddressNotAvailable: return "the address is not available on this host";
    case wsa::kNetworkDown: return "the network is down";
    case wsa::kNetworkUnreachable: return "the network is unreachable";
    case wsa::kHostUnreachable: return "the host is unreachable";
    case wsa::kNoBufferSpace: return "no buffer space";
    case wsa::kTooManySockets: return "no more sockets";
    case wsa::kMessageSize: return "the message is too long";
    // nullptr tells WinsockErrorText to leave the number without words.
    default: return nullptr;
  }
}

} // namespace

std::string LinkErrorLine(const LinkError& error) {
  LinkMessage message;
  // MessageFor returns false for a step without a message; the empty line then means there is
  // nothing to print.
  if (!MessageFor(error, &message)) return {};
  std::string line = std::string(message.caption) + ": " + message.text + " (" + StepWords(error.step);
  // Code 0 adds nothing, so the brackets hold the step alone. Bind with 10013 gives "(taking port
  // 40975: Winsock error 10013, access denied)".
  if (error.code != 0) line += ": " + WinsockErrorText(error.code);
  return line + ")";
}

std::string WinsockErrorText(int code) {
  std::string text = "Winsock error " + std::to_string(code);
  if (const char* words = CodeWords(code)) text += std::string(", ") + words;
  return text;
}

} // namespace netrova
