/*
 * Accepts three fork handlers and drops them, since Windows has no fork().
 */
#include "platform/fork.h"

namespace netrova::platform {

void AtFork(void (*)(), void (*)(), void (*)()) {}

} // namespace netrova::platform
