/* A C host of the configuration API, run in a sandbox LAN: trackers 70001
 * at 192.168.0.168, 70002 at .169 and 70003 at .170, a gateway at .1 that
 * answers ping, no default route. Includes no header of the library but
 * netrova_config.h.
 *
 *   config_host          every step of the table below, in order
 *   config_host port     the tracker port is held by another program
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

#define CHECK(condition, ...)                           \
  do {                                                  \
    if (!(condition)) {                                 \
      snprintf(why, sizeof why, __VA_ARGS__);           \
      return 0;                                         \
    }                                                   \
  } while (0)

/* Where tracker `serial` answers now: its address into `address`, 0 when it does not. */
static int FindTracker(uint32_t serial, char* address) {
  NetrovaTracker trackers[16];
  size_t count = 0;
  NetrovaDiscoverOptions options = {1.0, NULL, 0};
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
  size_t count = 0;
  NetrovaError error;
  NetrovaDiscoverOptions options = {1.0, NULL, 0};
  const int code = netrova_discover(&options, trackers, 2, &count, &error);
  CHECK(code == NETROVA_OK, "code %s, step %s", netrova_error_name(code), error.step);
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
  NetrovaDiscoverOptions options = {10.0, NULL, 0};
  int heard = 0;
  struct Canceller c = {NULL, 0};
  NetrovaError error;
  int code = netrova_discovery_start(&options, OnTracker, &heard, &c.discovery, &error);
  CHECK(code == NETROVA_OK, "start: %s", netrova_error_name(code));
#ifdef _WIN32
  HANDLE thread = CreateThread(NULL, 0, CancelSoon, &c, 0, NULL);
  CHECK(thread != NULL, "no thread");
#else
  pthread_t thread;
  CHECK(pthread_create(&thread, NULL, CancelSoon, &c) == 0, "no thread");
#endif
  code = netrova_discovery_wait(c.discovery, &error);
  const double returned = Now();
#ifdef _WIN32
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_join(thread, NULL);
#endif
  netrova_discovery_free(c.discovery);
  CHECK(code == NETROVA_E_CANCELLED, "wait: %s, not cancelled", netrova_error_name(code));
  CHECK(returned - c.at < 0.1, "the wait returned %.0f ms after the cancel", (returned - c.at) * 1000);
  CHECK(heard == 3, "%d trackers heard before the cancel, not 3", heard);
  return 1;
}

static int ProbesTellTheThreeApart(void) {
  static const struct {
    const char* address;
    int reach;
  } cases[] = {
      {"192.168.0.1", NETROVA_PROBE_ANSWERED},
      {"192.168.0.77", NETROVA_PROBE_SILENT},
      {"10.9.1.5", NETROVA_PROBE_NO_ROUTE},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    int reach = -1;
    NetrovaError error;
    const int code = netrova_probe(cases[i].address, 1.0, &reach, &error);
    CHECK(code == NETROVA_OK, "%s: %s", cases[i].address, netrova_error_name(code));
    CHECK(reach == cases[i].reach, "%s: %s, not %s", cases[i].address, netrova_reach_name(reach),
          netrova_reach_name(cases[i].reach));
  }
  return 1;
}

/* A host's cancel flag, set from another thread `after_ms` after it starts. */
struct FlagSetter {
  volatile int* flag;
  int after_ms;
  double at;
};

#ifdef _WIN32
static DWORD WINAPI SetFlagSoon(void* p) {
#else
static void* SetFlagSoon(void* p) {
#endif
  struct FlagSetter* s = (struct FlagSetter*)p;
  Pause(s->after_ms);
  s->at = Now();
  __atomic_store_n(s->flag, 1, __ATOMIC_SEQ_CST);
  return 0;
}

#ifdef _WIN32
typedef HANDLE Setter;
static int StartSetter(Setter* thread, struct FlagSetter* s) {
  *thread = CreateThread(NULL, 0, SetFlagSoon, s, 0, NULL);
  return *thread != NULL;
}
static void JoinSetter(Setter thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}
#else
typedef pthread_t Setter;
static int StartSetter(Setter* thread, struct FlagSetter* s) { return pthread_create(thread, NULL, SetFlagSoon, s) == 0; }
static void JoinSetter(Setter thread) { pthread_join(thread, NULL); }
#endif

/* The probe of a silent address (.77: nobody) with a 5 s wait, cancelled
 * from another thread 300 ms in, on the raw socket and on the system's
 * unprivileged echo: it returns at once, cancelled, not silent. */
static int ACancelledProbeEndsAtOnce(void) {
  for (int no_raw = 0; no_raw < 2; ++no_raw) {
    volatile int cancel = 0;
    struct FlagSetter setter = {&cancel, 300, 0};
    NetrovaProbeOptions options;
    memset(&options, 0, sizeof options);
    options.seconds = 5;
    options.no_raw = no_raw;
    options.cancel = &cancel;
    NetrovaProbeReport report;
    NetrovaError error;
    Setter thread;
    CHECK(StartSetter(&thread, &setter), "no thread");
    const double start = Now();
    const int code = netrova_probe_report("192.168.0.77", &options, &report, &error);
    const double returned = Now();
    JoinSetter(thread);
    const char* way = no_raw ? "unprivileged" : "raw";
    printf("     the %s probe returned %.1f ms after the cancel, %.0f ms after its start\n", way,
           (returned - setter.at) * 1000, (returned - start) * 1000);
    CHECK(code == NETROVA_E_CANCELLED && error.code == NETROVA_E_CANCELLED, "%s: %s", way, netrova_error_name(code));
    CHECK(report.reach == NETROVA_PROBE_CANCELLED, "%s: %s, not cancelled", way, netrova_reach_name(report.reach));
    CHECK(strcmp(netrova_reach_name(NETROVA_PROBE_CANCELLED), "cancelled") == 0, "the reach's name");
    CHECK(returned - setter.at < 1.0, "%s: returned %.0f ms after the cancel", way, (returned - setter.at) * 1000);
  }
  return 1;
}

static Setter probingSetter;
static int probingSetterStarted;

static void CancelSoonOnceProbing(int stage, void* user) {
  if (stage == NETROVA_STAGE_PROBING && !probingSetterStarted)
    probingSetterStarted = StartSetter(&probingSetter, (struct FlagSetter*)user);
}

/* set_static to a free address, cancelled 300 ms into the probe of that
 * address: a probe cut short is no evidence that the address is free, so
 * nothing is sent and the call says interrupted at once. */
static int ASetCancelledWhileProbingSendsNothing(void) {
  volatile int cancel = 0;
  struct FlagSetter setter = {&cancel, 300, 0};
  NetrovaSetOptions options;
  memset(&options, 0, sizeof options);
  options.cancel = &cancel;
  options.progress = CancelSoonOnceProbing;
  options.progress_user = &setter;
  NetrovaOutcome outcome;
  probingSetterStarted = 0;
  const int result = netrova_set_static(70002, "192.168.0.78", "255.255.255.0", "192.168.0.1", &options, &outcome);
  const double returned = Now();
  CHECK(probingSetterStarted, "no probe began (%s: %s)", netrova_result_name(result), outcome.reason);
  JoinSetter(probingSetter);
  printf("     set_static returned %.1f ms after the cancel\n", (returned - setter.at) * 1000);
  CHECK(result == NETROVA_INTERRUPTED, "%s: %s", netrova_result_name(result), outcome.reason);
  CHECK(outcome.sends == 0 && outcome.error.code == NETROVA_E_CANCELLED, "sent %d times, error %s", outcome.sends,
        netrova_error_name(outcome.error.code));
  CHECK(setter.at > 0 && returned - setter.at < 1.0, "returned %.0f ms after the cancel", (returned - setter.at) * 1000);
  char address[16] = "";
  CHECK(FindTracker(70002, address) && strcmp(address, "192.168.0.169") == 0, "70002 answers at \"%s\"", address);
  return 1;
}

/* An apply of one move to a silent address, stopped 2 s in: after the
 * survey (two rounds of half a second), while the probe of that address
 * waits its 5 s. The run ends at once as cancelled, and nothing is sent. */
static int AnApplyStoppedWhileCheckingEndsAtOnce(void) {
  const NetrovaPlanRow rows[1] = {{70002, 0, "192.168.0.79", "255.255.255.0", "192.168.0.1", NULL}};
  volatile int cancel = 0;
  struct FlagSetter setter = {&cancel, 2000, 0};
  NetrovaApplyOptions options;
  memset(&options, 0, sizeof options);
  options.cancel = &cancel;
  NetrovaRowOutcome outcomes[1];
  NetrovaApplySummary summary;
  Setter thread;
  CHECK(StartSetter(&thread, &setter), "no thread");
  const int end = netrova_apply(rows, 1, &options, outcomes, NULL, 0, &summary);
  const double returned = Now();
  JoinSetter(thread);
  printf("     apply returned %.1f ms after the stop\n", (returned - setter.at) * 1000);
  CHECK(end == NETROVA_APPLY_CANCELLED && summary.error.code == NETROVA_E_CANCELLED, "end %d: %s", end,
        netrova_error_name(summary.error.code));
  CHECK(outcomes[0].sends == 0, "sent %d times", outcomes[0].sends);
  CHECK(returned - setter.at < 1.0, "returned %.0f ms after the stop", (returned - setter.at) * 1000);
  char address[16] = "";
  CHECK(FindTracker(70002, address) && strcmp(address, "192.168.0.169") == 0, "70002 answers at \"%s\"", address);
  return 1;
}

static int AFreeAddressIsConfirmed(void) {
  NetrovaOutcome outcome;
  NetrovaSetOptions options;
  memset(&options, 0, sizeof options);
  options.timeout = 10;
  const int result = netrova_set_static(70001, "192.168.0.60", "255.255.255.0", "192.168.0.1", &options, &outcome);
  CHECK(result == NETROVA_CONFIRMED, "%s: %s", netrova_result_name(result), outcome.reason);
  CHECK(strcmp(outcome.address, "192.168.0.60") == 0 && strcmp(outcome.from, "192.168.0.168") == 0,
        "at %s from %s", outcome.address, outcome.from);
  CHECK(outcome.sends == 1, "sent %d times", outcome.sends);
  char address[16] = "";
  CHECK(FindTracker(70001, address) && strcmp(address, "192.168.0.60") == 0, "70001 answers at \"%s\"", address);
  return 1;
}

static int AnAddressThatAnswersPingIsInUse(void) {
  NetrovaOutcome outcome;
  const int result = netrova_set_static(70002, "192.168.0.1", "255.255.255.0", "0.0.0.0", NULL, &outcome);
  CHECK(result == NETROVA_IN_USE, "%s: %s", netrova_result_name(result), outcome.reason);
  CHECK(outcome.check == NETROVA_CHECK_PROBE, "found by check %d", outcome.check);
  CHECK(outcome.sends == 0, "sent %d times", outcome.sends);
  CHECK(strcmp(outcome.reason, "IP 192.168.0.1 Is Used By Other Device (it answered a ping)") == 0, "reason %s",
        outcome.reason);
  char address[16] = "";
  CHECK(FindTracker(70002, address) && strcmp(address, "192.168.0.169") == 0, "70002 answers at \"%s\"", address);
  return 1;
}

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
  NetrovaOutcome outcome;
  NetrovaSetOptions options;
  memset(&options, 0, sizeof options);
  options.dry_run = 1;
  const int result =
      netrova_set_static(70001, "192.168.1.50", "255.255.255.0", "192.168.1.1", &options, &outcome);
  CHECK(result == NETROVA_DRY_RUN, "%s: %s", netrova_result_name(result), outcome.reason);
  CHECK(outcome.datagram_size == 32, "%u bytes", (unsigned)outcome.datagram_size);
  CHECK(memcmp(outcome.datagram, command, 32) == 0, "other bytes");
  CHECK(outcome.sends == 0, "sent %d times", outcome.sends);
  return 1;
}

static volatile int cancelled;

static void CancelOnceSent(int stage, void* user) {
  if (stage == NETROVA_STAGE_SENT) *(volatile int*)user = 1;
}

static int ACancelAfterTheCommandSaysItWentOut(void) {
  NetrovaOutcome outcome;
  NetrovaSetOptions options;
  memset(&options, 0, sizeof options);
  cancelled = 0;
  options.cancel = &cancelled;
  options.progress = CancelOnceSent;
  options.progress_user = (void*)&cancelled;
  const double start = Now();
  const int result = netrova_set_static(70003, "192.168.0.61", "255.255.255.0", "0.0.0.0", &options, &outcome);
  CHECK(result == NETROVA_INTERRUPTED, "%s: %s", netrova_result_name(result), outcome.reason);
  CHECK(outcome.sends == 1 && outcome.error.code == NETROVA_E_CANCELLED, "sent %d times, error %s", outcome.sends,
        netrova_error_name(outcome.error.code));
  CHECK(Now() - start < 12, "the cancel did not end the wait");
  char address[16] = "";
  CHECK(FindTracker(70003, address) && strcmp(address, "192.168.0.61") == 0, "70003 answers at \"%s\"", address);
  return 1;
}

/* 70001 at .60 and 70003 at .61 (the steps above put them there) swap. */
static int ASwapGoesThroughAScratchAddress(void) {
  const NetrovaPlanRow rows[2] = {
      {70001, 0, "192.168.0.61", "255.255.255.0", "192.168.0.1", NULL},
      {70003, 0, "192.168.0.60", "255.255.255.0", "192.168.0.1", NULL},
  };
  NetrovaRowOutcome outcomes[2];
  NetrovaApplyStep steps[4];
  NetrovaApplySummary summary;
  NetrovaApplyOptions options;
  memset(&options, 0, sizeof options);
  options.dry_run = 1;
  options.scratch = "192.168.0.77";
  int end = netrova_apply(rows, 2, &options, outcomes, steps, 4, &summary);
  CHECK(end == NETROVA_APPLY_DONE, "dry run: end %d: %s", end, summary.reason);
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
  end = netrova_apply(rows, 2, &options, outcomes, steps, 4, &summary);
  CHECK(end == NETROVA_APPLY_DONE, "end %d: %s", end, summary.reason);
  for (int i = 0; i < 2; ++i)
    CHECK(outcomes[i].result == NETROVA_ROW_CONFIRMED, "row %d: %s: %s", i,
          netrova_row_result_name(outcomes[i].result), outcomes[i].reason);
  CHECK(outcomes[0].via_scratch && outcomes[0].sends == 2 && outcomes[1].sends == 1, "sends %d and %d",
        outcomes[0].sends, outcomes[1].sends);
  char address[16] = "";
  CHECK(FindTracker(70001, address) && strcmp(address, "192.168.0.61") == 0, "70001 answers at \"%s\"", address);
  CHECK(FindTracker(70003, address) && strcmp(address, "192.168.0.60") == 0, "70003 answers at \"%s\"", address);
  return 1;
}

/* Two rows for one tracker: the plan is refused whole, nothing is sent. */
static int ASerialOnTwoRowsRefusesThePlan(void) {
  const NetrovaPlanRow rows[3] = {
      {70002, 0, "192.168.0.62", "255.255.255.0", "", NULL},
      {70001, 0, "192.168.0.63", "255.255.255.0", "", NULL},
      {70002, 1, NULL, NULL, NULL, NULL},
  };
  NetrovaRowOutcome outcomes[3];
  NetrovaApplySummary summary;
  const int end = netrova_apply(rows, 3, NULL, outcomes, NULL, 0, &summary);
  CHECK(end == NETROVA_APPLY_PLAN_REFUSED, "end %d", end);
  CHECK(outcomes[2].plan_error && outcomes[2].field == NETROVA_FIELD_SERIAL &&
            strcmp(outcomes[2].reason, "serial 70002 is planned on row 1 too") == 0,
        "third row: %s", outcomes[2].reason);
  CHECK(!outcomes[0].plan_error && !outcomes[1].plan_error, "the other rows are no errors");
  for (int i = 0; i < 3; ++i) CHECK(outcomes[i].sends == 0, "row %d sent", i);
  char address[16] = "";
  CHECK(FindTracker(70002, address) && strcmp(address, "192.168.0.169") == 0, "70002 answers at \"%s\"", address);
  return 1;
}

static int ATakenPortIsSaid(void) {
  NetrovaTracker trackers[4];
  size_t count = 0;
  NetrovaError error;
  NetrovaDiscoverOptions options = {0.5, NULL, 0};
  const int code = netrova_discover(&options, trackers, 4, &count, &error);
  CHECK(code == NETROVA_E_PORT_TAKEN, "discover: %s", netrova_error_name(code));
  NetrovaOutcome outcome;
  NetrovaSetOptions set;
  memset(&set, 0, sizeof set);
  set.timeout = 1;
  const int result = netrova_set_dhcp(70003, &set, &outcome);
  CHECK(result == NETROVA_NETWORK_ERROR && outcome.error.code == NETROVA_E_PORT_TAKEN, "set: %s, %s",
        netrova_result_name(result), netrova_error_name(outcome.error.code));
  return 1;
}

static const struct {
  const char* name;
  int (*run)(void);
} kSteps[] = {
    {"discovers 3 trackers into room for 2, sorted", DiscoversThreeIntoTwo},
    {"a cancel from another thread ends the wait within 100 ms", ACancelEndsTheWaitAtOnce},
    {"probes tell answered, silent and no route apart", ProbesTellTheThreeApart},
    {"set_static to a free address is confirmed, and the tracker moved", AFreeAddressIsConfirmed},
    {"set_static to an address that answers ping is in use, and nothing is sent", AnAddressThatAnswersPingIsInUse},
    {"a probe of a silent address cancelled from another thread returns at once, cancelled", ACancelledProbeEndsAtOnce},
    {"set_static cancelled while it probes the new address sends nothing, at once", ASetCancelledWhileProbingSendsNothing},
    {"apply stopped while it checks the planned address ends at once, cancelled, nothing sent",
     AnApplyStoppedWhileCheckingEndsAtOnce},
    {"dry_run fills the exact 32 bytes", ADryRunFillsTheCommand},
    {"a cancel once the command went out ends the call, which says it went", ACancelAfterTheCommandSaysItWentOut},
    {"apply swaps two trackers through the scratch address, as its dry run ordered", ASwapGoesThroughAScratchAddress},
    {"apply refuses a plan with a serial on two rows and sends nothing", ASerialOnTwoRowsRefusesThePlan},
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
  if (argc > 1 && strcmp(argv[1], "port") == 0) {
    failed += !Run("with the port held by another program the code is port-taken", ATakenPortIsSaid);
  } else {
    for (size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) failed += !Run(kSteps[i].name, kSteps[i].run);
  }
  return failed == 0 ? 0 : 1;
}
