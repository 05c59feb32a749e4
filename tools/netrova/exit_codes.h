// The exit codes every netrova command keeps.
#pragma once

namespace netrova {

constexpr int kExitOk = 0;
constexpr int kExitNotFound = 1;      // nothing found, silent, unconfirmed, address in use
constexpr int kExitUsage = 2;         // bad arguments or a setting the rules refuse
constexpr int kExitNetworkError = 3;  // the port or the network could not be used
constexpr int kExitCannotCheck = 4;   // a check that must come first could not run (no probe possible)
constexpr int kExitOutputLost = 1;    // standard output can no longer be written
constexpr int kExitInterrupted = 130; // stopped by SIGINT or SIGTERM (128 + SIGINT, as shells say it)

} // namespace netrova
