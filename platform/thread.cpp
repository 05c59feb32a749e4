// What both thread implementations share.
#include "platform/thread.h"

#include <atomic>

namespace netrova::platform {

namespace {
std::atomic<ThreadStarter*> chosen{nullptr};
} // namespace

void ChooseThreadStarter(ThreadStarter* starter) { chosen.store(starter); }

ThreadStarter& ChosenThreadStarter() {
  ThreadStarter* starter = chosen.load();
  return starter != nullptr ? *starter : SystemThreadStarter();
}

} // namespace netrova::platform
