// The trackers of a discovery as `netrova discover` prints them: fixed
// columns, CSV with a header, or a JSON array; an unknown hardware address
// is "-", empty and null there.
#pragma once

#include <string>
#include <vector>

#include "netrova_config.h"
#include "tools/netrova/host_networks.h"

namespace netrova {

// One line per tracker; `header` puts the columns' names first (for a
// person at a terminal, so that scripts read rows alone).
std::string TrackerRowsText(const std::vector<NetrovaTracker>& trackers, bool header);
std::string TrackerCsvText(const std::vector<NetrovaTracker>& trackers);
std::string TrackerJsonText(const std::vector<NetrovaTracker>& trackers);

// A plan template for `netrova apply --from-column new_address`: serial,
// address, mask and gateway (those of the host's network that holds the
// address; empty when none does), mac, status and an empty new_address.
std::string TrackerPlanText(const std::vector<NetrovaTracker>& trackers,
                            const std::vector<HostNetwork>& networks);

} // namespace netrova
