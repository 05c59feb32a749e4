#include "platform/icmp.h"

// winsock2.h (through platform/sockets.h) comes before these.
#include <iphlpapi.h>
#include <icmpapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/event_impl.h"

namespace netrova::platform {

Socket OpenRawIcmpSocket() { return Socket::Open(AF_INET, SOCK_RAW, IPPROTO_ICMP); }

// Windows has no ICMP datagram socket: the echo service is its unprivileged way.
Socket OpenIcmpDatagramSocket() { return Socket(); }

bool EchoService::Open() {
  Close();
  HANDLE h = IcmpCreateFile();
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  return true;
}

void EchoService::Close() {
  if (handle_ != nullptr) IcmpCloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

namespace {

// Room for one reply record, the echoed data, and an ICMP error message
// that quotes our request (the documented minimum plus some slack).
constexpr size_t kReplyRoom = sizeof(ICMP_ECHO_REPLY) + 8 + 512;
// How long a cancelled request is given to be taken back by the service.
constexpr DWORD kGiveBackMs = 50;

// One request in flight. The service writes the answer into it until it
// sets `done`, so it lives on the heap: a request the service does not give
// back after a cancel keeps it until then (FreeWhenDone), and nothing else
// is ever written over.
struct PendingEcho {
  HANDLE done = nullptr; // manual-reset; set by the service when the request is over
  std::vector<unsigned char> data;
  alignas(ICMP_ECHO_REPLY) unsigned char buffer[kReplyRoom];

  ~PendingEcho() {
    if (done != nullptr) CloseHandle(done);
  }
};

// A request the service did not give back: its memory is freed once the
// service is through with it (at the request's own time-out at the latest),
// by a wait of the thread pool that holds this module loaded until then.
// Without a wait to be had, the memory is left to the service for good.
VOID CALLBACK FreePending(PTP_CALLBACK_INSTANCE instance, void* context, PTP_WAIT wait, TP_WAIT_RESULT) {
  delete static_cast<PendingEcho*>(context);
  CloseThreadpoolWait(wait);
  HMODULE module = nullptr;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&FreePending), &module))
    FreeLibraryWhenCallbackReturns(instance, module); // the reference FreeWhenDone took
}

void FreeWhenDone(std::unique_ptr<PendingEcho> pending) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&FreePending),
                          &module)) {
    (void)pending.release();
    return;
  }
  PTP_WAIT wait = CreateThreadpoolWait(FreePending, pending.get(), nullptr);
  if (wait == nullptr) {
    FreeLibrary(module);
    (void)pending.release();
    return;
  }
  HANDLE done = pending->done;
  (void)pending.release(); // FreePending's now
  SetThreadpoolWait(wait, done, nullptr);
}

// Waits up to `timeoutMs` for `done`, or for the cancel; true when done.
bool AwaitDone(HANDLE done, uint32_t timeoutMs, const Cancel& cancel) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  HANDLE handles[2] = {done, cancel.event != nullptr ? NativeHandle(*cancel.event) : nullptr};
  const DWORD count = cancel.event != nullptr ? 2 : 1;
  for (;;) {
    if (cancel.flag != nullptr && __atomic_load_n(cancel.flag, __ATOMIC_RELAXED) != 0) return false;
    const ULONGLONG now = GetTickCount64();
    const uint32_t left = now >= end ? 0 : uint32_t(end - now);
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, cancel.Slice(left));
    if (result == WAIT_OBJECT_0) return true;
    if (result == WAIT_OBJECT_0 + 1) return false;
    if (result != WAIT_TIMEOUT || left == 0) return false;
  }
}

} // namespace

EchoEnd EchoService::Echo(uint32_t address, const uint8_t* data, size_t length, uint32_t timeoutMs,
                          const Cancel& cancel, EchoServiceReply* reply) {
  if (handle_ == nullptr || length > 0xFFFF) return EchoEnd::NoReply;
  auto pending = std::make_unique<PendingEcho>();
  pending->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (pending->done == nullptr) return EchoEnd::NoReply;
  pending->data.assign(data, data + length); // the service takes a non-const pointer
  const DWORD started = IcmpSendEcho2(static_cast<HANDLE>(handle_), pending->done, nullptr, nullptr,
                                      htonl(address), pending->data.data(), WORD(length), nullptr,
                                      pending->buffer, sizeof pending->buffer, timeoutMs);
  if (started == 0 && GetLastError() != ERROR_IO_PENDING) return EchoEnd::NoReply;
  // The service ends the request itself at its time-out; a second more is
  // for its own lateness.
  if (!AwaitDone(pending->done, timeoutMs + 1000, cancel)) {
    const bool cancelled = cancel.Requested();
    // The request is taken back, and the service closed. One it does not
    // give back at once keeps its memory for good: the service may still
    // write there.
    CancelIoEx(static_cast<HANDLE>(handle_), nullptr);
    const bool givenBack = WaitForSingleObject(pending->done, kGiveBackMs) == WAIT_OBJECT_0;
    Close();
    if (!givenBack) FreeWhenDone(std::move(pending));
    return cancelled ? EchoEnd::Cancelled : EchoEnd::NoReply;
  }
  if (IcmpParseReplies(pending->buffer, sizeof pending->buffer) == 0) return EchoEnd::NoReply;
  const auto* answer = reinterpret_cast<const ICMP_ECHO_REPLY*>(pending->buffer);
  if (answer->Status != IP_SUCCESS) return EchoEnd::NoReply;
  reply->source = ntohl(answer->Address);
  reply->ttl = answer->Options.Ttl;
  reply->dataLength = std::min<size_t>(answer->DataSize, sizeof reply->data);
  if (answer->Data != nullptr)
    std::memcpy(reply->data, answer->Data, reply->dataLength);
  else
    reply->dataLength = 0;
  return EchoEnd::Replied;
}

} // namespace netrova::platform
