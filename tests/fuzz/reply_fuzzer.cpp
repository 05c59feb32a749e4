// Fuzz target: a received datagram through the reply acceptance, and the
// tracker record the engine makes of an accepted one.
//
// Input: 4 bytes sender address number (little-endian), 1 byte that says
// whether a host address is known, 4 bytes host address number, then the
// datagram itself (at most what the engine's 1024-byte buffer holds; longer
// input is offered too, since the acceptance must refuse it).
//
// Every accepted reply is checked against the rules written out a second
// time here, the record's address text against its own parser and the
// platform's formatter, and the record's fields against the datagram.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "link/datagram.h"
#include "link/target_selection.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

uint32_t Word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The acceptance rules once more, in their order, from the bytes alone.
netrova::ReplyVerdict Expected(const std::vector<uint8_t>& d, uint32_t sender, std::optional<uint32_t> own) {
  using netrova::ReplyVerdict;
  const size_t n = d.size();
  if (n < 28) return ReplyVerdict::TooShort;
  if (n > 1024) return ReplyVerdict::TooLong;
  if (own.has_value() && *own == sender) return ReplyVerdict::FromOwnAddress;
  static const uint8_t start[4] = {0x80, 0x80, 0x80, 0x80};
  static const uint8_t end[4] = {0x81, 0x81, 0x81, 0x81};
  if (std::memcmp(d.data(), start, 4) != 0) return ReplyVerdict::NoStartMarker;
  if (std::memcmp(d.data() + n - 4, end, 4) != 0) return ReplyVerdict::NoEndMarker;
  if (d[4] != 0x9A || d[6] != 0x86) return ReplyVerdict::NotAReply;
  uint32_t sum = 0;
  for (size_t w = 4; w < 20; w += 4) sum += netrova::ByteSum(Word(&d[w]));
  if (Word(&d[20]) != sum) return ReplyVerdict::BadChecksum;
  return ReplyVerdict::Accepted;
}

// What the receive thread stores for an accepted reply.
struct Record {
  uint32_t serial;
  uint32_t status;
  char address[16];
};

void CheckRecordText(const char* text, uint32_t sender) {
  const size_t length = strnlen(text, 16);
  Check(length >= 7 && length <= 15); // "0.0.0.0" to "255.255.255.255", terminator inside 16 bytes
  int dots = 0;
  for (size_t i = 0; i < length; ++i) {
    Check((text[i] >= '0' && text[i] <= '9') || text[i] == '.');
    dots += text[i] == '.';
  }
  Check(dots == 3);
  // The same text the platform's formatter gives, and back to the same number.
  in_addr a{};
  a.s_addr = htonl(sender);
  char platform[INET_ADDRSTRLEN];
  Check(inet_ntop(AF_INET, &a, platform, sizeof platform) != nullptr);
  Check(std::strcmp(platform, text) == 0);
  Check(netrova::AddressNumberFromText(text) == sender);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const uint32_t sender = Word(data);
  std::optional<uint32_t> own;
  if (data[4] & 1) own = Word(data + 5);
  // An exact-size copy, so that any read past the datagram is caught.
  std::vector<uint8_t> datagram(data + 9, data + size);
  const uint8_t* bytes = datagram.empty() ? nullptr : datagram.data();

  netrova::ReplyFields fields;
  fields.serial = 0xDEADBEEF;
  fields.status = 0xFEEDFACE;
  const netrova::ReplyVerdict verdict = netrova::AcceptReply(bytes, datagram.size(), sender, own, &fields);
  Check(verdict == Expected(datagram, sender, own));
  Check(netrova::VerdictName(verdict) != nullptr);
  if (verdict != netrova::ReplyVerdict::Accepted) {
    // A dropped datagram leaves the record as it was.
    Check(fields.serial == 0xDEADBEEF && fields.status == 0xFEEDFACE);
  } else {
    Check(fields.status == Word(bytes + 8));
    Check(fields.serial == Word(bytes + 16));
    // Without a place to put the fields the verdict is the same.
    Check(netrova::AcceptReply(bytes, datagram.size(), sender, own, nullptr) == verdict);

    Record record;
    std::memset(&record, 0xCC, sizeof record);
    netrova::AddressNumberToText(sender, record.address);
    record.status = fields.status;
    record.serial = fields.serial;
    CheckRecordText(record.address, sender);

    // The record's address as the tracker's current address: a tracker in
    // the host's /24 network is addressed itself, any other by broadcast.
    if (own.has_value()) {
      char host[netrova::kAddressTextSize];
      netrova::AddressNumberToText(*own, host);
      const netrova::TargetChoice choice = netrova::ChooseTarget(host, record.address);
      if ((*own & 0xFFFFFF00u) == (sender & 0xFFFFFF00u)) {
        Check(choice.kind == netrova::TargetKind::Unicast && choice.address == sender);
      } else {
        Check(choice.kind == netrova::TargetKind::Broadcast && choice.address == 0xFFFFFFFFu);
      }
    }
  }

  // The datagram's bytes as address text, as SelectTarget might be handed
  // it: whatever the parser makes of it formats and parses back the same.
  std::vector<char> text(datagram.begin(), datagram.end());
  text.push_back('\0');
  const uint32_t parsed = netrova::AddressNumberFromText(text.data());
  if (parsed != netrova::kAddressNone) {
    char again[netrova::kAddressTextSize];
    netrova::AddressNumberToText(parsed, again);
    Check(netrova::AddressNumberFromText(again) == parsed);
  }
  const netrova::TargetChoice choice = netrova::ChooseTarget("192.168.0.20", text.data());
  Check(choice.kind != netrova::TargetKind::Unchanged);
  Check(netrova::ChooseTarget("", text.data()).kind == netrova::TargetKind::Unchanged);
  return 0;
}
