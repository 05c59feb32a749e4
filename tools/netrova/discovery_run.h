// One discovery through the library's configuration API, for the commands
// that list trackers: every tracker that answered (no limit), sorted by
// address, or what kept the discovery from running.
#pragma once

#include <functional>
#include <vector>

#include "netrova_config.h"
#include "tools/netrova/stop_request.h"

namespace netrova {

struct DiscoveryRun {
  NetrovaStatus code = NETROVA_OK; // NETROVA_E_CANCELLED when `stop` came
  NetrovaError error{};
  std::vector<NetrovaTracker> trackers;
};

// Runs one discovery with `options`. While it runs, `tick` (when given) is
// called on this thread about every 250 ms with the seconds gone; `stop`
// (when given) ends it early.
DiscoveryRun RunDiscovery(const NetrovaDiscoverOptions& options, StopRequest* stop,
                          const std::function<void(double)>& tick);

// The line the command line says for an engine failure: "netrova: sending:
// Network is unreachable (errno 101)"; nothing for a failure without a
// failed step.
void PrintEngineFailure(const NetrovaError& error);

// The same words without the leading "netrova: ", empty when there are none.
std::string EngineFailureWords(const NetrovaError& error);

} // namespace netrova
