#include "link/link_messages.h"

namespace netrova {

namespace {

constexpr const char kSocketCaption[] = "Qev";
constexpr const char kStartCaption[] = "Socket client";

struct Entry {
  int code;
  const char* text;
};

const Entry kSocketErrors[] = {
    {10024, "No more socket descriptors are available."},
    {10036,
     "A blocking Windows Sockets 1.1 call is in progress, or the service provider is still "
     "processing a callback function."},
    {10041, "The specified protocol is the wrong type for this socket."},
    {10043, "The specified protocol is not supported."},
    {10044, "The specified socket type is not supported in this address family."},
    {10047, "The specified address family is not supported."},
    {10050, "The network subsystem or the associated service provider has failed."},
    {10055, "No buffer space is available. The socket cannot be created."},
    {10093, "A successful WSAStartup call must occur before using this function."},
};

} // namespace

LinkMessage SocketErrorMessage(int code) {
  for (const Entry& entry : kSocketErrors)
    if (entry.code == code) return {entry.text, kSocketCaption, kMessageOk | kMessageIconHand};
  return {"Unknown error.", kSocketCaption, kMessageOk};
}

bool MessageFor(const LinkError& error, LinkMessage* message) {
  switch (error.step) {
    case LinkStep::StartSockets:
      *message = {"Failed to start socket!", kStartCaption, kMessageOk};
      return true;
    case LinkStep::SocketVersion:
      *message = {"Socket version 1.1 is not supported!", kStartCaption, kMessageOk};
      return true;
    case LinkStep::CreateSocket:
      // Said with its code, since nothing else of the run will be: a start
      // that failed sends nothing. No code, no words.
      if (error.code == 0) return false;
      *message = SocketErrorMessage(error.code);
      return true;
    case LinkStep::StartReceiver: return false;
    case LinkStep::Bind:
    case LinkStep::SetBroadcast:
    case LinkStep::SetReceiveTimeout:
    case LinkStep::Send:
    case LinkStep::SetReuseAddress: *message = SocketErrorMessage(error.code); return true;
  }
  return false;
}

} // namespace netrova
