// The configuration API's answers that need no network: arguments read
// strictly, the rules of a static setting, dry runs, and the names and
// words of its codes. Nothing here sends: every call ends before the port.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netrova_config.h"

namespace {

// Value-initialised, so every field the caller does not set is zero or null. Each test then
// changes just the field it is about.
NetrovaSetOptions DryRun() {
  NetrovaSetOptions options{};
  options.dry_run = 1;
  return options;
}

TEST(CApi, TypedTextAndTheRulesAreRefusedInTheCommandLinesWords) {
  const struct {
    const char *address, *mask, *gateway, *at;
    const char* reason;
    int errorCode;
  } cases[] = {
      {"192.168.1", "255.255.255.0", "0.0.0.0", nullptr, "the address \"192.168.1\" is not a dotted address",
       NETROVA_E_ARGUMENT},
      {"192.168.0.60", "0xff.255.255.0", "0.0.0.0", nullptr, "the mask \"0xff.255.255.0\" is not a dotted address",
       NETROVA_E_ARGUMENT},
      {"192.168.0.60", "255.255.255.0", nullptr, nullptr, "the gateway \"\" is not a dotted address",
       NETROVA_E_ARGUMENT},
      {"192.168.0.60", "255.255.255.0", "0.0.0.0", "10.2.0", "the address \"10.2.0\" is not a dotted address (at)",
       NETROVA_E_ARGUMENT},
      {"192.168.0.255", "255.255.255.0", "0.0.0.0", nullptr,
       "IP Address 192.168.0.255 Is Invalid: it is the broadcast address of 192.168.0.0/24", NETROVA_OK},
      {"192.168.0.70", "255.255.255.0", "192.168.0.70", nullptr, "the gateway 192.168.0.70 is the new address itself",
       NETROVA_OK},
      {"192.168.0.60", "255.255.0.255", "0.0.0.0", nullptr, "the mask 255.255.0.255 is not a contiguous subnet mask",
       NETROVA_OK},
  };
  for (const auto& c : cases) {
    NetrovaSetOptions options = DryRun();
    options.at = c.at;
    // Left uninitialised on purpose of the checks below: a refused call must still fill in the
    // reason, the error code and the number of sends.
    NetrovaOutcome outcome;
    EXPECT_EQ(netrova_set_static(70001, c.address, c.mask, c.gateway, &options, &outcome), NETROVA_REFUSED)
        << c.reason;
    EXPECT_STREQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.error.code, c.errorCode) << c.reason;
    EXPECT_EQ(outcome.sends, 0) << c.reason;
  }
}

TEST(CApi, ADryRunFillsTheCommandAndSendsNothing) {
  NetrovaSetOptions options = DryRun();
  NetrovaOutcome outcome;
  // ASSERT, because the outcome's datagram means nothing to the checks below unless the dry run
  // got as far as building it.
  ASSERT_EQ(netrova_set_dhcp(70001, &options, &outcome), NETROVA_DRY_RUN);
  const unsigned char dhcp[32] = {
      0x80, 0x80, 0x80, 0x80, // frame start
      0x9A, 0x00, 0x84, 0xFF, // network-setting command
      0x71, 0x11, 0x01, 0x00, // serial 70001
      0xFD, 0xFF, 0xFF, 0xFF, // 255.255.255.253: DHCP
      0xFD, 0xFF, 0xFF, 0xFF, //
      0xFD, 0xFF, 0xFF, 0xFF, //
      0x8E, 0x0E, 0x00, 0x00, // byte sum
      0x81, 0x81, 0x81, 0x81, // frame end
  };
  EXPECT_EQ(outcome.datagram_size, 32u);
  EXPECT_EQ(std::memcmp(outcome.datagram, dhcp, sizeof dhcp), 0);
  EXPECT_EQ(outcome.sends, 0);
  EXPECT_STREQ(outcome.reason, "");
}

TEST(CApi, ArgumentsOutOfRangeAreRefusedBeforeAnythingRuns) {
  NetrovaTracker trackers[1];
  size_t count = 0;
  NetrovaError error{};
  // Each entry differs from {1, nullptr, 0} in a single field, so a refusal can be pinned on that
  // field; -1 and 4000 lie on either side of the seconds allowed.
  const NetrovaDiscoverOptions wrong[] = {{-1, nullptr, 0}, {4000, nullptr, 0}, {1, nullptr, 101}, {1, "", 0}};
  for (const NetrovaDiscoverOptions& options : wrong) {
    EXPECT_EQ(netrova_discover(&options, trackers, 1, &count, &error), NETROVA_E_ARGUMENT) << options.seconds;
    EXPECT_EQ(error.code, NETROVA_E_ARGUMENT);
  }
  // A missing place for the count is refused, and so is a missing array when room for one tracker
  // is claimed.
  EXPECT_EQ(netrova_discover(nullptr, trackers, 1, nullptr, &error), NETROVA_E_ARGUMENT);
  EXPECT_EQ(netrova_discover(nullptr, nullptr, 1, &count, &error), NETROVA_E_ARGUMENT);
  // No expected outcome is -1, so finding it unchanged after both probes shows that a refused call
  // does not write its result.
  int reach = -1;
  EXPECT_EQ(netrova_probe("3232235521", 0, &reach, &error), NETROVA_E_ARGUMENT);
  EXPECT_EQ(netrova_probe("192.168.0.1", -1, &reach, &error), NETROVA_E_ARGUMENT);
  EXPECT_EQ(reach, -1);
  NetrovaDiscovery* discovery = nullptr;
  // A refused start must leave the handle null, so the caller has nothing to stop or release.
  EXPECT_EQ(netrova_discovery_start(&wrong[0], nullptr, nullptr, &discovery, &error), NETROVA_E_ARGUMENT);
  EXPECT_EQ(discovery, nullptr);
  NetrovaSetOptions options = DryRun();
  options.timeout = -3;
  NetrovaOutcome outcome;
  // The setting calls answer bad options differently from discovery and probe: the return value is
  // NETROVA_REFUSED and the argument error is found in the outcome.
  EXPECT_EQ(netrova_set_dhcp(70001, &options, &outcome), NETROVA_REFUSED);
  EXPECT_EQ(outcome.error.code, NETROVA_E_ARGUMENT);
}

TEST(CApi, EveryCodeHasItsName) {
  const struct {
    // A pointer to the naming function lets one table cover errors, results and reaches. Codes
    // outside a set, such as 99, -1 and 42, must give the word "unknown", not null.
    const char* (*name)(int);
    int code;
    const char* word;
  } cases[] = {
      {netrova_error_name, NETROVA_OK, "ok"},
      {netrova_error_name, NETROVA_E_PORT_TAKEN, "port-taken"},
      {netrova_error_name, NETROVA_E_CANCELLED, "cancelled"},
      {netrova_error_name, 99, "unknown"},
      {netrova_result_name, NETROVA_CONFIRMED, "confirmed"},
      {netrova_result_name, NETROVA_SAME_ADDRESS, "same-address"},
      {netrova_result_name, NETROVA_NETWORK_ERROR, "network-error"},
      {netrova_result_name, NETROVA_INTERRUPTED, "interrupted"},
      {netrova_result_name, -1, "unknown"},
      {netrova_reach_name, NETROVA_PROBE_NO_ROUTE, "no-route"},
      {netrova_reach_name, NETROVA_PROBE_NO_MEANS, "no-means"},
      {netrova_reach_name, 42, "unknown"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.name(c.code), c.word) << c.code;
  EXPECT_STREQ(netrova_version(), "5.0.0.1");
}

TEST(CApi, AFailedStepIsSaidInTheSystemsWordsThenTheStepAndTheCode) {
  NetrovaError error{NETROVA_E_SYSTEM, 10051, "send"};
  char text[128];
  const size_t length = netrova_error_text(&error, text, sizeof text);
  EXPECT_STREQ(text, "Qev: Unknown error. (sending: Winsock error 10051, the network is unreachable)");
  EXPECT_EQ(length, std::strlen(text));
  // Room for seven characters and the terminator: the text is cut to "Qev: Un" but the return
  // value is still the full length, as with snprintf, so a caller can size a buffer from it.
  char cut[8];
  EXPECT_EQ(netrova_error_text(&error, cut, sizeof cut), length) << "the whole length, whatever the room";
  EXPECT_STREQ(cut, "Qev: Un");
  // An error that is not the system's has no such line. The buffer still holds the sentence from
  // above, so the empty text checked below shows that the call cleared it.
  NetrovaError none{NETROVA_E_ARGUMENT, 0, ""};
  EXPECT_EQ(netrova_error_text(&none, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
}

} // namespace
