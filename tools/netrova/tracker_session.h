// The command line's own use of the socket engine: find one tracker by its
// serial, send it a command, and watch for its answer afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/sock_server.h"
#include "platform/event.h"

namespace netrova {

class TrackerSession {
 public:
  TrackerSession();
  ~TrackerSession(); // stops the receiver and closes the socket
  TrackerSession(const TrackerSession&) = delete;
  TrackerSession& operator=(const TrackerSession&) = delete;

  // Takes the tracker port; false with the reason in words.
  bool Open(std::string* error);

  // Discovers, asking again every second, until `serial` answers from an
  // address other than `notAt` (and equal to `at`, when given), for at most
  // `seconds`. Gives the address it answered from.
  bool AwaitAnswer(uint32_t serial, const std::string& at, const std::string& notAt, double seconds,
                   std::string* answeredFrom);

  CSockServer& Engine() { return *engine_; }

 private:
  platform::Event reply_;
  std::unique_ptr<CSockServer> engine_;
};

// Writes what the engine ran into to standard error, in the system's own
// words (the texts and captions of its messages).
void PrintLinkErrors(const LinkResult& result);

// Whether another program holds the tracker port. Sockets must be started.
bool TrackerPortTaken();

} // namespace netrova
