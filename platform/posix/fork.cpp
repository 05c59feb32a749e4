#include "platform/fork.h"

#include <pthread.h>

#include "platform/posix/event_fork.h"

namespace netrova::platform {

void AtFork(void (*prepare)(), void (*parent)(), void (*child)()) {
  // Handlers registered later prepare first and renew last: the events'
  // own go in before anyone else's.
  ReadyEventsForFork();
  pthread_atfork(prepare, parent, child);
}

} // namespace netrova::platform
