// Runs a helper program (ip, udhcpc) to completion.
#pragma once

#include <string>
#include <vector>

namespace sim {

// Runs argv[0] (searched in PATH) with `extra_env` added to the environment
// and `input` on its standard input, with an empty signal mask. Returns the
// exit status, or -1 when it could not run or died from a signal.
int RunProgram(const std::vector<std::string>& argv, const std::string& input = std::string(),
               const std::vector<std::string>& extra_env = {});

} // namespace sim
