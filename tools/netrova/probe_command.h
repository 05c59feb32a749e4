// `netrova probe`: asks the reachability probe whether an address answers.
#pragma once

namespace netrova {

// Runs the command on the arguments that follow the word `probe`
// (argv[0] is the first of them). Prints `answered` (with the round-trip
// time) or `silent` and returns 0 or 1; says why no request could be sent
// and returns 4; returns 2 for wrong arguments and for an address that is
// no host's; `interrupted` and 130 when stopped.
int RunProbeCommand(int argc, char** argv);

} // namespace netrova
