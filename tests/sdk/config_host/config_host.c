/* A C host of the configuration API, run in a sandbox LAN: trackers 70001
 * at 192.168.0.168, 70002 at .169 and 70003 at .170, a gateway at .1 that
 * answers ping, no default route. Includes no header of the library but
 * netrova_config.h.
 *
 *   config_host              every step of the table below, in order
 *   config_host port         the tracker port is held by another program
 *   config_host nointerface  this host has no interface up
 *
 * Prints "ok STEP" or "FAIL STEP: why" per step; exit 0 when all passed. */
#include <stdio.h>
#include <string.h>

#include "netrova_config.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#endif

static double Now(void) {
#ifdef _WIN32
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return (double)count.QuadPart / (double)frequency.QuadPart;
#else
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
#endif
}

static void Pause(int milliseconds) {
#ifdef _WIN32
  Sleep((DWORD)milliseconds);
#else
  usleep((useconds_t)milliseconds * 1000);
#endif
}

static char why[512];

#define CHECK(condition, ...)                 \
  do {                                        \
    if (!(condition)) {                       \
      snprintf(why, sizeof why, __VA_ARGS__); \
      return 0;                               \
    }                                         \
  } while (0)

/* Where tracker `serial` answers now: its address into `address`, 0 when it does not. */
static int FindTracker(uint32_t serial, char* address) {
  NetrovaTracker trackers[16] = {NETROVA_TRACKER_INIT};
  size_t count = 0;
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 1.0;
  if (netrova_discover(&options, trackers, 16, &count, NULL) != NETROVA_OK) return 0;
  for (size_t i = 0; i < count && i < 16; ++i)
    if (trackers[i].serial == serial) {
      strcpy(address, trackers[i].address);
      return 1;
    }
  return 0;
}

static int DiscoversThreeIntoTwo(void) {
  NetrovaTracker trackers[3];
  memset(trackers, 0xEE, sizeof trackers);
  trackers[0].size = sizeof trackers[0];
  size_t count = 0;
  NetrovaError error;
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 1.0;
  const NetrovaStatus code = netrova_discover(&options, trackers, 2, &count, &error);
  CHECK(code == NETROVA_OK, "code %s, step %s", netrova_status_name(code), error.step);
  CHECK(count == 3, "count %u, not 3", (unsigned)count);
  CHECK(strcmp(trackers[0].address, "192.168.0.168") == 0 && trackers[0].serial == 70001, "first %u %s",
        (unsigned)trackers[0].serial, trackers[0].address);
  CHECK(strcmp(trackers[1].address, "192.168.0.169") == 0 && trackers[1].serial == 70002, "second %u %s",
        (unsigned)trackers[1].serial, trackers[1].address);
  const unsigned char* beyond = (const unsigned char*)&trackers[2];
  CHECK(beyond[0] == 0xEE && beyond[sizeof trackers[2] - 1] == 0xEE, "a third record was written");
  return 1;
}

struct Canceller {
  NetrovaDiscovery* discovery;
  double at;
};

#ifdef _WIN32
static DWORD WINAPI CancelSoon(void* p) {
#else
static void* CancelSoon(void* p) {
#endif
  struct Canceller* c = (struct Canceller*)p;
  Pause(300);
  c->at = Now();
  netrova_discovery_cancel(c->discovery);
  return 0;
}

static void OnTracker(const NetrovaTracker* tracker, void* user) {
  (void)tracker;
  ++*(int*)user;
}

static int ACancelEndsTheWaitAtOnce(void) {
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 10.0;
  int heard = 0;
  struct Canceller c = {NULL, 0};
  NetrovaError error;
  NetrovaStatus code = netrova_discovery_start(&options, OnTracker, NULL, &heard, &c.discovery, &error);
  CHECK(code == NETROVA_OK, "start: %s", netrova_status_name(code));
#ifdef _WIN32
  HANDLE thread = CreateThread(NULL, 0, CancelSoon, &c, 0, NULL);
  CHECK(thread != NULL, "no thread");
#else
  pthread_t thread;
  CHECK(pthread_create(&thread, NULL, CancelSoon, &c) == 0, "no thread");
#endif
  code = netrova_discovery_wait(c.discovery, -1, &error);
  const double returned = Now();
#ifdef _WIN32
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_join(thread, NULL);
#endif
  netrova_discovery_free(c.discovery);
  CHECK(code == NETROVA_E_CANCELLED, "wait: %s, not cancelled", netrova_status_name(code));
  CHECK(returned - c.at < 0.1, "the wait returned %.0f ms after the cancel", (returned - c.at) * 1000);
  CHECK(heard == 3, "%d trackers heard before the cancel, not 3", heard);
  return 1;
}

static int ProbesTellTheThreeApart(void) {
  static const struct {
    const char* address;
    NetrovaReach reach;
  } cases[] = {
      {"192.168.0.1", NETROVA_PROBE_ANSWERED},
      {"192.168.0.77", NETROVA_PROBE_SILENT},
      {"10.9.1.5", NETROVA_PROBE_NO_ROUTE},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    NetrovaProbeOptions options = NETROVA_PROBE_OPTIONS_INIT;
    NetrovaProbeReport report = NETROVA_PROBE_REPORT_INIT;
    NetrovaError error;
    options.seconds = 1.0;
    const NetrovaStatus code = netrova_probe(cases[i].address, &options, &report, &error);
    CHECK(code == NETROVA_OK, "%s: %s", cases[i].address, netrova_status_name(code));
    CHECK(report.reach == cases[i].reach, "%s: %s, not %s", cases[i].address,
          netrova_reach_name(report.reach), netrova_reach_name(cases[i].reach));
  }
  return 1;
}

/* A call made on another thread `after_ms` after it starts: a cancel, say. */
struct Later {
  void (*call)(void* handle);
  void* handle;
  int after_ms;
  double at;
};

#ifdef _WIN32
static DWORD WINAPI CallLater(void* p) {
#else
static void* CallLater(void* p) {
#endif
  struct Later* later = (struct Later*)p;
  Pause(later->after_ms);
  later->at = Now();
  later->call(later->handle);
  return 0;
}

#ifdef _WIN32
typedef HANDLE Setter;
static int StartSetter(Setter* thread, struct Later* later) {
  *thread = CreateThread(NULL, 0, CallLater, later, 0, NULL);
  return *thread != NULL;
}
static void JoinSetter(Setter thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}
#else
typedef pthread_t Setter;
static int StartSetter(Setter* thread, struct Later* later) {
  return pthread_create(thread, NULL, CallLater, later) == 0;
}
static void JoinSetter(Setter thread) { pthread_join(thread, NULL); }
#endif

static void CancelProbe(void* handle) { netrova_probe_cancel((NetrovaProbe*)handle); }
static void CancelSet(void* handle) { netrova_set_cancel((NetrovaSet*)handle); }
static void StopApply(void* handle) { netrova_apply_stop((NetrovaApply*)handle); }
static void CancelDiscovery(void* handle) { netrova_discovery_cancel((NetrovaDiscovery*)handle); }

/* The probe of a silent address (.77: nobody) with a 5 s wait, cancelled
 * from another thread 300 ms in, on the raw socket and on the system's
 * unprivileged echo: it returns at once, cancelled, not silent. */
static int ACancelledProbeEndsAtOnce(void) {
  for (int no_raw = 0; no_raw < 2; ++no_raw) {
    NetrovaProbeOptions options = NETROVA_PROBE_OPTIONS_INIT;
    options.seconds = 5;
    options.no_raw = no_raw;
    NetrovaProbeReport report = NETROVA_PROBE_REPORT_INIT;
    NetrovaError error;
    NetrovaProbe* probe = NULL;
    const double start = Now();
    NetrovaStatus code = netrova_probe_start("192.168.0.77", &options, NULL, NULL, &probe, &error);
    CHECK(code == NETROVA_OK, "start: %s", netrova_status_name(code));
    code = netrova_probe_wait(probe, 100, &report, &error);
    CHECK(code == NETROVA_E_TIMEOUT, "a wait of 100 ms while the probe runs: %s", netrova_status_name(code));
    struct Later later = {CancelProbe, probe, 200, 0};
    Setter thread;
    CHECK(StartSetter(&thread, &later), "no thread");
    code = netrova_probe_wait(probe, -1, &report, &error);
    const double returned = Now();
    JoinSetter(thread);
    netrova_probe_free(probe);
    const char* way = no_raw ? "unprivileged" : "raw";
    printf("     the %s probe returned %.1f ms after the cancel, %.0f ms after its start\n", way,
           (returned - later.at) * 1000, (returned - start) * 1000);
    CHECK(code == NETROVA_E_CANCELLED && error.code == NETROVA_E_CANCELLED, "%s: %s", way,
          netrova_status_name(code));
    CHECK(report.reach == NETROVA_PROBE_CANCELLED, "%s: %s, not cancelled", way,
          netrova_reach_name(report.reach));
    CHECK(strcmp(netrova_reach_name(NETROVA_PROBE_CANCELLED), "cancelled") == 0, "the reach's name");
    CHECK(returned - later.at < 0.1, "%s: returned %.0f ms after the cancel", way,
          (returned - later.at) * 1000);
  }
  return 1;
}

static Setter probingSetter;
static int probingSetterStarted;

static void CancelSoonOnceProbing(NetrovaStage stage, void* user) {
  if (stage == NETROVA_STAGE_PROBING && !probingSetterStarted)
    probingSetterStarted = StartSetter(&probingSetter, (struct Later*)user);
}

/* set_static to a free address, cancelled 300 ms into the probe of that
 * address: a probe cut short is no evidence that the address is free, so
 * nothing is sent and the call says interrupted at once. */
static int ASetCancelledWhileProbingSendsNothing(void) {
  struct Later later = {CancelSet, NULL, 300, 0};
  NetrovaSetOptions options = NETROVA_SET_OPTIONS_INIT;
  options.progress = CancelSoonOnceProbing;
  options.progress_user = &later;
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  NetrovaSet* set = NULL;
  probingSetterStarted = 0;
  NetrovaStatus code = netrova_set_static_start(70002, "192.168.0.78", "255.255.255.0", "192.168.0.1",
                                                &options, NULL, NULL, &set, NULL);
  CHECK(code == NETROVA_OK, "start: %s", netrova_status_name(code));
  later.handle = set; /* before the first stage: the probe comes after the look for the tracker */
  code = netrova_set_wait(set, -1, &outcome);
  const double returned = Now();
  netrova_set_free(set);
  CHECK(probingSetterStarted, "no probe began (%s: %s)", netrova_result_name(outcome.result), outcome.reason);
  JoinSetter(probingSetter);
  printf("     set_static returned %.1f ms after the cancel\n", (returned - later.at) * 1000);
  CHECK(code == NETROVA_E_CANCELLED && outcome.result == NETROVA_INTERRUPTED, "%s, %s: %s",
        netrova_status_name(code), netrova_result_name(outcome.result), outcome.reason);
  CHECK(outcome.sends == 0 && outcome.error.code == NETROVA_E_CANCELLED, "sent %d times, error %s",
        outcome.sends, netrova_status_name(outcome.error.code));
  CHECK(later.at > 0 && returned - later.at < 1.0, "returned %.0f ms after the cancel",
        (returned - later.at) * 1000);
  char address[16] = "";
  CHECK(FindTracker(70002, address) && strcmp(address, "192.168.0.169") == 0, "70002 answers at \"%s\"",
        address);
  return 1;
}

/* An apply of one move to a silent address, stopped 2 s in: after the
 * survey (two rounds of half a second), while the probe of that address
 * waits its 5 s. The run ends at once as cancelled, and nothing is sent. */
static int AnApplyStoppedWhileCheckingEndsAtOnce(void) {
  NetrovaPlanRow rows[1] = {NETROVA_PLAN_ROW_INIT};
  rows[0].serial = 70002;
  rows[0].address = "192.168.0.79";
  rows[0].mask = "255.255.255.0";
  rows[0].gateway = "192.168.0.1";
  NetrovaRowOutcome outcomes[1] = {NETROVA_ROW_OUTCOME_INIT};
  NetrovaApplySummary summary = NETROVA_APPLY_SUMMARY_INIT;
  NetrovaApply* apply = NULL;
  NetrovaStatus code = netrova_apply_start(rows, 1, NULL, NULL, NULL, &apply, NULL);
  CHECK(code == NETROVA_OK, "start: %s", netrova_status_name(code));
  struct Later later = {StopApply, apply, 2000, 0};
  Setter thread;
  CHECK(StartSetter(&thread, &later), "no thread");
  code = netrova_apply_wait(apply, -1, outcomes, NULL, 0, &summary);
  const double returned = Now();
  JoinSetter(thread);
  netrova_apply_free(apply);
  printf("     apply returned %.1f ms after the stop\n", (returned - later.at) * 1000);
  CHECK(code == NETROVA_E_CANCELLED && summary.end == NETROVA_APPLY_CANCELLED &&
            summary.error.code == NETROVA_E_CANCELLED,
        "%s, end %d: %s", netrova_status_name(code), (int)summary.end,
        netrova_status_name(summary.error.code));
  CHECK(outcomes[0].sends == 0, "sent %d times", outcomes[0].sends);
  CHECK(returned - later.at < 1.0, "returned %.0f ms after the stop", (returned - later.at) * 1000);
  char address[16] = "";
  CHECK(FindTracker(70002, address) && strcmp(address, "192.168.0.169") == 0, "70002 answers at \"%s\"",
        address);
  return 1;
}

static NetrovaPlanRow StaticRow(uint32_t serial, const char* address, const char* gateway) {
  NetrovaPlanRow row = NETROVA_PLAN_ROW_INIT;
  row.serial = serial;
  row.address = address;
  row.mask = "255.255.255.0";
  row.gateway = gateway;
  return row;
}

static int AFreeAddressIsConfirmed(void) {
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  NetrovaSetOptions options = NETROVA_SET_OPTIONS_INIT;
  options.timeout = 10;
  const NetrovaStatus code =
      netrova_set_static(70001, "192.168.0.60", "255.255.255.0", "192.168.0.1", &options, &outcome);
  CHECK(code == NETROVA_OK && outcome.result == NETROVA_CONFIRMED, "%s, %s: %s", netrova_status_name(code),
        netrova_result_name(outcome.result), outcome.reason);
  CHECK(strcmp(outcome.address, "192.168.0.60") == 0 && strcmp(outcome.from, "192.168.0.168") == 0,
        "at %s from %s", outcome.address, outcome.from);
  CHECK(outcome.sends == 1, "sent %d times", outcome.sends);
  char address[16] = "";
  CHECK(FindTracker(70001, address) && strcmp(address, "192.168.0.60") == 0, "70001 answers at \"%s\"",
        address);
  return 1;
}

static int AnAddressThatAnswersPingIsInUse(void) {
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  const NetrovaStatus code =
      netrova_set_static(70002, "192.168.0.1", "255.255.255.0", "0.0.0.0", NULL, &outcome);
  CHECK(code == NETROVA_OK && outcome.result == NETROVA_IN_USE, "%s, %s: %s", netrova_status_name(code),
        netrova_result_name(outcome.result), outcome.reason);
  CHECK(outcome.check == NETROVA_CHECK_PROBE, "found by check %d", (int)outcome.check);
  CHECK(outcome.sends == 0, "sent %d times", outcome.sends);
  CHECK(strcmp(outcome.reason, "IP 192.168.0.1 Is Used By Other Device (it answered a ping)") == 0,
        "reason %s", outcome.reason);
  char address[16] = "";
  CHECK(FindTracker(70002, address) && strcmp(address, "192.168.0.169") == 0, "70002 answers at \"%s\"",
        address);
  return 1;
}

/* What the command says of the gateway: the same for a null one, "" and
 * "0.0.0.0" (none), as in a plan's row. */
static int ADryRunFillsTheCommand(void) {
  static const unsigned char command[32] = {
      0x80, 0x80, 0x80, 0x80, /* frame start */
      0x9A, 0x00, 0x84, 0xFF, /* network-setting command */
      0x71, 0x11, 0x01, 0x00, /* serial 70001 */
      0x32, 0x01, 0xA8, 0xC0, /* address 192.168.1.50 */
      0x00, 0xFF, 0xFF, 0xFF, /* mask 255.255.255.0 */
      0x01, 0x01, 0xA8, 0xC0, /* gateway 192.168.1.1 */
      0xA2, 0x08, 0x00, 0x00, /* byte sum */
      0x81, 0x81, 0x81, 0x81, /* frame end */
  };
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  NetrovaSetOptions options = NETROVA_SET_OPTIONS_INIT;
  options.dry_run = 1;
  NetrovaStatus code =
      netrova_set_static(70001, "192.168.1.50", "255.255.255.0", "192.168.1.1", &options, &outcome);
  CHECK(code == NETROVA_OK && outcome.result == NETROVA_DRY_RUN, "%s: %s",
        netrova_result_name(outcome.result), outcome.reason);
  CHECK(outcome.datagram_size == 32, "%u bytes", (unsigned)outcome.datagram_size);
  CHECK(memcmp(outcome.datagram, command, 32) == 0, "other bytes");
  CHECK(outcome.sends == 0, "sent %d times", outcome.sends);
  return 1;
}

static int ANullGatewayIsNone(void) {
  const char* none[] = {NULL, "", "0.0.0.0"};
  for (int i = 0; i < 3; ++i) {
    NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
    NetrovaSetOptions options = NETROVA_SET_OPTIONS_INIT;
    options.dry_run = 1;
    const NetrovaStatus code =
        netrova_set_static(70001, "192.168.1.50", "255.255.255.0", none[i], &options, &outcome);
    CHECK(code == NETROVA_OK && outcome.result == NETROVA_DRY_RUN, "gateway %s: %s, %s: %s",
          none[i] ? none[i] : "null", netrova_status_name(code), netrova_result_name(outcome.result),
          outcome.reason);
    CHECK(memcmp(outcome.datagram + 20, "\0\0\0\0", 4) == 0, "gateway %s: not 0.0.0.0 in the command",
          none[i] ? none[i] : "null");
  }
  return 1;
}

static volatile int sentSeen;

static void CancelOnceSent(NetrovaStage stage, void* user) {
  if (stage == NETROVA_STAGE_SENT) {
    sentSeen = 1;
    netrova_set_cancel((NetrovaSet*)*(NetrovaSet* volatile*)user); /* from the progress callback: at once */
  }
}

static int ACancelAfterTheCommandSaysItWentOut(void) {
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  NetrovaSetOptions options = NETROVA_SET_OPTIONS_INIT;
  NetrovaSet* volatile set = NULL;
  sentSeen = 0;
  options.progress = CancelOnceSent;
  options.progress_user = (void*)&set;
  const double start = Now();
  NetrovaSet* started = NULL;
  NetrovaStatus code = netrova_set_static_start(70003, "192.168.0.61", "255.255.255.0", "0.0.0.0", &options,
                                                NULL, NULL, &started, NULL);
  CHECK(code == NETROVA_OK, "start: %s", netrova_status_name(code));
  set = started; /* the command goes out seconds later, after the look for the tracker and the probe */
  code = netrova_set_wait(started, -1, &outcome);
  netrova_set_free(started);
  CHECK(sentSeen, "no command went out: %s", outcome.reason);
  CHECK(code == NETROVA_E_CANCELLED && outcome.result == NETROVA_INTERRUPTED, "%s: %s",
        netrova_result_name(outcome.result), outcome.reason);
  CHECK(outcome.sends == 1 && outcome.error.code == NETROVA_E_CANCELLED, "sent %d times, error %s",
        outcome.sends, netrova_status_name(outcome.error.code));
  CHECK(Now() - start < 12, "the cancel did not end the wait");
  char address[16] = "";
  CHECK(FindTracker(70003, address) && strcmp(address, "192.168.0.61") == 0, "70003 answers at \"%s\"",
        address);
  return 1;
}

/* 70001 at .60 and 70003 at .61 (the steps above put them there) swap. */
static int ASwapGoesThroughAScratchAddress(void) {
  const NetrovaPlanRow rows[2] = {StaticRow(70001, "192.168.0.61", "192.168.0.1"),
                                  StaticRow(70003, "192.168.0.60", "192.168.0.1")};
  NetrovaRowOutcome outcomes[2] = {NETROVA_ROW_OUTCOME_INIT};
  NetrovaApplyStep steps[4] = {NETROVA_APPLY_STEP_INIT};
  NetrovaApplySummary summary = NETROVA_APPLY_SUMMARY_INIT;
  NetrovaApplyOptions options = NETROVA_APPLY_OPTIONS_INIT;
  options.dry_run = 1;
  options.scratch = "192.168.0.77";
  NetrovaStatus code = netrova_apply(rows, 2, &options, outcomes, steps, 4, &summary);
  CHECK(code == NETROVA_OK && summary.end == NETROVA_APPLY_DONE, "dry run: end %d: %s", (int)summary.end,
        summary.reason);
  CHECK(summary.step_count == 3 && summary.rings == 1, "%u steps, %u rings", (unsigned)summary.step_count,
        (unsigned)summary.rings);
  static const unsigned char toScratch[32] = {
      0x80, 0x80, 0x80, 0x80, /* frame start */
      0x9A, 0x00, 0x84, 0xFF, /* network-setting command */
      0x71, 0x11, 0x01, 0x00, /* serial 70001 */
      0x4D, 0x00, 0xA8, 0xC0, /* address 192.168.0.77, the scratch address */
      0x00, 0xFF, 0xFF, 0xFF, /* mask 255.255.255.0 */
      0x01, 0x00, 0xA8, 0xC0, /* gateway 192.168.0.1 */
      0xBB, 0x08, 0x00, 0x00, /* byte sum */
      0x81, 0x81, 0x81, 0x81, /* frame end */
  };
  CHECK(steps[0].row == 0 && steps[0].to_scratch && strcmp(steps[0].from, "192.168.0.60") == 0 &&
            steps[0].after == (size_t)-1,
        "first step: row %u to %s", (unsigned)steps[0].row, steps[0].to);
  CHECK(memcmp(steps[0].datagram, toScratch, 32) == 0, "other bytes in the first step");
  CHECK(steps[1].row == 1 && steps[1].after == 0 && steps[2].row == 0 && steps[2].after == 1,
        "then rows %u and %u", (unsigned)steps[1].row, (unsigned)steps[2].row);
  CHECK(outcomes[0].sends == 0 && outcomes[1].sends == 0, "the dry run sent");

  options.dry_run = 0;
  code = netrova_apply(rows, 2, &options, outcomes, steps, 4, &summary);
  CHECK(code == NETROVA_OK && summary.end == NETROVA_APPLY_DONE, "end %d: %s", (int)summary.end,
        summary.reason);
  for (int i = 0; i < 2; ++i)
    CHECK(outcomes[i].result == NETROVA_ROW_CONFIRMED, "row %d: %s: %s", i,
          netrova_row_result_name(outcomes[i].result), outcomes[i].reason);
  CHECK(outcomes[0].via_scratch && outcomes[0].sends == 2 && outcomes[1].sends == 1, "sends %d and %d",
        outcomes[0].sends, outcomes[1].sends);
  char address[16] = "";
  CHECK(FindTracker(70001, address) && strcmp(address, "192.168.0.61") == 0, "70001 answers at \"%s\"",
        address);
  CHECK(FindTracker(70003, address) && strcmp(address, "192.168.0.60") == 0, "70003 answers at \"%s\"",
        address);
  return 1;
}

/* Two rows for one tracker: the plan is refused whole, nothing is sent, and
 * the reason counts rows as the array does. */
static int ASerialOnTwoRowsRefusesThePlan(void) {
  NetrovaPlanRow rows[3] = {StaticRow(70002, "192.168.0.62", ""), StaticRow(70001, "192.168.0.63", ""),
                            NETROVA_PLAN_ROW_INIT};
  rows[2].serial = 70002;
  rows[2].dhcp = 1;
  NetrovaRowOutcome outcomes[3] = {NETROVA_ROW_OUTCOME_INIT};
  NetrovaApplySummary summary = NETROVA_APPLY_SUMMARY_INIT;
  const NetrovaStatus code = netrova_apply(rows, 3, NULL, outcomes, NULL, 0, &summary);
  CHECK(code == NETROVA_OK && summary.end == NETROVA_APPLY_PLAN_REFUSED, "%s, end %d",
        netrova_status_name(code), (int)summary.end);
  CHECK(outcomes[2].plan_error && outcomes[2].field == NETROVA_FIELD_SERIAL &&
            strcmp(outcomes[2].reason, "serial 70002 is planned on row 0 too") == 0,
        "third row: %s", outcomes[2].reason);
  CHECK(!outcomes[0].plan_error && !outcomes[1].plan_error, "the other rows are no errors");
  for (int i = 0; i < 3; ++i) CHECK(outcomes[i].sends == 0, "row %d sent", i);
  char address[16] = "";
  CHECK(FindTracker(70002, address) && strcmp(address, "192.168.0.169") == 0, "70002 answers at \"%s\"",
        address);
  return 1;
}

/* A plan of no rows has nothing to judge and spends no time on the network. */
static int AnEmptyPlanIsDoneAtOnce(void) {
  NetrovaApplySummary summary = NETROVA_APPLY_SUMMARY_INIT;
  const double start = Now();
  const NetrovaStatus code = netrova_apply(NULL, 0, NULL, NULL, NULL, 0, &summary);
  const double took = Now() - start;
  CHECK(code == NETROVA_OK && summary.end == NETROVA_APPLY_DONE, "%s, end %d", netrova_status_name(code),
        (int)summary.end);
  CHECK(took < 0.2, "it took %.0f ms", took * 1000);
  return 1;
}

/* ---- Callbacks that cannot stall */

static NetrovaStatus nestedStatus;
static double nestedTook;
static volatile int nestedDone;

static void DiscoverFromInside(const NetrovaTracker* tracker, void* user) {
  (void)tracker;
  (void)user;
  if (nestedDone) return;
  NetrovaTracker trackers[4] = {NETROVA_TRACKER_INIT};
  size_t count = 0;
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 0.5;
  const double start = Now();
  nestedStatus = netrova_discover(&options, trackers, 4, &count, NULL);
  nestedTook = Now() - start;
  nestedDone = 1;
}

static void ProbeFromInside(NetrovaStage stage, void* user) {
  (void)stage;
  (void)user;
  if (nestedDone) return;
  NetrovaProbeReport report = NETROVA_PROBE_REPORT_INIT;
  const double start = Now();
  nestedStatus = netrova_probe("192.168.0.77", NULL, &report, NULL);
  nestedTook = Now() - start;
  nestedDone = 1;
}

/* A blocking call from a callback of the library is refused at once: it
 * would hold up every call that waits for that callback to return. */
static int ABlockingCallFromACallbackIsRefusedAtOnce(void) {
  nestedDone = 0;
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 1;
  NetrovaDiscovery* discovery = NULL;
  NetrovaStatus code = netrova_discovery_start(&options, DiscoverFromInside, NULL, NULL, &discovery, NULL);
  CHECK(code == NETROVA_OK, "start: %s", netrova_status_name(code));
  code = netrova_discovery_wait(discovery, -1, NULL);
  netrova_discovery_free(discovery);
  CHECK(code == NETROVA_OK, "wait: %s", netrova_status_name(code));
  CHECK(nestedDone && nestedStatus == NETROVA_E_IN_CALLBACK, "a discover from a tracker callback: %s",
        netrova_status_name(nestedStatus));
  CHECK(nestedTook < 0.1, "the refusal took %.0f ms", nestedTook * 1000);

  nestedDone = 0;
  NetrovaSetOptions set = NETROVA_SET_OPTIONS_INIT;
  set.progress = ProbeFromInside;
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  /* .1 answers ping: nothing is sent. */
  code = netrova_set_static(70002, "192.168.0.1", "255.255.255.0", NULL, &set, &outcome);
  CHECK(code == NETROVA_OK && outcome.result == NETROVA_IN_USE, "set_static: %s, %s",
        netrova_status_name(code), netrova_result_name(outcome.result));
  CHECK(nestedDone && nestedStatus == NETROVA_E_IN_CALLBACK, "a probe from a progress callback: %s",
        netrova_status_name(nestedStatus));
  CHECK(nestedTook < 0.1, "the refusal took %.0f ms", nestedTook * 1000);
  return 1;
}

static volatile double freedAt;

static void FreeItself(const NetrovaTracker* tracker, void* user) {
  (void)tracker;
  if (freedAt != 0) return;
  netrova_discovery_free(*(NetrovaDiscovery* volatile*)user);
  freedAt = Now();
}

/* A discovery freed from its own callback: the free returns at once, and the
 * discovery goes when its thread has ended. */
static int FreeingADiscoveryFromItsCallbackDoesNotHang(void) {
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 2;
  NetrovaDiscovery* volatile discovery = NULL;
  NetrovaDiscovery* started = NULL;
  freedAt = 0;
  const NetrovaStatus code =
      netrova_discovery_start(&options, FreeItself, NULL, (void*)&discovery, &started, NULL);
  CHECK(code == NETROVA_OK, "start: %s", netrova_status_name(code));
  discovery = started; /* the first reply comes milliseconds later */
  const double start = Now();
  while (freedAt == 0 && Now() - start < 5) Pause(10); /* waits for what a hang would never give */
  CHECK(freedAt != 0, "the free from the callback did not return in 5 s");
  return 1;
}

static volatile int slowCalls;
static volatile double slowReturned;

static void SlowCallback(const NetrovaTracker* tracker, void* user) {
  (void)tracker;
  (void)user;
  ++slowCalls;
  Pause(1000);
  slowReturned = Now();
}

/* A callback that takes 1 s, and a cancel 300 ms into it: the trackers still
 * queued are not delivered, and the wait returns as soon as the running
 * callback has. */
static int ACancelBoundsTheWaitWhileACallbackRuns(void) {
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 3;
  NetrovaDiscovery* discovery = NULL;
  slowCalls = 0;
  slowReturned = 0;
  NetrovaStatus code = netrova_discovery_start(&options, SlowCallback, NULL, NULL, &discovery, NULL);
  CHECK(code == NETROVA_OK, "start: %s", netrova_status_name(code));
  while (slowCalls == 0) {
    code = netrova_discovery_wait(discovery, 10, NULL);
    CHECK(code == NETROVA_E_TIMEOUT, "while the round runs: %s", netrova_status_name(code));
  }
  struct Later later = {CancelDiscovery, discovery, 300, 0};
  Setter thread;
  CHECK(StartSetter(&thread, &later), "no thread");
  code = netrova_discovery_wait(discovery, -1, NULL);
  const double returned = Now();
  JoinSetter(thread);
  netrova_discovery_free(discovery);
  printf("     the wait returned %.1f ms after the callback\n", (returned - slowReturned) * 1000);
  CHECK(code == NETROVA_E_CANCELLED, "wait: %s", netrova_status_name(code));
  CHECK(slowCalls == 1, "%d callbacks, not the one that ran at the cancel", slowCalls);
  CHECK(returned - slowReturned < 0.1, "the wait returned %.0f ms after the callback",
        (returned - slowReturned) * 1000);
  return 1;
}

/* The first blocking discovery of a process takes the time it was given. */
static int TheFirstDiscoveryTakesItsTime(void) {
  NetrovaTracker trackers[4] = {NETROVA_TRACKER_INIT};
  size_t count = 0;
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 0.5;
  const double start = Now();
  const NetrovaStatus code = netrova_discover(&options, trackers, 4, &count, NULL);
  const double took = Now() - start;
  printf("     the first discovery of 0.5 s took %.0f ms\n", took * 1000);
  CHECK(code == NETROVA_OK && count == 3, "%s, %u trackers", netrova_status_name(code), (unsigned)count);
  CHECK(took < 0.7, "it took %.0f ms", took * 1000);
  return 1;
}

/* The host's interface by its name, as the system lists it: "eth0" on Linux,
 * and under Wine the adapter's friendly name, which is the same. */
static int AnInterfaceIsTakenByItsName(void) {
  NetrovaTracker trackers[4] = {NETROVA_TRACKER_INIT};
  size_t count = 0;
  NetrovaError error;
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 0.5;
  options.interface_name = "eth0";
  NetrovaStatus code = netrova_discover(&options, trackers, 4, &count, &error);
  CHECK(code == NETROVA_OK && count == 3, "eth0: %s, %u trackers", netrova_status_name(code),
        (unsigned)count);
  options.interface_name = "nosuch0";
  code = netrova_discover(&options, trackers, 4, &count, &error);
  CHECK(code == NETROVA_E_NO_INTERFACE, "nosuch0: %s", netrova_status_name(code));
  return 1;
}

/* The own address of this host (.20) is taken, and said to be this host's. */
static int TheHostsOwnAddressIsSaidAsSuch(void) {
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  const NetrovaStatus code = netrova_set_static(70002, "192.168.0.20", "255.255.255.0", NULL, NULL, &outcome);
  CHECK(code == NETROVA_OK && outcome.result == NETROVA_IN_USE, "%s, %s: %s", netrova_status_name(code),
        netrova_result_name(outcome.result), outcome.reason);
  CHECK(outcome.check == NETROVA_CHECK_OWN, "found by check %d, not as the host's own", (int)outcome.check);
  CHECK(outcome.sends == 0, "sent %d times", outcome.sends);
  return 1;
}

/* With no interface up nothing can be sent: a discovery and a set call say
 * so, neither is silence nor "not found". */
static int NothingSentIsNoInterface(void) {
  NetrovaTracker trackers[4] = {NETROVA_TRACKER_INIT};
  size_t count = 0;
  NetrovaError error;
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 0.5;
  NetrovaStatus code = netrova_discover(&options, trackers, 4, &count, &error);
  CHECK(code == NETROVA_E_NO_INTERFACE, "discover: %s (%s)", netrova_status_name(code), error.step);
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  NetrovaSetOptions set = NETROVA_SET_OPTIONS_INIT;
  set.timeout = 1;
  code = netrova_set_static(70002, "192.168.0.64", "255.255.255.0", NULL, &set, &outcome);
  CHECK(code == NETROVA_E_NO_INTERFACE && outcome.result == NETROVA_NETWORK_ERROR &&
            outcome.error.code == NETROVA_E_NO_INTERFACE,
        "set_static: %s, %s: %s", netrova_status_name(code), netrova_result_name(outcome.result),
        outcome.reason);
  return 1;
}

static int ATakenPortIsSaid(void) {
  NetrovaTracker trackers[4] = {NETROVA_TRACKER_INIT};
  size_t count = 0;
  NetrovaError error;
  NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
  options.seconds = 0.5;
  const NetrovaStatus code = netrova_discover(&options, trackers, 4, &count, &error);
  CHECK(code == NETROVA_E_PORT_TAKEN, "discover: %s", netrova_status_name(code));
#ifdef _WIN32
  CHECK(error.system_code == 10048, "the system's code %d, not WSAEADDRINUSE", error.system_code);
#else
  CHECK(error.system_code == 98, "the system's code %d, not EADDRINUSE", error.system_code);
#endif
  NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
  NetrovaSetOptions set = NETROVA_SET_OPTIONS_INIT;
  set.timeout = 1;
  const NetrovaStatus status = netrova_set_dhcp(70003, &set, &outcome);
  CHECK(status == NETROVA_E_PORT_TAKEN && outcome.result == NETROVA_NETWORK_ERROR &&
            outcome.error.code == NETROVA_E_PORT_TAKEN,
        "set: %s, %s, %s", netrova_status_name(status), netrova_result_name(outcome.result),
        netrova_status_name(outcome.error.code));
  return 1;
}

static const struct {
  const char* name;
  int (*run)(void);
} kSteps[] = {
    {"the first blocking discovery of 0.5 s takes 0.5 s", TheFirstDiscoveryTakesItsTime},
    {"discovers 3 trackers into room for 2, sorted", DiscoversThreeIntoTwo},
    {"a cancel from another thread ends the wait within 100 ms", ACancelEndsTheWaitAtOnce},
    {"probes tell answered, silent and no route apart", ProbesTellTheThreeApart},
    {"set_static to a free address is confirmed, and the tracker moved", AFreeAddressIsConfirmed},
    {"set_static to an address that answers ping is in use, and nothing is sent",
     AnAddressThatAnswersPingIsInUse},
    {"a probe of a silent address cancelled from another thread returns at once, cancelled",
     ACancelledProbeEndsAtOnce},
    {"set_static cancelled while it probes the new address sends nothing, at once",
     ASetCancelledWhileProbingSendsNothing},
    {"apply stopped while it checks the planned address ends at once, cancelled, nothing sent",
     AnApplyStoppedWhileCheckingEndsAtOnce},
    {"dry_run fills the exact 32 bytes", ADryRunFillsTheCommand},
    {"a null gateway is none in set_static, as in a plan's row", ANullGatewayIsNone},
    {"a cancel once the command went out ends the call, which says it went",
     ACancelAfterTheCommandSaysItWentOut},
    {"apply swaps two trackers through the scratch address, as its dry run ordered",
     ASwapGoesThroughAScratchAddress},
    {"apply refuses a plan with a serial on two rows, counting rows from 0, and sends nothing",
     ASerialOnTwoRowsRefusesThePlan},
    {"a plan of no rows is done at once, off the network", AnEmptyPlanIsDoneAtOnce},
    {"a blocking call from a tracker or progress callback is refused at once",
     ABlockingCallFromACallbackIsRefusedAtOnce},
    {"a discovery freed from its own callback does not hang", FreeingADiscoveryFromItsCallbackDoesNotHang},
    {"an interface is taken by the name the system lists", AnInterfaceIsTakenByItsName},
    {"the host's own address is in use as the host's own, and nothing is sent",
     TheHostsOwnAddressIsSaidAsSuch},
    {"after a cancel no callback starts, and the wait returns within 100 ms of the running one",
     ACancelBoundsTheWaitWhileACallbackRuns},
};

static int Run(const char* name, int (*step)(void)) {
  why[0] = '\0';
  const int ok = step();
  printf(ok ? "ok   %s\n" : "FAIL %s: %s\n", name, why);
  fflush(stdout);
  return ok;
}

int main(int argc, char** argv) {
  int failed = 0;
  if (argc > 1 && strcmp(argv[1], "nointerface") == 0) {
    failed +=
        !Run("with no interface up, discovery and set_static say no-interface", NothingSentIsNoInterface);
  } else if (argc > 1 && strcmp(argv[1], "port") == 0) {
    failed +=
        !Run("with the port held by another program the status is port-taken, with the system's own code",
             ATakenPortIsSaid);
  } else {
    for (size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i)
      failed += !Run(kSteps[i].name, kSteps[i].run);
  }
  return failed == 0 ? 0 : 1;
}
