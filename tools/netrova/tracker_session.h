// The command line's own use of the socket engine: discover in rounds, to
// find a tracker by its serial before a command and to see where it answers
// afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/sock_server.h"
#include "platform/event.h"

namespace netrova {

class TrackerSession {
 public:
  TrackerSession();
  ~TrackerSession(); // stops the receiver and closes the socket
  TrackerSession(const TrackerSession&) = delete;
  TrackerSession& operator=(const TrackerSession&) = delete;

  // Takes the tracker port, waiting up to 3 s while another program holds
  // it; false with the reason in words.
  bool Open(std::string* error);

  // One answer to a discovery request: which serial, from which address.
  struct Sighting {
    uint32_t serial = 0;
    std::string address;
  };

  // Sends one discovery request and gathers the distinct answers (serial
  // and address) that arrive within `seconds`, in the order first heard.
  std::vector<Sighting> Round(double seconds);

  // Takes and drops every answer that arrives within `seconds`, sending
  // nothing: what comes before a command had time to act says nothing of it.
  void Ignore(double seconds);

  CSockServer& Engine() { return *engine_; }

 private:
  // Hands every answer that arrives within `seconds` to take(serial, address).
  template <typename Take>
  void Gather(double seconds, Take take);

  platform::Event reply_;
  std::unique_ptr<CSockServer> engine_;
};

// Writes what the engine ran into to standard error, in the system's own
// words (the texts and captions of its messages).
void PrintLinkErrors(const LinkResult& result);

// Whether `result` says that another program holds the tracker port.
bool TrackerPortTaken(const LinkResult& result);

} // namespace netrova
