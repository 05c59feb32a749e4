// The one table of what the user is told when the socket engine fails: the
// texts and captions of the messages, and the kind of box each is shown in.
// Pure: the boundaries (the dialogs, autoDetectConnect, the command line)
// show or print them.
#pragma once

#include "link/link_result.h"

namespace netrova {

// The box types the messages use (the Win32 values).
constexpr unsigned kMessageOk = 0x0;
constexpr unsigned kMessageIconHand = 0x10;

struct LinkMessage {
  const char* text;
  const char* caption;
  unsigned type;
};

// The message for `error`. False for the steps that are silent (no socket,
// no receive thread): nothing is shown for them.
bool MessageFor(const LinkError& error, LinkMessage* message);

// The text of a Winsock error code under the caption "Qev": the table's
// entry, or "Unknown error." for any other code.
LinkMessage SocketErrorMessage(int code);

} // namespace netrova
