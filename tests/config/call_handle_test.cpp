// A started call of the C face (config/c_api_handle): its callbacks never
// come after a cancel, a wait is bounded by the callback that runs, a free
// from its own callback does not wait, and a blocking wait from a callback
// is refused. No network: the bodies only deliver callbacks.
#include <gtest/gtest.h>

#include <atomic>

#include "config/c_api_handle.h"
#include "platform/event.h"

namespace netrova::c_api {
namespace {

constexpr uint32_t kBoundMs = 5000; // a bound for what must come far sooner

bool Comes(platform::Event& event) {
  platform::Event* events[] = {&event};
  return platform::WaitAny(events, 1, kBoundMs) == 0;
}

// A call whose end the test sees: it says when it is released.
struct Seen : CallHandle {
  explicit Seen(platform::Event* released) : CallHandle(nullptr, nullptr), released_(released) {}
  ~Seen() override { released_->Set(); }
  platform::Event* released_;
};

TEST(CallHandle, NoCallbackStartsAfterACancelAndTheWaitEndsWithTheRunningOne) {
  platform::Event released, inside, letGo;
  auto* call = new Seen(&released);
  std::atomic<int> calls{0};
  ASSERT_TRUE(call->Start([&] {
    for (int i = 0; i < 5; ++i) // five queued, the first still running at the cancel
      call->Deliver([&] {
        ++calls;
        inside.Set();
        Comes(letGo);
      });
  }));
  ASSERT_TRUE(Comes(inside));
  EXPECT_EQ(call->Wait(0), NETROVA_E_TIMEOUT) << "a callback runs";
  call->Cancel();
  letGo.Set();
  EXPECT_EQ(call->Wait(int(kBoundMs)), NETROVA_OK);
  EXPECT_EQ(calls.load(), 1) << "callbacks started after the cancel";
  CallHandle::Free(call);
  EXPECT_TRUE(released.IsSet());
}

TEST(CallHandle, InACallbackTheWaitThatWouldBlockIsRefusedAndTheFreeDoesNotWait) {
  platform::Event released, asked;
  auto* call = new Seen(&released);
  NetrovaStatus polled = NETROVA_OK, blocking = NETROVA_OK;
  ASSERT_TRUE(call->Start([&] {
    call->Deliver([&] {
      polled = call->Wait(0);
      blocking = call->Wait(-1);
      CallHandle::Free(call); // its own: released once this thread ends
      asked.Set();
    });
  }));
  ASSERT_TRUE(Comes(asked)) << "the free from the callback hung";
  EXPECT_EQ(polled, NETROVA_E_TIMEOUT);
  EXPECT_EQ(blocking, NETROVA_E_IN_CALLBACK);
  EXPECT_TRUE(Comes(released)) << "the call freed from its callback was never released";
}

TEST(CallHandle, TheDoneCallbackComesOnceAndMayReadItsEndedCall) {
  struct Done {
    platform::Event called;
    CallHandle* call = nullptr;
    NetrovaStatus waited = NETROVA_E_ARGUMENT;
  } done;
  platform::Event released;
  auto* call = new CallHandle(
      [](void* user) {
        auto* d = static_cast<Done*>(user);
        d->waited = d->call->Wait(-1); // the body has ended: works at once
        d->called.Set();
      },
      &done);
  done.call = call;
  ASSERT_TRUE(call->Start([] {}));
  ASSERT_TRUE(Comes(done.called));
  EXPECT_EQ(done.waited, NETROVA_OK);
  CallHandle::Free(call);
}

} // namespace
} // namespace netrova::c_api
