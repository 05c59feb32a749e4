// The trackers of one simulator: one per address, each with its serial.
// Answers discovery requests and obeys network-setting commands.
#pragma once

#include "tools/tracker-sim/interface_config.h"
#include "tools/tracker-sim/log.h"
#include "tools/tracker-sim/options.h"
#include "tools/tracker-sim/tracker_socket.h"

#include <string>
#include <vector>

namespace sim {

class Simulator {
 public:
  Simulator(const Options& options, Log& log, TrackerSocket& socket);

  // Puts every tracker's address on the interface.
  bool ConfigureAddresses();
  // Handles one received datagram.
  void Handle(const uint8_t* data, const Received& from);

 private:
  struct Tracker {
    uint32_t serial;
    Address address;
  };

  void Answer(const Received& from);
  void Flood(const Received& from);
  void Obey(const uint8_t* data, const Received& from);
  void Readdress(Tracker& tracker, const Address& address, std::optional<uint32_t> gateway,
                 const std::string& what);

  const Options& options_;
  Log& log_;
  TrackerSocket& socket_;
  InterfaceConfig interface_;
  std::vector<Tracker> trackers_;
  uint32_t status_;      // the status word of the next answer
  uint32_t ignored_ = 0; // commands heard and not obeyed so far (--ignore-commands)
};

} // namespace sim
