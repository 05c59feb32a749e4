#include "config/port_gate.h"

#include <random>

#include "platform/clock.h"

namespace netrova::config {

uint32_t PortRetryWaitMs(uint32_t meanMs) {
  uint32_t random = 0;
  try {
    // A fresh source each time: a generator's state would be the same in a
    // forked child as in its parent, and both would wait in step.
    std::random_device source;
    random = source();
  } catch (...) {
    random = uint32_t(platform::MonotonicMicros() * 2654435761u);
  }
  const uint32_t least = meanMs / 2;
  return least + (meanMs == 0 ? 0 : random % (meanMs + 1));
}

} // namespace netrova::config
