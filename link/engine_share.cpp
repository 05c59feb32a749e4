#include "link/engine_share.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/fork.h"

namespace netrova {

namespace {

// The process's engine and its users. Made at load and never destroyed, so
// that a receive thread that runs on at exit finds it whole.
struct Share {
  std::mutex openLock;           // joining and leaving: opens and closes the engine
  CSockServer* engine = nullptr; // holds the port while users > 0
  int users = 0;
  uint64_t generation = 1; // a new one after each fork

  std::mutex feedLock; // what the receive thread reads: the users' engines and the tracer
  std::vector<CSockServer*> feeds;
  int tracedUsers = 0;
  DatagramTracer receiveTracer = nullptr;
  void* receiveContext = nullptr;
};
Share* const share = new Share;

// The engine's sink: every user joined hears every reply.
void Feed(void*, uint32_t serial, Ipv4Address address, uint32_t status) {
  std::lock_guard<std::mutex> lock(share->feedLock);
  for (CSockServer* each : share->feeds) each->Offer(serial, address, status);
}

// The engine's tracer: the datagrams received go to the traced users'
// tracer, only while one is joined.
void TraceReceived(void*, const TracedDatagram& datagram) {
  DatagramTracer tracer;
  void* context;
  {
    std::lock_guard<std::mutex> lock(share->feedLock);
    tracer = share->receiveTracer;
    context = share->receiveContext;
  }
  if (tracer != nullptr) tracer(context, datagram);
}

void BeforeFork() {
  share->openLock.lock();
  share->feedLock.lock();
}
void InParent() {
  share->feedLock.unlock();
  share->openLock.unlock();
}
void InChild() {
  // The users' threads are not in the child, and the engine's receive thread
  // neither: the engine is left to leak, its copy of the socket closed, so
  // that the child can take the port once the parent lets go.
  if (share->engine != nullptr) share->engine->AbandonAfterFork();
  share->engine = nullptr;
  share->users = 0;
  share->feeds.clear();
  share->tracedUsers = 0;
  share->receiveTracer = nullptr;
  share->receiveContext = nullptr;
  ++share->generation;
  share->feedLock.unlock();
  share->openLock.unlock();
}
const bool forkHandled = (platform::AtFork(BeforeFork, InParent, InChild), true);

} // namespace

EngineShare::EngineShare() { (void)forkHandled; }

EngineShare::~EngineShare() { Leave(); }

LinkResult EngineShare::Join(platform::Event* replyEvent, DatagramTracer tracer, void* context) {
  Leave();
  std::lock_guard<std::mutex> open(share->openLock);
  if (share->engine == nullptr) {
    auto fresh = std::make_unique<CSockServer>(nullptr);
    fresh->DeliverTo(&Feed, nullptr);
    fresh->TraceWith(&TraceReceived, nullptr);
    const LinkResult started = fresh->Start();
    if (!started) {
      fresh->StopReceiver();
      fresh->Close();
      return started;
    }
    share->engine = fresh.release();
  }
  ++share->users;
  mine_ = std::make_unique<CSockServer>(replyEvent);
  mine_->TraceWith(tracer, context);
  mine_->StartOn(*share->engine);
  traced_ = tracer != nullptr;
  generation_ = share->generation;
  std::lock_guard<std::mutex> feed(share->feedLock);
  share->feeds.push_back(mine_.get());
  if (traced_) {
    ++share->tracedUsers;
    share->receiveTracer = tracer;
    share->receiveContext = context;
  }
  return {};
}

void EngineShare::Leave() {
  if (mine_ == nullptr) return;
  const std::unique_ptr<CSockServer> mine = std::move(mine_);
  std::lock_guard<std::mutex> open(share->openLock);
  if (generation_ != share->generation) return; // inherited over a fork: nobody's
  {
    std::lock_guard<std::mutex> feed(share->feedLock);
    auto& feeds = share->feeds;
    feeds.erase(std::remove(feeds.begin(), feeds.end(), mine.get()), feeds.end());
    if (traced_ && --share->tracedUsers == 0) {
      share->receiveTracer = nullptr;
      share->receiveContext = nullptr;
    }
  }
  if (--share->users > 0) return;
  // Closed under the lock: the next user to join finds the port free.
  share->engine->StopReceiver();
  share->engine->Close();
  delete share->engine;
  share->engine = nullptr;
}

} // namespace netrova
