// -v, --verbose: each datagram of the tracker port, sent or received, as a
// line on standard error, while standard output stays the command's result.
#pragma once

#include "tools/netrova/command_line.h"

namespace netrova {

// The option of every command that sends.
constexpr OptionSpec kVerboseOption{"--verbose", 'v', nullptr};

// While it lives, with `on`, every datagram of this process's calls of the
// library is printed on standard error, a whole line a write.
class VerboseDatagrams {
 public:
  explicit VerboseDatagrams(bool on);
  ~VerboseDatagrams(); // when it returns, no line comes any more

  struct Clock {
    double start; // seconds on a monotonic clock
    bool grouped; // standard error is a terminal: the bytes in words of four
  };
  VerboseDatagrams(const VerboseDatagrams&) = delete;
  VerboseDatagrams& operator=(const VerboseDatagrams&) = delete;

 private:
  bool on_;
  Clock clock_;
};

} // namespace netrova
