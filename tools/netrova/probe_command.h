// `netrova probe`: asks the reachability probe whether an address answers.
#pragma once

namespace netrova {

// Runs the command on the arguments that follow the word `probe`
// (argv[0] is the first of them). Prints `answered` or `silent` and returns
// 0 or 1; says on standard error why no request could be sent and returns 4;
// prints a usage line and returns 2 when the arguments are wrong; prints the
// usage and returns 0 for --help.
int RunProbeCommand(int argc, char** argv);

} // namespace netrova
