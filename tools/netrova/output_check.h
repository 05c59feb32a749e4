// Whether anyone still reads standard output, seen without writing to it:
// a command that writes only when something changes (watch) learns so once
// a round that the reader of its pipe has gone.
#pragma once

namespace netrova {

// True when standard output is a pipe whose reading end is closed. Any
// other output (a terminal, a file, a pipe still read) gives false.
bool StandardOutputReaderGone();

} // namespace netrova
