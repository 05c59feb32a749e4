#include "platform/thread.h"

#include <pthread.h>

#include "platform/event.h"

namespace netrova::platform {

namespace {

class SystemStarter final : public ThreadStarter {
 public:
  constexpr SystemStarter() = default;
  bool Create(NativeThread* thread, NativeThreadEntry entry, void* argument) override {
    return pthread_create(thread, nullptr, entry, argument) == 0;
  }
};

// Made at compile time and never destroyed: threads start at exit too, and a
// function-local static would leave a record of the C++ runtime behind.
SystemStarter systemStarter;

} // namespace

ThreadStarter& SystemThreadStarter() { return systemStarter; }

struct Thread::Impl {
  pthread_t thread{};
  bool started = false;
  std::function<void()> body;
  Event ended;
};

namespace {
void* Run(void* argument) {
  auto* impl = static_cast<Thread::Impl*>(argument);
  impl->body();
  impl->ended.Set();
  return nullptr;
}
} // namespace

Thread::Thread() : impl_(new Impl) {}

Thread::~Thread() {
  if (Started()) JoinFor(kWaitForever);
}

bool Thread::Start(std::function<void()> body) {
  if (impl_->started) return false;
  impl_->body = std::move(body);
  impl_->ended.Reset();
  if (!ChosenThreadStarter().Create(&impl_->thread, Run, impl_.get())) return false;
  impl_->started = true;
  return true;
}

bool Thread::Started() const { return impl_->started; }

bool Thread::JoinFor(uint32_t timeoutMs) {
  if (!impl_->started) return true;
  Event* ended = &impl_->ended;
  // A time-out leaves `started` true, so the owner can wait again or call Terminate.
  if (WaitAny(&ended, 1, timeoutMs) == kWaitTimedOut) return false;
  pthread_join(impl_->thread, nullptr);
  impl_->started = false;
  return true;
}

void Thread::Terminate() {
  if (!impl_->started) return;
  // The last resort for a thread that ignored its stop request: cancellation
  // ends it at its next blocking call.
  pthread_cancel(impl_->thread);
  pthread_join(impl_->thread, nullptr);
  impl_->started = false;
}

namespace {
void* RunDetached(void* argument) {
  // Takes over the heap copy made by StartDetachedThread, so it is freed once the body is done.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return nullptr;
}
} // namespace

bool StartDetachedThread(std::function<void()> body) {
  auto* owned = new std::function<void()>(std::move(body));
  pthread_t thread;
  if (!ChosenThreadStarter().Create(&thread, RunDetached, owned)) {
    delete owned;
    return false;
  }
  pthread_detach(thread);
  return true;
}

} // namespace netrova::platform
