#include "platform/fork.h"

#include <pthread.h>

namespace netrova::platform {

void AtFork(void (*prepare)(), void (*parent)(), void (*child)()) { pthread_atfork(prepare, parent, child); }

} // namespace netrova::platform
