// The UDP socket engine: one socket on the tracker port, a receive thread
// that turns discovery replies into tracker records, and the sends of the
// discovery request and the network-setting command.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "link/datagram_trace.h"
#include "link/engine_io.h"
#include "link/link_result.h"
#include "platform/event.h"
#include "platform/interfaces.h"
#include "ipv4/ipv4.h"
#include "platform/object.h"
#include "platform/sockets.h"
#include "platform/thread.h"

class CSockServer : public CObject {
 public:
  // Every accepted reply waits here until the consumer takes it; a burst
  // larger than this holds the receive thread back (the socket's own buffer
  // keeps the rest) instead of growing memory, until the consumer has taken
  // half of them.
  static constexpr size_t kQueueCapacity = 1024;
  // The most datagrams the receive thread takes per wake before it waits
  // again, which serves a stop first; a stop is also seen between the
  // receive calls of a drain (each datagram on Windows, each batch of the
  // platform's on Linux).
  static constexpr size_t kDrainLimit = 64;
  static constexpr uint32_t kReceiveTimeoutMs = 1500;
  static constexpr uint32_t kStopWaitMs = 2000;
  static constexpr size_t kTextSize = 16; // dotted address or "<unknown ip>", with terminator

  // `replyEvent` belongs to the owner; the engine sets it while accepted
  // replies wait, and resets it when TakeTrackerInfo has taken the last one.
  // The engine sends, waits and receives through `io` (link/engine_io.h),
  // which must outlive it; without one, through the one the process chose.
  explicit CSockServer(netrova::platform::Event* replyEvent);
  CSockServer(netrova::platform::Event* replyEvent, netrova::EngineIo& io);
  ~CSockServer() override;

  // Before Start only: every datagram sent from now on and every one
  // received on the tracker port (those dropped too) goes to `tracer`, with
  // `context`. Datagrams received are traced on the receive thread, those
  // sent on the thread that sends them, so calls may come from two threads
  // at once. The tracer must not call this engine. Without one, tracing
  // costs one pointer test a datagram.
  void TraceWith(netrova::DatagramTracer tracer, void* context) {
    tracer_ = tracer;
    traceContext_ = context;
  }

  // Starts sockets, binds the tracker port, finds the host address and the
  // host's broadcast interfaces, and starts the receive thread; what failed,
  // if anything. A failed start undoes nothing: Close releases what it made.
  netrova::LinkResult Start();

  // One socket shared by several engines (link/engine_share.h): the engine
  // that owns it hands every accepted reply to a sink, and the others send
  // through it and hear what the sink offers them.
  //
  // Before Start only: every accepted reply goes to `sink`, on the receive
  // thread, instead of into this engine's queue. The sink must not block.
  using ReplySink = void (*)(void* context, uint32_t serial, netrova::Ipv4Address address, uint32_t status);
  void DeliverTo(ReplySink sink, void* context) {
    sink_ = sink;
    sinkContext_ = context;
  }
  // Instead of Start: sends through the socket of `owner`, a started engine
  // that outlives this one, with a destination, an interface choice and a
  // tracer of this engine's own, and reads the host's addresses as Start
  // does. No thread of its own: it hears only what Offer gives it. Close
  // leaves the owner's socket open.
  void StartOn(CSockServer& owner);
  // For an engine started on another's socket: queues one reply for its
  // consumer and sets the reply event. Never waits: beyond kOfferedCapacity
  // waiting replies, the oldest is dropped (and counted) rather than holding
  // back the receive thread that every engine of the socket depends on.
  static constexpr size_t kOfferedCapacity = 1 << 16;
  void Offer(uint32_t serial, netrova::Ipv4Address address, uint32_t status);
  // How many replies Offer has dropped.
  uint64_t OffersDropped() const { return offersDropped_; }

  // Broadcasts the discovery request (the destination is reset to broadcast)
  // out of each broadcast interface the host has now (read again for each
  // request, so that an address added or an interface gone since Start
  // counts), one datagram per interface; with none found, one plain
  // broadcast. A send that fails does not keep the others back, and is no
  // failure while another interface carried the request: only when none did
  // is the first failure returned.
  netrova::LinkResult SendDiscovery();

  // Later discoveries leave only through the interface that holds `address`
  // (dotted text, or the number itself). False, and nothing changes, when no
  // interface read last holds it. Once that interface has gone, a discovery
  // fails (address not available) instead of leaving through another.
  bool LimitDiscoveryTo(const char* address);
  bool LimitDiscoveryTo(netrova::Ipv4Address address);

  // Later sends go to `address` when it shares the /24 network of any of the
  // host's addresses, else to 255.255.255.255. Without a host address nothing
  // changes.
  netrova::LinkResult SelectTarget(const char* address);
  netrova::LinkResult SelectTarget(netrova::Ipv4Address address);

  // Later sends go to `address` (address number) itself, whatever the /24
  // rule of SelectTarget says: for a caller that knows the address is on a
  // network of this host.
  void AimAt(uint32_t address) { destination_ = address; }

  // Network-setting commands, to the destination SelectTarget chose; a
  // broadcast leaves through every interface last read, as the
  // discovery request does, so that a tracker heard on any of the host's
  // networks hears it.
  netrova::LinkResult SendDhcp(uint32_t serial);
  netrova::LinkResult SendStaticIp(uint32_t serial, uint32_t address, uint32_t mask, uint32_t gateway);

  // The record of the last accepted reply (serial 0, empty text and status 1
  // before the first): serial, address text into 16 bytes, status word.
  // Changes nothing, so anyone may read it at any time.
  bool GetTrackerInfo(uint32_t* serial, char* address, uint32_t* status) const;

  // For the engine's one consumer: takes the oldest waiting record, and
  // resets the reply event when it was the last. False, with nothing
  // written, when none waits.
  bool TakeTrackerInfo(uint32_t* serial, char* address, uint32_t* status);
  // The same with the address as a number, for consumers that keep numbers.
  bool TakeTracker(uint32_t* serial, netrova::Ipv4Address* address, uint32_t* status);

  // The socket on the tracker port (kNoSocket before Start and after Close).
  netrova::platform::SocketHandle SocketHandle() const { return Wire().Handle(); }

  // The host's address as dotted text into 16 bytes; empty when none was found.
  void GetHostIp(char* out) const;
  // The same as a number; nothing when none was found.
  std::optional<netrova::Ipv4Address> HostAddress() const { return hostAddress_; }

  // The gateway that the DHCP flow probes for the tracker at `trackerAddress`:
  // .1 of the /24 network of the host address that shares the tracker's /24,
  // else of the host address above. Dotted text into 16 bytes; empty when the
  // host has no address.
  void GetProbeAddress(const char* trackerAddress, char* out) const;

  // Ends the receive thread: woken at once, forced only after kStopWaitMs.
  void StopReceiver();

  // Closes the socket and releases sockets; always true.
  bool Close();

  // In a child after fork(): lets go of the socket that the child inherited,
  // without shutting it down (that would end the parent's too) and without
  // touching the threads, which do not exist here. Nothing else may be called
  // after it; the object is left to leak.
  void AbandonAfterFork();

  // True once StopReceiver had to end the receive thread by force.
  bool ReceiverWasForced() const { return receiverForced_; }

  static uint32_t ByteSum(uint32_t word);

 private:
  struct Record {
    uint32_t serial = 0;
    uint32_t status = 1;
    std::optional<netrova::Ipv4Address> address; // the reply's source; none before the first
  };
  // Takes the oldest waiting record (see TakeTrackerInfo).
  bool TakeRecord(Record* record);

  // The socket this engine sends through: its own, or its owner's.
  netrova::platform::Socket& Wire() { return owner_ != nullptr ? owner_->socket_ : socket_; }
  const netrova::platform::Socket& Wire() const { return owner_ != nullptr ? owner_->socket_ : socket_; }

  static uint32_t ReceiveThread(CSockServer* engine);
  netrova::LinkResult Send(const uint8_t* data, size_t length);
  // 255.255.255.255 out of each interface last read (or only
  // `onlyInterface`, when not 0); with none found, one plain broadcast.
  netrova::LinkResult Broadcast(const uint8_t* data, size_t length, uint32_t onlyInterface);
  // Reads the host's broadcast interfaces and own addresses again.
  void ReadInterfaces();
  // For the tracer: one datagram sent to `to` (through the interface that
  // holds `via`, 0 for none), with the system's code when it did not go out.
  void TraceSent(const uint8_t* data, size_t length, uint32_t to, uint32_t via, int error) const;
  // Held (with a tracer) across each send and its trace and across each
  // trace of the receive thread: a datagram this host hears of its own send
  // (a broadcast comes back at once) is traced after the send.
  std::unique_lock<std::mutex> TraceTurn() const;
  // Adds the record of `datagram` to `accepted` when it is a discovery reply.
  void Accept(const uint8_t* datagram, long length, uint32_t sender, uint16_t senderPort,
              std::vector<Record>* accepted) const;
  // Queues the replies of one drain, and sets the reply event once for them.
  void Deliver(const std::vector<Record>& records);

  netrova::platform::Event* replyEvent_;
  netrova::EngineIo& io_;
  CSockServer* owner_ = nullptr; // the engine whose socket this one sends through (StartOn)
  ReplySink sink_ = nullptr;     // set before Start only
  void* sinkContext_ = nullptr;
  std::atomic<uint64_t> offersDropped_{0};
  netrova::DatagramTracer tracer_ = nullptr; // set before Start only
  void* traceContext_ = nullptr;
  mutable std::mutex traceOrder_; // see TraceTurn; an engine on another's socket takes its owner's
  netrova::platform::Event stopEvent_;
  netrova::platform::Thread receiveThread_;
  netrova::platform::ReceiveWaiter waiter_;
  netrova::platform::Socket socket_;
  bool socketsStarted_ = false;
  uint32_t destination_ = 0xFFFFFFFF; // address number; the port is always the tracker port
  std::optional<netrova::Ipv4Address> hostAddress_;
  // Written by Start and each discovery on the owner's thread, read by the
  // receive thread too: under addressLock_.
  mutable std::mutex addressLock_;
  std::vector<netrova::platform::InterfaceAddress> interfaces_;
  std::vector<uint32_t> ownAddresses_; // the host address first, then every interface address
  uint32_t discoveryInterface_ = 0;    // 0: every interface

  mutable std::mutex recordLock_;
  std::condition_variable recordTaken_;
  std::deque<Record> waiting_;
  Record latest_; // the last accepted reply
  bool stopping_ = false;

  std::atomic<bool> stopRequested_{false}; // set with the stop event, and cheaper to test
  bool receiverForced_ = false;
};
