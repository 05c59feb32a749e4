// The configuration API's answers that need no network: arguments read
// strictly, the rules of a static setting, dry runs, and the names and
// words of its codes. Nothing here sends: every call ends before the port.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "netrova_config.h"

namespace {

NetrovaSetOptions DryRun() {
  NetrovaSetOptions options = NETROVA_SET_OPTIONS_INIT;
  options.dry_run = 1;
  return options;
}

TEST(CApi, TypedTextAndTheRulesAreRefusedInTheCommandLinesWords) {
  const struct {
    const char *address, *mask, *gateway, *at;
    const char* reason;
    NetrovaStatus status; // NETROVA_E_ARGUMENT for text that cannot be read, NETROVA_OK for a setting judged
  } cases[] = {
      {"192.168.1", "255.255.255.0", "0.0.0.0", nullptr, "the address \"192.168.1\" is not a dotted address",
       NETROVA_E_ARGUMENT},
      {"192.168.0.60", "0xff.255.255.0", "0.0.0.0", nullptr,
       "the mask \"0xff.255.255.0\" is not a dotted address", NETROVA_E_ARGUMENT},
      {"192.168.0.60", "255.255.255.0", "192.168.0", nullptr,
       "the gateway \"192.168.0\" is not a dotted address", NETROVA_E_ARGUMENT},
      {"192.168.0.60", "255.255.255.0", "0.0.0.0", "10.2.0",
       "the address \"10.2.0\" is not a dotted address (at)", NETROVA_E_ARGUMENT},
      {"192.168.0.255", "255.255.255.0", "0.0.0.0", nullptr,
       "IP Address 192.168.0.255 Is Invalid: it is the broadcast address of 192.168.0.0/24", NETROVA_OK},
      {"192.168.0.70", "255.255.255.0", "192.168.0.70", nullptr,
       "the gateway 192.168.0.70 is the new address itself", NETROVA_OK},
      {"192.168.0.60", "255.255.0.255", "0.0.0.0", nullptr,
       "the mask 255.255.0.255 is not a contiguous subnet mask", NETROVA_OK},
  };
  for (const auto& c : cases) {
    NetrovaSetOptions options = DryRun();
    options.at = c.at;
    NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
    EXPECT_EQ(netrova_set_static(70001, c.address, c.mask, c.gateway, &options, &outcome), c.status)
        << c.reason;
    EXPECT_EQ(outcome.result, NETROVA_REFUSED) << c.reason;
    EXPECT_STREQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.error.code, c.status) << c.reason;
    EXPECT_EQ(outcome.sends, 0) << c.reason;
  }
}

// A gateway of none is said the same three ways in a plan's row and in a set call.
TEST(CApi, ANullGatewayIsNone) {
  for (const char* none : {static_cast<const char*>(nullptr), "", "0.0.0.0"}) {
    NetrovaSetOptions options = DryRun();
    NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
    EXPECT_EQ(netrova_set_static(70001, "192.168.1.50", "255.255.255.0", none, &options, &outcome),
              NETROVA_OK)
        << (none ? none : "null");
    EXPECT_EQ(outcome.result, NETROVA_DRY_RUN) << outcome.reason;
    EXPECT_EQ(std::memcmp(outcome.datagram + 20, "\0\0\0\0", 4), 0) << "the gateway's field is 0.0.0.0";
  }
}

TEST(CApi, ADryRunFillsTheCommandAndSendsNothing) {
  NetrovaSetOptions options = DryRun();
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  ASSERT_EQ(netrova_set_dhcp(70001, &options, &outcome), NETROVA_OK);
  ASSERT_EQ(outcome.result, NETROVA_DRY_RUN);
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

TEST(CApi, ArgumentsOutOfRangeAreRefusedOneWayBeforeAnythingRuns) {
  NetrovaTracker trackers[1] = {NETROVA_TRACKER_INIT};
  size_t count = 0;
  NetrovaError error{};
  auto discover = [](double seconds, const char* name, int requests) {
    NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
    options.seconds = seconds;
    options.interface_name = name;
    options.requests = requests;
    return options;
  };
  NetrovaDiscoverOptions wrong[] = {discover(-1, nullptr, 0), discover(4000, nullptr, 0),
                                    discover(1, nullptr, 101), discover(1, "", 0), discover(1, nullptr, 0)};
  wrong[4].size = sizeof(size_t); // a size that holds no field
  for (const NetrovaDiscoverOptions& options : wrong) {
    EXPECT_EQ(netrova_discover(&options, trackers, 1, &count, &error), NETROVA_E_ARGUMENT) << options.seconds;
    EXPECT_EQ(error.code, NETROVA_E_ARGUMENT);
  }
  EXPECT_EQ(netrova_discover(nullptr, trackers, 1, nullptr, &error), NETROVA_E_ARGUMENT);
  EXPECT_EQ(netrova_discover(nullptr, nullptr, 1, &count, &error), NETROVA_E_ARGUMENT);
  NetrovaTracker unsized[1] = {};
  EXPECT_EQ(netrova_discover(nullptr, unsized, 1, &count, &error), NETROVA_E_ARGUMENT)
      << "records without a size";

  NetrovaProbeReport report = NETROVA_PROBE_REPORT_INIT;
  report.reach = NETROVA_PROBE_ANSWERED;
  NetrovaProbeOptions probe = NETROVA_PROBE_OPTIONS_INIT;
  EXPECT_EQ(netrova_probe("3232235521", &probe, &report, &error), NETROVA_E_ARGUMENT);
  probe.seconds = -1;
  EXPECT_EQ(netrova_probe("192.168.0.1", &probe, &report, &error), NETROVA_E_ARGUMENT);
  EXPECT_EQ(report.reach, NETROVA_PROBE_ANSWERED) << "nothing written";
  NetrovaDiscovery* discovery = nullptr;
  EXPECT_EQ(netrova_discovery_start(&wrong[0], nullptr, nullptr, nullptr, &discovery, &error),
            NETROVA_E_ARGUMENT);
  EXPECT_EQ(discovery, nullptr);

  NetrovaSetOptions options = DryRun();
  options.timeout = -3;
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  EXPECT_EQ(netrova_set_dhcp(70001, &options, &outcome), NETROVA_E_ARGUMENT);
  EXPECT_EQ(outcome.error.code, NETROVA_E_ARGUMENT);
  NetrovaSet* set = nullptr;
  EXPECT_EQ(netrova_set_static_start(70001, "1.2.3", "255.255.255.0", nullptr, nullptr, nullptr, nullptr,
                                     &set, &error),
            NETROVA_E_ARGUMENT);
  EXPECT_EQ(set, nullptr);

  NetrovaApplyOptions apply = NETROVA_APPLY_OPTIONS_INIT;
  apply.parallel = 1025;
  NetrovaApplySummary summary = NETROVA_APPLY_SUMMARY_INIT;
  EXPECT_EQ(netrova_apply(nullptr, 0, &apply, nullptr, nullptr, 0, &summary), NETROVA_E_ARGUMENT);
  EXPECT_EQ(summary.error.code, NETROVA_E_ARGUMENT);
  for (int most : {1, 64, 1024}) { // the old limit and the new one
    apply.parallel = most;
    summary = NETROVA_APPLY_SUMMARY_INIT;
    EXPECT_EQ(netrova_apply(nullptr, 0, &apply, nullptr, nullptr, 0, &summary), NETROVA_OK) << most;
  }
  apply.parallel = 0;
  apply.scratch = "10.0.0";
  NetrovaApply* run = nullptr;
  EXPECT_EQ(netrova_apply_start(nullptr, 0, &apply, nullptr, nullptr, &run, &error), NETROVA_E_ARGUMENT);
  EXPECT_EQ(run, nullptr);
}

// No status can be taken for a result: a host that checks `status != NETROVA_OK`
// never mistakes a result for a failure, and no result's value is a status.
TEST(CApi, ResultsAndStatusesNeverShareAValue) {
  const int results[] = {NETROVA_CONFIRMED,         NETROVA_SAME_ADDRESS,    NETROVA_INTERRUPTED,
                         NETROVA_PROBE_ANSWERED,    NETROVA_PROBE_CANCELLED, NETROVA_ROW_CONFIRMED,
                         NETROVA_ROW_NOT_ATTEMPTED, NETROVA_APPLY_DONE,      NETROVA_APPLY_CANCELLED};
  for (int result : results) {
    EXPECT_STREQ(netrova_status_name(NetrovaStatus(result)), "unknown") << result;
    EXPECT_GT(result, NETROVA_E_IN_CALLBACK) << result;
  }
  EXPECT_STREQ(netrova_result_name(NetrovaSetResult(NETROVA_OK)), "unknown");
  EXPECT_STREQ(netrova_reach_name(NetrovaReach(NETROVA_E_ARGUMENT)), "unknown");
  EXPECT_STREQ(netrova_row_result_name(NetrovaRowResult(NETROVA_OK)), "unknown");
}

// A plan of no rows has nothing to judge: it is done at once, with no round
// of the network (which needs at least 1 s).
TEST(CApi, AnEmptyPlanIsDoneAtOnce) {
  NetrovaApplySummary summary = NETROVA_APPLY_SUMMARY_INIT;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(netrova_apply(nullptr, 0, nullptr, nullptr, nullptr, 0, &summary), NETROVA_OK);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(summary.end, NETROVA_APPLY_DONE);
  EXPECT_EQ(summary.step_count, 0u);
  EXPECT_LT(seconds, 0.5) << "the empty plan went to the network";
}

TEST(CApi, EveryCodeHasItsName) {
  const struct {
    const char* what;
    const char* name;
    const char* word;
  } cases[] = {
      {"ok", netrova_status_name(NETROVA_OK), "ok"},
      {"port-taken", netrova_status_name(NETROVA_E_PORT_TAKEN), "port-taken"},
      {"cancelled", netrova_status_name(NETROVA_E_CANCELLED), "cancelled"},
      {"timeout", netrova_status_name(NETROVA_E_TIMEOUT), "timeout"},
      {"in-callback", netrova_status_name(NETROVA_E_IN_CALLBACK), "in-callback"},
      {"99", netrova_status_name(NetrovaStatus(99)), "unknown"},
      {"confirmed", netrova_result_name(NETROVA_CONFIRMED), "confirmed"},
      {"same-address", netrova_result_name(NETROVA_SAME_ADDRESS), "same-address"},
      {"network-error", netrova_result_name(NETROVA_NETWORK_ERROR), "network-error"},
      {"interrupted", netrova_result_name(NETROVA_INTERRUPTED), "interrupted"},
      {"-1", netrova_result_name(NetrovaSetResult(-1)), "unknown"},
      {"no-route", netrova_reach_name(NETROVA_PROBE_NO_ROUTE), "no-route"},
      {"no-means", netrova_reach_name(NETROVA_PROBE_NO_MEANS), "no-means"},
      {"42", netrova_reach_name(NetrovaReach(42)), "unknown"},
      {"not-attempted", netrova_row_result_name(NETROVA_ROW_NOT_ATTEMPTED), "not-attempted"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.name, c.word) << c.what;
  EXPECT_STREQ(netrova_version(), "5.0.0.1");
  EXPECT_EQ(NETROVA_VERSION_NUMBER, 50200);
}

// The system's own code and words: errno and strerror on Linux, Winsock's
// code and FormatMessage's words on Windows, after the step as words; never
// a caption or "Unknown error." for a code the system knows.
TEST(CApi, AFailedStepIsSaidAsTheStepThenTheSystemsWordsAndCode) {
#ifdef _WIN32
  const int unreachable = 10051;
#else
  const int unreachable = ENETUNREACH;
#endif
  NetrovaError error{NETROVA_E_SYSTEM, unreachable, "send"};
  char text[160];
  const size_t length = netrova_error_text(&error, text, sizeof text);
  const std::string said = text;
#ifdef _WIN32
  EXPECT_EQ(said.rfind("sending: ", 0), 0u) << said;
  EXPECT_NE(said.find("(Winsock error 10051)"), std::string::npos) << said;
#else
  EXPECT_EQ(said, std::string("sending: ") + std::strerror(ENETUNREACH) + " (errno " +
                      std::to_string(ENETUNREACH) + ")");
#endif
  EXPECT_GT(said.size(), std::strlen("sending:  (Winsock error 10051)"))
      << "the system's words are there: " << said;
  EXPECT_EQ(said.find("Unknown error"), std::string::npos) << said;
  EXPECT_EQ(said.find("Qev"), std::string::npos) << said;
  EXPECT_EQ(length, std::strlen(text));
  char cut[8];
  EXPECT_EQ(netrova_error_text(&error, cut, sizeof cut), length) << "the whole length, whatever the room";
  EXPECT_STREQ(cut, "sending");
  NetrovaError bind{NETROVA_E_PORT_TAKEN, 0, "bind"};
  netrova_error_text(&bind, text, sizeof text);
  EXPECT_STREQ(text, "taking port 40975");
  NetrovaError none{NETROVA_E_ARGUMENT, 0, ""};
  netrova_error_text(&none, text, sizeof text);
  EXPECT_STREQ(text, "argument");
  NetrovaError fine{};
  EXPECT_EQ(netrova_error_text(&fine, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
}

} // namespace
