// What the network tests need from the sandbox LAN they run in
// (scripts/sandbox-lan): the guard that keeps them out of the machine's own
// network, and the files of the LAN directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netrova::test {

// Ends the process with a message unless it runs inside a sandbox LAN: the
// LAN's variables must be set and, natively, this process must be in the
// LAN's host namespace (on Windows the Wine runner checks the namespace).
void RequireSandbox();

// NETROVA_LAN, NETROVA_LAN_DIR and friends; empty when unset.
std::string Env(const char* name);

// A file of the LAN directory (simulator logs), as a path this platform opens.
std::string LanFile(const std::string& name);

// All lines of a text file, without line ends; empty when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

// True when `path` holds a line equal to `line`.
bool HasLine(const std::string& path, const std::string& line);

// The log of the simulator that owns `address` ("192.168.0.210"): the
// tracker-N.log of the LAN directory with a line "tracker ... at ADDRESS/...".
// Empty when there is none.
std::string TrackerLogFor(const std::string& address);

// Waits up to 10 s until the simulator that owns `address` has logged
// `count` lines that begin with `start` since the LAN began. The log is
// another process's file: it is read again every 25 ms.
bool AwaitTrackerLines(const std::string& address, const std::string& start, size_t count = 1);

// "80 80 80 80 9A ...": bytes as the simulator logs them.
std::string HexText(const uint8_t* data, size_t length);

} // namespace netrova::test
