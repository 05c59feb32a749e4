#include "link/sock_server.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/datagram.h"
#include "link/target_selection.h"

using netrova::LinkResult;
using netrova::LinkStep;
using netrova::platform::Event;
using netrova::platform::ReceiveWaiter;

namespace {

constexpr uint32_t kBroadcast = 0xFFFFFFFF;
// Room for a burst of replies while the consumer catches up: each waiting
// reply costs a Linux kernel about 830 bytes, so the 16 MB it makes of this
// (it doubles what is asked) hold some 20 000 of them with no drain at all.
// Where the process may not pass the system's maximum, that maximum is what
// it gets (net.core.rmem_max on Linux, under Wine too).
constexpr int kReceiveBufferBytes = 8 << 20;

// An address into a caller's 16 bytes: dotted text, or empty for none.
void WriteAddress(const std::optional<netrova::Ipv4Address>& address, char* out) {
  if (address)
    address->WriteText(out);
  else
    out[0] = '\0';
}

} // namespace

CSockServer::CSockServer(Event* replyEvent) : CSockServer(replyEvent, netrova::ChosenEngineIo()) {}

CSockServer::CSockServer(Event* replyEvent, netrova::EngineIo& io) : replyEvent_(replyEvent), io_(io) {}

CSockServer::~CSockServer() {
  // Owners stop and close first; this only makes sure nothing outlives us.
  StopReceiver();
  Close();
}

LinkResult CSockServer::Start() {
  int major = 0, minor = 0;
  if (!netrova::platform::StartSockets(&major, &minor)) return {LinkStep::StartSockets, 0};
  if (major != 2 || minor != 2) {
    netrova::platform::StopSockets();
    return {LinkStep::SocketVersion, 0};
  }
  socketsStarted_ = true;
  destination_ = kBroadcast;

  socket_ = netrova::platform::Socket::Open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (!socket_.Valid()) return {LinkStep::CreateSocket, netrova::platform::LastSocketError()};
  if (!socket_.Bind(0, netrova::kTrackerPort)) return {LinkStep::Bind, netrova::platform::LastSocketError()};
  if (!socket_.SetInt(SOL_SOCKET, SO_BROADCAST, 1))
    return {LinkStep::SetBroadcast, netrova::platform::LastSocketError()};
  if (!socket_.SetReceiveTimeout(kReceiveTimeoutMs))
    return {LinkStep::SetReceiveTimeout, netrova::platform::LastSocketError()};
  (void)socket_.SetLargestReceiveBuffer(kReceiveBufferBytes); // best effort

  hostAddress_ = netrova::platform::FirstHostAddress();
  ReadInterfaces();

  // Without the waiter the loop still works, on the receive timeout alone.
  (void)waiter_.Attach(socket_.Handle());
  if (!receiveThread_.Start([this] { ReceiveThread(this); })) return {LinkStep::StartReceiver, 0};
  return {};
}

void CSockServer::StartOn(CSockServer& owner) {
  owner_ = &owner;
  destination_ = kBroadcast;
  hostAddress_ = owner.hostAddress_;
  ReadInterfaces();
}

void CSockServer::Offer(uint32_t serial, netrova::Ipv4Address address, uint32_t status) {
  std::lock_guard<std::mutex> lock(recordLock_);
  if (waiting_.size() >= kOfferedCapacity) {
    // The oldest goes: what a consumer takes late should be the latest news.
    waiting_.pop_front();
    offersDropped_.fetch_add(1, std::memory_order_relaxed);
  }
  Record record;
  record.serial = serial;
  record.address = address;
  record.status = status;
  waiting_.push_back(record);
  latest_ = record;
  if (replyEvent_ != nullptr) replyEvent_->Set();
}

LinkResult CSockServer::Send(const uint8_t* data, size_t length) {
  if (destination_ == kBroadcast) return Broadcast(data, length, 0);
  const std::unique_lock<std::mutex> turn = TraceTurn();
  const int error = io_.SendTo(Wire(), data, length, destination_, netrova::kTrackerPort);
  if (tracer_ != nullptr) TraceSent(data, length, destination_, 0, error);
  if (error == 0) return {};
  return {LinkStep::Send, error};
}

std::unique_lock<std::mutex> CSockServer::TraceTurn() const {
  if (tracer_ == nullptr) return {};
  return std::unique_lock<std::mutex>(owner_ != nullptr ? owner_->traceOrder_ : traceOrder_);
}

void CSockServer::TraceSent(const uint8_t* data, size_t length, uint32_t to, uint32_t via, int error) const {
  netrova::TracedDatagram traced;
  traced.kind = netrova::TraceKind::Sent;
  traced.peer = to;
  traced.port = netrova::kTrackerPort;
  traced.via = via;
  traced.systemCode = error;
  traced.bytes = data;
  traced.length = length;
  tracer_(traceContext_, traced);
}

void CSockServer::ReadInterfaces() {
  std::vector<netrova::platform::InterfaceAddress> found = netrova::platform::BroadcastInterfaces();
  std::vector<uint32_t> own;
  if (hostAddress_) own.push_back(hostAddress_->Number());
  for (const netrova::platform::InterfaceAddress& entry : found)
    if (std::find(own.begin(), own.end(), entry.address) == own.end()) own.push_back(entry.address);
  {
    std::lock_guard<std::mutex> lock(addressLock_);
    interfaces_ = std::move(found);
    ownAddresses_ = std::move(own);
  }
  // The owner's receive thread tells this host's own datagrams by its list.
  if (owner_ != nullptr) owner_->ReadInterfaces();
}

LinkResult CSockServer::Broadcast(const uint8_t* data, size_t length, uint32_t onlyInterface) {
  std::vector<uint32_t> through; // each interface once, in the order found
  std::vector<uint32_t> sources; // the first address of each, for the tracer
  {
    std::lock_guard<std::mutex> lock(addressLock_);
    for (const netrova::platform::InterfaceAddress& entry : interfaces_)
      if ((onlyInterface == 0 || entry.index == onlyInterface) &&
          std::find(through.begin(), through.end(), entry.index) == through.end()) {
        through.push_back(entry.index);
        sources.push_back(entry.address);
      }
  }
  // The interface asked for has gone since: nothing leaves through another.
  if (through.empty() && onlyInterface != 0)
    return {LinkStep::Send, netrova::platform::wsa::kAddressNotAvailable};
  if (through.empty()) {
    const std::unique_lock<std::mutex> turn = TraceTurn();
    const int error = io_.SendTo(Wire(), data, length, kBroadcast, netrova::kTrackerPort);
    if (tracer_ != nullptr) TraceSent(data, length, kBroadcast, 0, error);
    if (error == 0) return {};
    return {LinkStep::Send, error};
  }
  // A send that fails does not keep the others back; the datagram went out
  // when any interface carried it, and only when none did is it a failure.
  std::vector<int> errors;
  for (size_t i = 0; i < through.size(); ++i) {
    const std::unique_lock<std::mutex> turn = TraceTurn();
    errors.push_back(io_.SendToThrough(Wire(), data, length, kBroadcast, netrova::kTrackerPort, through[i]));
    if (tracer_ != nullptr) TraceSent(data, length, kBroadcast, sources[i], errors.back());
  }
  return netrova::BroadcastOutcome(errors.data(), errors.size());
}

LinkResult CSockServer::SendDiscovery() {
  LinkResult result;
  destination_ = kBroadcast;
  ReadInterfaces(); // the interfaces of now, not of Start
  if (!Wire().SetInt(SOL_SOCKET, SO_BROADCAST, 1))
    result.Add(LinkStep::SetBroadcast, netrova::platform::LastSocketError());
  uint8_t request[netrova::kRequestSize];
  netrova::BuildDiscoveryRequest(request, sizeof request);
  const LinkResult sent = Broadcast(request, sizeof request, discoveryInterface_);
  result.Add(sent);
  if (!sent) return result;
  if (!Wire().SetInt(SOL_SOCKET, SO_REUSEADDR, 1))
    result.Add(LinkStep::SetReuseAddress, netrova::platform::LastSocketError());
  return result;
}

bool CSockServer::LimitDiscoveryTo(const char* address) {
  if (address == nullptr) return false;
  return LimitDiscoveryTo(netrova::Ipv4Address::ParseAsPlatform(address));
}

bool CSockServer::LimitDiscoveryTo(netrova::Ipv4Address address) {
  std::lock_guard<std::mutex> lock(addressLock_);
  for (const netrova::platform::InterfaceAddress& entry : interfaces_)
    if (entry.address == address.Number()) {
      discoveryInterface_ = entry.index;
      return true;
    }
  return false;
}

LinkResult CSockServer::SelectTarget(const char* address) {
  return SelectTarget(netrova::Ipv4Address::ParseAsPlatform(address));
}

LinkResult CSockServer::SelectTarget(netrova::Ipv4Address address) {
  netrova::TargetChoice choice;
  {
    std::lock_guard<std::mutex> lock(addressLock_);
    choice = netrova::ChooseTarget(ownAddresses_.data(), ownAddresses_.size(), address.Number());
  }
  if (choice.kind == netrova::TargetKind::Unchanged) return {};
  destination_ = choice.address;
  if (choice.kind == netrova::TargetKind::Broadcast && !Wire().SetInt(SOL_SOCKET, SO_BROADCAST, 1))
    return {LinkStep::SetBroadcast, netrova::platform::LastSocketError()};
  return {};
}

LinkResult CSockServer::SendDhcp(uint32_t serial) {
  uint8_t command[netrova::kCommandSize];
  netrova::BuildDhcpCommand(command, sizeof command, serial);
  return Send(command, sizeof command);
}

LinkResult CSockServer::SendStaticIp(uint32_t serial, uint32_t address, uint32_t mask, uint32_t gateway) {
  uint8_t command[netrova::kCommandSize];
  netrova::BuildStaticCommand(command, sizeof command, serial, address, mask, gateway);
  return Send(command, sizeof command);
}

bool CSockServer::GetTrackerInfo(uint32_t* serial, char* address, uint32_t* status) const {
  if (serial == nullptr || address == nullptr || status == nullptr) return false;
  std::lock_guard<std::mutex> lock(recordLock_);
  *serial = latest_.serial;
  *status = latest_.status;
  WriteAddress(latest_.address, address);
  return true;
}

bool CSockServer::TakeTrackerInfo(uint32_t* serial, char* address, uint32_t* status) {
  if (serial == nullptr || address == nullptr || status == nullptr) return false;
  Record record;
  if (!TakeRecord(&record)) return false;
  *serial = record.serial;
  *status = record.status;
  WriteAddress(record.address, address);
  return true;
}

bool CSockServer::TakeTracker(uint32_t* serial, netrova::Ipv4Address* address, uint32_t* status) {
  if (serial == nullptr || address == nullptr || status == nullptr) return false;
  Record record;
  if (!TakeRecord(&record)) return false;
  *serial = record.serial;
  *status = record.status;
  *address = record.address.value_or(netrova::Ipv4Address());
  return true;
}

bool CSockServer::TakeRecord(Record* record) {
  std::lock_guard<std::mutex> lock(recordLock_);
  io_.InTake();
  // Reset under the lock that the receive thread sets it under: a record
  // that arrives after this point sets it again, so no wake-up is lost.
  if (waiting_.empty()) {
    if (replyEvent_ != nullptr) replyEvent_->Reset();
    return false;
  }
  *record = waiting_.front();
  waiting_.pop_front();
  if (waiting_.size() == kQueueCapacity / 2) recordTaken_.notify_one(); // see Deliver
  if (waiting_.empty() && replyEvent_ != nullptr) replyEvent_->Reset();
  return true;
}

void CSockServer::GetHostIp(char* out) const {
  if (out != nullptr) WriteAddress(hostAddress_, out);
}

void CSockServer::GetProbeAddress(const char* trackerAddress, char* out) const {
  if (out == nullptr) return;
  out[0] = '\0';
  std::lock_guard<std::mutex> lock(addressLock_);
  if (ownAddresses_.empty()) return;
  netrova::AddressNumberToText(
      netrova::GatewayToProbe(ownAddresses_.data(), ownAddresses_.size(), trackerAddress), out);
}

void CSockServer::Deliver(const std::vector<Record>& records) {
  if (records.empty()) return;
  if (sink_ != nullptr) {
    for (const Record& record : records)
      sink_(sinkContext_, record.serial, record.address.value_or(netrova::Ipv4Address()), record.status);
    std::lock_guard<std::mutex> lock(recordLock_);
    latest_ = records.back();
    return;
  }
  std::unique_lock<std::mutex> lock(recordLock_);
  for (const Record& record : records) {
    if (waiting_.size() >= kQueueCapacity) {
      // The consumer must know of what waits before we wait for it; it
      // wakes us when it has taken half, not for every record it takes.
      if (replyEvent_ != nullptr) replyEvent_->Set();
      recordTaken_.wait(lock, [this] { return stopping_ || waiting_.size() <= kQueueCapacity / 2; });
    }
    if (stopping_) return;
    waiting_.push_back(record);
    latest_ = record;
  }
  if (replyEvent_ != nullptr) replyEvent_->Set();
}

void CSockServer::Accept(const uint8_t* datagram, long length, uint32_t sender, uint16_t senderPort,
                         std::vector<Record>* accepted) const {
  if (length < 0) {
    if (sender == 0 || tracer_ == nullptr) return;
    // A failed receive with a sender is a datagram too long for the buffer
    // (where the system says so: Linux); its bytes are gone.
    netrova::TracedDatagram traced;
    traced.kind = netrova::TraceKind::Malformed;
    traced.reason = "longer than 1024 bytes";
    traced.peer = sender;
    traced.port = senderPort;
    const std::unique_lock<std::mutex> turn = TraceTurn();
    tracer_(traceContext_, traced);
    return;
  }
  netrova::ReplyFields fields;
  netrova::ReplyVerdict verdict;
  bool fromHost = false; // for the tracer: whatever else is wrong with it
  {
    std::lock_guard<std::mutex> lock(addressLock_);
    verdict = netrova::AcceptReply(datagram, size_t(length), sender, ownAddresses_.data(),
                                   ownAddresses_.size(), &fields);
    if (tracer_ != nullptr)
      fromHost = std::find(ownAddresses_.begin(), ownAddresses_.end(), sender) != ownAddresses_.end();
  }
  if (tracer_ != nullptr) {
    netrova::TracedDatagram traced;
    traced.kind = verdict == netrova::ReplyVerdict::Accepted ? netrova::TraceKind::Reply
                  : fromHost                                 ? netrova::TraceKind::FromHost
                                                             : netrova::TraceKind::Malformed;
    if (traced.kind == netrova::TraceKind::Malformed) traced.reason = netrova::VerdictName(verdict);
    traced.peer = sender;
    traced.port = senderPort;
    traced.bytes = datagram;
    traced.length = size_t(length);
    const std::unique_lock<std::mutex> turn = TraceTurn();
    tracer_(traceContext_, traced);
  }
  if (verdict != netrova::ReplyVerdict::Accepted) return;
  Record record;
  record.address = netrova::Ipv4Address(sender);
  record.status = fields.status;
  record.serial = fields.serial;
  accepted->push_back(record);
}

uint32_t CSockServer::ReceiveThread(CSockServer* engine) {
  using netrova::platform::Socket;
  uint8_t buffer[netrova::kMaxDatagram];
  std::vector<uint8_t> batch(Socket::kReceiveBatch * netrova::kMaxDatagram);
  long lengths[Socket::kReceiveBatch];
  uint32_t senders[Socket::kReceiveBatch];
  uint16_t ports[Socket::kReceiveBatch];
  std::vector<Record> accepted;
  accepted.reserve(kDrainLimit);
  for (;;) {
    // StopReceiver sets the flag before it wakes the waiter, whose wake is
    // served before the socket: a stop ends the loop at the next pass,
    // however many datagrams wait. The flag stands for the stop event, a
    // test of which is a round trip to the Wine server under Wine.
    if (engine->stopRequested_) return 0;
    const ReceiveWaiter::Result ready =
        engine->io_.WaitReadable(engine->waiter_, engine->stopEvent_, kReceiveTimeoutMs);
    if (ready == ReceiveWaiter::Result::Woken || ready == ReceiveWaiter::Result::TimedOut) continue;
    accepted.clear();
    uint32_t sender = 0;
    if (ready == ReceiveWaiter::Result::Readable) {
      // Every datagram that waits, up to the limit, as many per call as the
      // platform takes (one on Windows). Under Wine each wait, each reset of
      // the socket's event and each receive is a round trip to the Wine
      // server: a wait per datagram falls behind a flood.
      for (size_t taken = 0; taken < kDrainLimit && !engine->stopRequested_;) {
        const size_t wanted = std::min(Socket::kReceiveBatch, kDrainLimit - taken);
        const size_t got = engine->io_.ReceiveWaitingBatch(
            engine->socket_, batch.data(), netrova::kMaxDatagram, wanted, lengths, senders, ports);
        if (got == 0) break;
        for (size_t i = 0; i < got; ++i)
          engine->Accept(&batch[i * netrova::kMaxDatagram], lengths[i], senders[i], ports[i], &accepted);
        taken += got;
      }
    } else {
      // No waiter: one blocking receive, which the receive timeout paces.
      uint16_t port = 0;
      const long length = engine->io_.ReceiveFrom(engine->socket_, buffer, sizeof buffer, &sender, &port);
      engine->Accept(buffer, length, sender, port, &accepted);
    }
    engine->Deliver(accepted);
  }
}

void CSockServer::StopReceiver() {
  if (!receiveThread_.Started()) return;
  stopEvent_.Set();
  stopRequested_ = true; // the receive loop's test of the stop, also between the datagrams of a drain
  waiter_.Wake();
  {
    std::lock_guard<std::mutex> lock(recordLock_);
    stopping_ = true;
  }
  recordTaken_.notify_all();
  if (!receiveThread_.JoinFor(kStopWaitMs)) {
    receiveThread_.Terminate();
    receiverForced_ = true;
  }
}

bool CSockServer::Close() {
  // The socket is closed even where shutting down an unconnected datagram
  // socket is refused (Linux): keeping it open would hold the port.
  if (socket_.Valid()) {
    socket_.ShutdownBoth();
    socket_.Close();
  }
  if (socketsStarted_) {
    netrova::platform::StopSockets();
    socketsStarted_ = false;
  }
  return true;
}

void CSockServer::AbandonAfterFork() {
  // Closing the child's descriptor leaves the parent's socket as it is.
  socket_.Close();
}

uint32_t CSockServer::ByteSum(uint32_t word) { return netrova::ByteSum(word); }
