// What a process holds, for tests that check that runs leave nothing behind.
#pragma once

#include <vector>

namespace netrova::test {

// Threads of this process (a snapshot).
int ProcessThreadCount();

#ifdef _WIN32
// The identifiers of this process's threads (a snapshot), in rising order.
std::vector<unsigned long> ProcessThreadIds();
#endif

// Open handles (Windows) or file descriptors (Linux) of this process; -1
// where the system does not count them (Wine answers 0 for every process).
int ProcessHandleCount();

// The same from the system's list of every process's handles, which Wine
// keeps too; -1 where it cannot be read.
int ListedHandleCount();

} // namespace netrova::test
