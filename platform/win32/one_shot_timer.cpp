// The multimedia timer sets the event itself (TIME_CALLBACK_EVENT_SET): no
// code of ours runs on the timer's thread, so nothing is left to call into
// once the timer is killed or the module unloaded.
#include "platform/one_shot_timer.h"

#include "platform/win32/event_impl.h"

#include <mmsystem.h>

namespace netrova::platform {

struct OneShotTimer::Impl {
  MMRESULT id = 0;
};

OneShotTimer::OneShotTimer() : impl_(new Impl) {}
OneShotTimer::~OneShotTimer() { Cancel(); }

bool OneShotTimer::Start(uint32_t delayMs, Event& event) {
  Cancel();
  impl_->id = timeSetEvent(delayMs, 0, reinterpret_cast<LPTIMECALLBACK>(NativeHandle(event)), 0,
                           TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
  return impl_->id != 0;
}

void OneShotTimer::Cancel() {
  if (impl_->id != 0) timeKillEvent(impl_->id);
  impl_->id = 0;
}

} // namespace netrova::platform
