// The dry run of set-ip and set-dhcp: the setting judged against the
// network as apply's dry run judges one row (the tracker found, from one
// address; the new address free and within this host's reach), nothing sent.
#pragma once

#include <cstdint>
#include <string>

#include "tools/netrova/outcome.h"
#include "tools/netrova/stop_request.h"

namespace netrova {

struct SetDryRun {
  uint32_t serial = 0;
  bool dhcp = false;
  std::string address, mask, gateway; // dotted; a static setting only
  std::string at;                     // --at, dotted; empty when not given
  bool noCheck = false;               // the checks of the new address are not run
  bool offLink = false;               // a setting out of this host's reach may go
  double probeSeconds = 0;            // 0: the library's 5 s
};

// True when every check passes; false with what the real command would
// end with in `refusal`, in its words. A stop ends it as interrupted, with
// nothing sent.
bool CheckSetDryRun(const SetDryRun& request, StopRequest* stop, Outcome* refusal);

} // namespace netrova
