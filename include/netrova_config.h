/* Kestor_Netrova configuration API: find trackers, probe addresses and set a
 * tracker's network address, with every outcome and every failure as a value.
 *
 * Exported by libkestor_netrova.so (Linux, its symbols on the version node
 * NETROVA_5) and by Kestor_Netrova_Config.dll (Windows). Plain C. Every
 * function may be called from any thread, concurrently, and in a child
 * process after fork(); none writes to standard output or standard error or
 * shows a window; no callback comes once the process has begun to exit (that
 * is, once the first of the host's exit handlers that were registered before
 * its first call into the library runs; a call first made from an exit
 * handler is not yet known to run during the exit). Text arguments are read
 * strictly: addresses are dotted decimal (four parts of 0 to 255), serials are
 * numbers, not text.
 *
 * Status and results. Every function that can fail returns a NetrovaStatus:
 * NETROVA_OK, or why the call could not run (NETROVA_E_*). An argument that
 * cannot be read (a null pointer where one is needed, a number out of range,
 * text that is not dotted decimal, a struct whose `size` is too small) is
 * refused the same way by every function: NETROVA_E_ARGUMENT, with nothing
 * done. What a call found out (a set call's result, a probe's reach, a row's
 * end, a plan's end) is never a status: it is a field of the call's out-struct,
 * of an enum of its own whose values no status takes.
 *
 * Structs that grow. Every options and outcome struct, and every record of an
 * array, begins with `size_t size`: set it with the struct's init macro
 * (NetrovaSetOptions options = NETROVA_SET_OPTIONS_INIT;), which also gives
 * every other field its default. The library reads and writes only the fields
 * that lie within `size`, so that a host built against an older header runs
 * on a newer library; fields beyond the host's size take their defaults. Of an
 * array the library reads the size of its first record, and takes it for each
 * record. A null options pointer means the defaults.
 *
 * Long calls. Discovery, the probe, the set calls and apply each run as a
 * handle: ..._start returns at once, ..._wait(handle, timeout_ms, ...) waits
 * (a negative timeout: no limit; NETROVA_E_TIMEOUT while the call still
 * runs), ..._cancel ends it from any thread, ..._free releases it. The
 * blocking calls (netrova_discover, netrova_probe, netrova_set_static,
 * netrova_set_dhcp, netrova_apply) are a start and a wait without limit.
 *
 * Callbacks. Each callback is called on a thread of the library, one call at
 * a time per handle; what it is given lives only for the call. In a callback:
 * - the ..._start calls, the ..._cancel calls, the name and text functions and
 *   a ..._wait with timeout 0 (or on a handle that has ended) work at once;
 *   the blocking calls, and a ..._wait that would block, are refused at once
 *   with NETROVA_E_IN_CALLBACK, since the calls waiting for this callback to
 *   return would wait too;
 * - ..._free of any handle, its own included, does not wait: the handle is
 *   cancelled and goes once its thread has ended;
 * - once a handle is cancelled no callback of it starts, and its wait returns
 *   within 100 ms of the return of a callback that was already running.
 *
 * The tracker port. Discoveries and set calls hold UDP port 40975 while they
 * run. The calls of one process share it: the first opens the process's one
 * engine on the port, every later call (from another thread, or from inside
 * a callback of the library) joins it at once and runs beside the others,
 * each hearing every reply that arrives while it runs, and the last to end
 * gives the port back. A port held by another program is asked for again, at
 * random steps, for up to 3 s (a discovery, a set call, apply) before the
 * call gives NETROVA_E_PORT_TAKEN. A child forked during a call may use the
 * API once its parent has let the port go. Every call's longest block below
 * counts this wait for the port apart.
 *
 * Example:
 *   NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
 *   NetrovaTracker found[64] = {NETROVA_TRACKER_INIT};
 *   size_t count = 0;
 *   NetrovaError error;
 *   if (netrova_discover(&options, found, 64, &count, &error) != NETROVA_OK) {
 *     char words[256];
 *     netrova_error_text(&error, words, sizeof words);
 *     fprintf(stderr, "discovery: %s\n", words);
 *     return;
 *   }
 *   for (size_t i = 0; i < count && i < 64; ++i)
 *     printf("%lu %s %s\n", (unsigned long)found[i].serial, found[i].address, found[i].mac);
 */
#ifndef KESTOR_NETROVA_CONFIG_H
#define KESTOR_NETROVA_CONFIG_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(NETROVA_BUILDING_CONFIG)
#define NETROVA_CONFIG_API /* the DLL's .def is its export table */
#else
#define NETROVA_CONFIG_API __declspec(dllimport)
#endif
#elif defined(NETROVA_BUILDING_CONFIG)
#define NETROVA_CONFIG_API __attribute__((visibility("default")))
#else
#define NETROVA_CONFIG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The UDP port every tracker datagram goes to and comes from. */
#define NETROVA_TRACKER_PORT 40975

/* The version of this header; netrova_version() is the library's. */
#define NETROVA_VERSION_MAJOR 5
#define NETROVA_VERSION_MINOR 2
#define NETROVA_VERSION_PATCH 0
#define NETROVA_VERSION_NUMBER \
  (NETROVA_VERSION_MAJOR * 10000 + NETROVA_VERSION_MINOR * 100 + NETROVA_VERSION_PATCH)

/* "5.0.0.1": the version of the library.
 *
 * Example:
 *   printf("built against %d.%d.%d, running on %s\n", NETROVA_VERSION_MAJOR,
 *          NETROVA_VERSION_MINOR, NETROVA_VERSION_PATCH, netrova_version());
 */
NETROVA_CONFIG_API const char* netrova_version(void);

/* ---- Status: whether a call could run */

typedef enum NetrovaStatus {
  NETROVA_OK = 0,
  NETROVA_E_ARGUMENT = 1,     /* an argument is refused (see above): nothing was done */
  NETROVA_E_PORT_TAKEN = 2,   /* another program holds the tracker port (UDP 40975) */
  NETROVA_E_NO_INTERFACE = 3, /* no interface of this host has the name or address asked for, or this host has
                                 no interface to send on: nothing was sent */
  NETROVA_E_SYSTEM = 4,       /* the system refused a step: `step` and `system_code` say which */
  NETROVA_E_CANCELLED = 5,    /* the call was cancelled */
  NETROVA_E_TIMEOUT = 6,      /* a wait's time ran out; the call still runs */
  NETROVA_E_IN_CALLBACK = 7   /* a call that would block, made from a callback of the library: refused */
} NetrovaStatus;

/* Why a call could not run: the status, and for NETROVA_E_SYSTEM and
 * NETROVA_E_PORT_TAKEN the failed step and the system's own code of it. */
typedef struct NetrovaError {
  NetrovaStatus code;
  int system_code; /* errno on Linux; the Winsock code (or, for "thread" and "memory", the Win32 code) on
                      Windows; 0 where none */
  char step[32];   /* the step that failed, "" with no failed step:
                    * "start-sockets", "socket-version" (starting Windows Sockets), "socket", "bind" (taking
                    * the tracker port), "broadcast" (allowing broadcasts), "receive-timeout",
                    * "receive-thread", "send", "reuse-address" (sharing the port), "thread" (starting the
                    * call's thread), "memory" */
} NetrovaError;

/* "ok", "argument", "port-taken", "no-interface", "system", "cancelled",
 * "timeout", "in-callback"; "unknown" for any other value.
 *
 * Example:
 *   NetrovaTracker found[8] = {NETROVA_TRACKER_INIT};
 *   size_t count = 0;
 *   NetrovaStatus status = netrova_discover(NULL, found, 8, &count, NULL);
 *   if (status != NETROVA_OK)
 *     fprintf(stderr, "no discovery: %s\n", netrova_status_name(status)); // "port-taken", ...
 */
NETROVA_CONFIG_API const char* netrova_status_name(NetrovaStatus status);

/* The step of `error` as words, then the system's own words for its code:
 * "sending: Network is unreachable (errno 101)" on Linux (strerror_r),
 * "sending: <FormatMessage's text> (Winsock error 10051)" on Windows; the
 * step alone when it has no code; the status's name when it has no step.
 * Writes at most `size` bytes, terminator included, and returns the length of
 * the whole text; 0 (and "") for a null `error` or NETROVA_OK.
 *
 * Example:
 *   NetrovaProbeReport report = NETROVA_PROBE_REPORT_INIT;
 *   NetrovaError error;
 *   if (netrova_probe("192.168.0.1", NULL, &report, &error) != NETROVA_OK) {
 *     char words[256];
 *     if (netrova_error_text(&error, words, sizeof words) >= sizeof words)
 *       strcpy(words + sizeof words - 4, "..."); // cut short
 *     fprintf(stderr, "probe: %s\n", words);
 *   }
 */
NETROVA_CONFIG_API size_t netrova_error_text(const NetrovaError* error, char* text, size_t size);

/* Called once when a started call has ended, unless it was cancelled first;
 * may be null. */
typedef void (*NetrovaDoneCallback)(void* user);

/* ---- Discovery */

typedef struct NetrovaTracker {
  size_t size;
  uint32_t serial;
  uint32_t status;  /* as the tracker sent it */
  char address[16]; /* dotted decimal, the reply's source address */
  char mac[18];     /* "02:1a:2b:3c:4d:5e" where this host's neighbour table knows it, else "" */
} NetrovaTracker;
#define NETROVA_TRACKER_INIT \
  { sizeof(NetrovaTracker), 0, 0, "", "" }

typedef struct NetrovaDiscoverOptions {
  size_t size;
  double seconds;             /* how long the round listens, up to 3600; 0: 2 s */
  const char* interface_name; /* null: every interface. Else an address this host holds ("192.168.0.20"), or
                               * an interface's name: on Linux its name ("eth0"); on Windows its friendly name
                               * ("Ethernet"), its adapter name ("{4D36E972-...}") or its index ("12") */
  int requests;               /* discovery requests (1 to 100), spread over the round's first half; 0: three.
                               * When the answers to all but the last show loss (a tracker missed one of
                               * them, or nobody answered), as many again go out over the third quarter. */
} NetrovaDiscoverOptions;
#define NETROVA_DISCOVER_OPTIONS_INIT \
  { sizeof(NetrovaDiscoverOptions), 0.0, NULL, 0 }

/* One blocking round: fills at most `capacity` records (trackers[0].size set
 * by the host), distinct by serial and address, sorted by address; `*count` is
 * how many answered, which may be more than `capacity` (there is no other
 * limit). The interfaces are read at each call. A reply whose source is the
 * network or broadcast address of a network of this host is no tracker's and
 * is not listed. NETROVA_E_NO_INTERFACE when this host has no interface to
 * send on; NETROVA_E_SYSTEM when no request could be sent at all (the error's
 * step and code say why). Blocks for `seconds`.
 *
 * Example:
 *   NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
 *   options.seconds = 1.0;
 *   options.interface_name = "192.168.0.20"; // only the network of this address
 *   NetrovaTracker found[256] = {NETROVA_TRACKER_INIT};
 *   size_t count = 0;
 *   if (netrova_discover(&options, found, 256, &count, NULL) == NETROVA_OK) {
 *     if (count > 256)
 *       printf("%lu answered; the first 256 by address:\n", (unsigned long)count);
 *     for (size_t i = 0; i < count && i < 256; ++i)
 *       printf("%lu %s\n", (unsigned long)found[i].serial, found[i].address);
 *   }
 */
NETROVA_CONFIG_API NetrovaStatus netrova_discover(const NetrovaDiscoverOptions* options,
                                                  NetrovaTracker* trackers, size_t capacity, size_t* count,
                                                  NetrovaError* error);

typedef struct NetrovaDiscovery NetrovaDiscovery;
/* Called once per distinct tracker. A tracker comes as soon as its hardware
 * address is known; one whose entry this host must first prompt for comes at
 * the round's end, with what is known then. */
typedef void (*NetrovaTrackerCallback)(const NetrovaTracker* tracker, void* user);

/* Starts a round and returns at once; `on_tracker` and `on_done` may be null.
 *
 * Example:
 *   #include <stdio.h>
 *   #include "netrova_config.h"
 *
 *   // Called on a thread of the library; the record lives only for the call.
 *   static void on_tracker(const NetrovaTracker* tracker, void* user) {
 *     (void)user;
 *     printf("%lu %s\n", (unsigned long)tracker->serial, tracker->address);
 *   }
 *
 *   int main(void) {
 *     NetrovaDiscoverOptions options = NETROVA_DISCOVER_OPTIONS_INIT;
 *     options.seconds = 10.0;
 *     NetrovaDiscovery* discovery = NULL;
 *     NetrovaError error;
 *     if (netrova_discovery_start(&options, on_tracker, NULL, NULL, &discovery, &error) != NETROVA_OK)
 *       return 1;
 *     // Wait a second at a time, where a host would look whether its user
 *     // has given up; this one gives up after three.
 *     NetrovaStatus status;
 *     int seconds = 0;
 *     while ((status = netrova_discovery_wait(discovery, 1000, &error)) == NETROVA_E_TIMEOUT)
 *       if (++seconds == 3)
 *         netrova_discovery_cancel(discovery);
 *     netrova_discovery_free(discovery);
 *     return status == NETROVA_OK || status == NETROVA_E_CANCELLED ? 0 : 1;
 *   }
 */
NETROVA_CONFIG_API NetrovaStatus netrova_discovery_start(const NetrovaDiscoverOptions* options,
                                                         NetrovaTrackerCallback on_tracker,
                                                         NetrovaDoneCallback on_done, void* user,
                                                         NetrovaDiscovery** discovery, NetrovaError* error);
/* Waits up to `timeout_ms` for the round's end (NETROVA_E_CANCELLED after a
 * cancel). Once it has returned anything but NETROVA_E_TIMEOUT, the callback
 * is not called again. */
NETROVA_CONFIG_API NetrovaStatus netrova_discovery_wait(NetrovaDiscovery* discovery, int timeout_ms,
                                                        NetrovaError* error);
/* Ends the round early, from any thread. */
NETROVA_CONFIG_API void netrova_discovery_cancel(NetrovaDiscovery* discovery);
/* Cancels and waits when needed (not from a callback: see above), then
 * releases the discovery. */
NETROVA_CONFIG_API void netrova_discovery_free(NetrovaDiscovery* discovery);

/* ---- Reachability probe: one ICMP echo request */

typedef enum NetrovaReach {
  NETROVA_PROBE_ANSWERED = 200, /* an echo reply came from the address */
  NETROVA_PROBE_SILENT,         /* the request went out; no reply came in time */
  NETROVA_PROBE_NO_ROUTE,       /* this host has no route to the address: nothing was sent */
  NETROVA_PROBE_CANNOT_SEND,    /* the system refused to send the request (a broadcast address, say) */
  NETROVA_PROBE_NO_MEANS,       /* no way to send ICMP from this process at all */
  NETROVA_PROBE_CANCELLED       /* the probe was cancelled: no evidence either way */
} NetrovaReach;
/* "answered", "silent", "no-route", "cannot-send", "no-means", "cancelled"; "unknown" otherwise.
 *
 * Example:
 *   NetrovaProbeReport report = NETROVA_PROBE_REPORT_INIT;
 *   if (netrova_probe("192.168.0.1", NULL, &report, NULL) == NETROVA_OK)
 *     printf("192.168.0.1: %s\n", netrova_reach_name(report.reach)); // "answered", ...
 */
NETROVA_CONFIG_API const char* netrova_reach_name(NetrovaReach reach);

typedef struct NetrovaProbeOptions {
  size_t size;
  double seconds; /* how long to wait for the reply, up to 60; 0: 5 s */
  int no_raw;     /* nonzero: use the system's unprivileged echo even where a raw socket would open */
} NetrovaProbeOptions;
#define NETROVA_PROBE_OPTIONS_INIT \
  { sizeof(NetrovaProbeOptions), 0.0, 0 }

typedef struct NetrovaProbeReport {
  size_t size;
  NetrovaReach reach;
  int system_code;  /* for NETROVA_PROBE_CANNOT_SEND: the system's code (as in NetrovaError) */
  char reason[192]; /* "cannot probe: ..." for NO_ROUTE, CANNOT_SEND and NO_MEANS; "" otherwise */
  double rtt_ms;    /* for NETROVA_PROBE_ANSWERED: the round-trip time in milliseconds; 0 otherwise */
} NetrovaProbeReport;
#define NETROVA_PROBE_REPORT_INIT \
  { sizeof(NetrovaProbeReport), (NetrovaReach)0, 0, "", 0.0 }

typedef struct NetrovaProbe NetrovaProbe;
/* Blocks for `seconds` at most. NETROVA_OK with the reach in `report`;
 * NETROVA_E_CANCELLED (reach NETROVA_PROBE_CANCELLED) when cancelled.
 *
 * Example:
 *   NetrovaProbeOptions options = NETROVA_PROBE_OPTIONS_INIT;
 *   options.seconds = 2.0;
 *   NetrovaProbeReport report = NETROVA_PROBE_REPORT_INIT;
 *   NetrovaError error;
 *   if (netrova_probe("192.168.0.1", &options, &report, &error) != NETROVA_OK)
 *     return;
 *   if (report.reach == NETROVA_PROBE_ANSWERED)
 *     printf("answered in %.3f ms\n", report.rtt_ms);
 *   else if (report.reach == NETROVA_PROBE_SILENT)
 *     printf("silent\n");
 *   else
 *     printf("%s\n", report.reason); // "cannot probe: ..."
 *
 *   // The same, started: another thread may cancel it meanwhile.
 *   NetrovaProbe* probe = NULL;
 *   if (netrova_probe_start("192.168.0.1", &options, NULL, NULL, &probe, &error) == NETROVA_OK) {
 *     netrova_probe_wait(probe, -1, &report, &error);
 *     netrova_probe_free(probe);
 *   }
 */
NETROVA_CONFIG_API NetrovaStatus netrova_probe(const char* address, const NetrovaProbeOptions* options,
                                               NetrovaProbeReport* report, NetrovaError* error);
NETROVA_CONFIG_API NetrovaStatus netrova_probe_start(const char* address, const NetrovaProbeOptions* options,
                                                     NetrovaDoneCallback on_done, void* user,
                                                     NetrovaProbe** probe, NetrovaError* error);
/* Fills `report` once the probe has ended; a cancel ends its wait at once. */
NETROVA_CONFIG_API NetrovaStatus netrova_probe_wait(NetrovaProbe* probe, int timeout_ms,
                                                    NetrovaProbeReport* report, NetrovaError* error);
NETROVA_CONFIG_API void netrova_probe_cancel(NetrovaProbe* probe);
NETROVA_CONFIG_API void netrova_probe_free(NetrovaProbe* probe);

/* ---- Setting a tracker's address */

typedef enum NetrovaSetResult {
  NETROVA_CONFIRMED =
      100, /* after the command the tracker answers at its new address, and no longer at its old one */
  NETROVA_SAME_ADDRESS,  /* (DHCP) after its commands it answers, from 5 s after the last on, where it was */
  NETROVA_UNCONFIRMED,   /* the command went out; the tracker was not seen where it should be in time */
  NETROVA_NOT_FOUND,     /* the tracker does not answer; nothing sent */
  NETROVA_IN_USE,        /* the new address is taken (`check` says how it was seen); nothing sent */
  NETROVA_REFUSED,       /* the setting or the arguments are refused; nothing sent */
  NETROVA_NETWORK_ERROR, /* the tracker port or the network could not be used (`error`) */
  NETROVA_UNCHECKED,     /* the check of the new address cannot run; nothing sent */
  NETROVA_DRY_RUN,       /* dry_run: `datagram` holds what would be sent; nothing sent */
  NETROVA_INTERRUPTED    /* cancelled; `sends` says whether the command went out */
} NetrovaSetResult;

/* Which check found an address taken (NETROVA_IN_USE, NETROVA_ROW_IN_USE). */
typedef enum NetrovaCheck {
  NETROVA_CHECK_NONE = 0,
  NETROVA_CHECK_TRACKER,   /* another tracker answers a discovery from it */
  NETROVA_CHECK_PROBE,     /* it answered the echo request */
  NETROVA_CHECK_ARP,       /* a host answered ARP for it */
  NETROVA_CHECK_NEIGHBOUR, /* this host's neighbour table held a hardware address for it */
  NETROVA_CHECK_OWN        /* it is an address of this host */
} NetrovaCheck;

/* Progress of a set call, for hosts that show it. */
typedef enum NetrovaStage {
  NETROVA_STAGE_LOOKING = 0, /* looking for the tracker */
  NETROVA_STAGE_PROBING,     /* checking the new address */
  NETROVA_STAGE_OFF_LINK,    /* the new address is on no network of this host: only the probe checks it */
  NETROVA_STAGE_SENT,        /* a command went out */
  NETROVA_STAGE_WAITING      /* looking for the tracker where it should be */
} NetrovaStage;
typedef void (*NetrovaProgressCallback)(NetrovaStage stage, void* user);

typedef struct NetrovaSetOptions {
  size_t size;
  double timeout; /* seconds to look for the tracker after the command, up to 3600; 0: 20 s */
  const char* at; /* the address the tracker answers at, when its serial answers from several */
  int no_check;   /* nonzero: send without checking the new address */
  int dry_run;    /* nonzero: read and judge, fill `datagram`, send nothing */
  NetrovaProgressCallback progress; /* may be null */
  void* progress_user;
  double probe_seconds; /* how long the probe of the new address waits for an answer: 0.5 to 5; 0: 5 s.
                                  A shorter wait takes a device that answers later for a free address */
  int off_link;         /* nonzero: send a static setting whose address and gateway are both on no network
                                  of this host (the tracker is then out of this host's reach); else refused */
} NetrovaSetOptions;
#define NETROVA_SET_OPTIONS_INIT \
  { sizeof(NetrovaSetOptions), 0.0, NULL, 0, 0, NULL, NULL, 0.0, 0 }

typedef struct NetrovaOutcome {
  size_t size;
  NetrovaSetResult result;
  uint32_t serial;
  char address[16];           /* where the tracker is now, or was asked to be */
  int sends;                  /* how often the command went out */
  unsigned char datagram[32]; /* the command (sent, or for dry_run) */
  size_t datagram_size;
  char reason[256];   /* why, in words (the command line's), for every result but confirmed, same-address
                                 and dry-run; "" otherwise */
  NetrovaError error; /* what failed, for NETROVA_NETWORK_ERROR and NETROVA_INTERRUPTED, and for
                                 NETROVA_NOT_FOUND a discovery request that could not be sent */
  char from[16];      /* where the tracker answered before the command; "" when unknown */
  NetrovaCheck check; /* which check found the address taken */
  char hardware[18];  /* for NETROVA_CHECK_ARP and NETROVA_CHECK_NEIGHBOUR: the hardware address seen */
  int address_count;  /* every address the serial answered from, when there are several (the first 8, in
                                 address order) */
  char addresses[8][16];
} NetrovaOutcome;
#define NETROVA_OUTCOME_INIT                                                                    \
  {                                                                                             \
    sizeof(NetrovaOutcome), (NetrovaSetResult)0, 0, "", 0, {0}, 0, "", {NETROVA_OK, 0, ""}, "", \
        NETROVA_CHECK_NONE, "", 0, {                                                            \
      ""                                                                                        \
    }                                                                                           \
  }

typedef struct NetrovaSet NetrovaSet;

/* What `netrova set-ip` and `netrova set-dhcp` do: the same refusals, checks
 * and confirmation. Before the command: discovery requests 0.2 s apart, their
 * answers united, at least 8 and one after the serial answered (at `at`, when
 * given), 20 on a LAN that shows loss (4 s at most); a serial heard from two
 * addresses in any of them answers from several. Every send of the command,
 * resends too, goes to the tracker where it was picked. The command goes to the tracker
 * itself when it shares a /24 network with this host or lies on a network of
 * this host, else by broadcast (refused when the serial answers from several
 * addresses). NETROVA_CONFIRMED needs the tracker to answer at its new address
 * and, in the same round, no longer at its old one; where both lie on a
 * network of this host, with the old one's hardware address too. A command the
 * tracker plainly did not act on (after its 2 s it still answers at its old
 * address, and not at the new one; DHCP: nowhere new) goes out again, at most
 * 3 times in all, while the tracker would still have its time to act (DHCP:
 * 5 s) within the timeout. A cancel while the new address is probed ends the
 * call as NETROVA_INTERRUPTED with nothing sent.
 *
 * `gateway` null, "" or "0.0.0.0": none. The blocking calls fill `outcome`
 * (its `size` set by the host) and return NETROVA_OK with its result, but
 * for: NETROVA_E_ARGUMENT (result NETROVA_REFUSED, `reason` says which);
 * NETROVA_E_CANCELLED (NETROVA_INTERRUPTED); and for NETROVA_NETWORK_ERROR the
 * status of `outcome->error`. Longest block: 4 s looking, 5 s probing, then
 * `timeout` and 2 s.
 *
 * Example:
 *   NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
 *   netrova_set_static(70001, "192.168.0.60", "255.255.255.0", "192.168.0.1", NULL, &outcome);
 *   if (outcome.result == NETROVA_CONFIRMED)
 *     printf("confirmed %lu at %s\n", (unsigned long)outcome.serial, outcome.address);
 *   else
 *     printf("%s %lu: %s\n", netrova_result_name(outcome.result), (unsigned long)outcome.serial, outcome.reason);
 *
 *   // Switched to DHCP, started, with a limit on the wait.
 *   NetrovaSetOptions options = NETROVA_SET_OPTIONS_INIT;
 *   options.timeout = 30.0;
 *   NetrovaSet* set = NULL;
 *   if (netrova_set_dhcp_start(70002, &options, NULL, NULL, &set, NULL) == NETROVA_OK) {
 *     if (netrova_set_wait(set, 60000, &outcome) == NETROVA_E_TIMEOUT)
 *       netrova_set_cancel(set);
 *     netrova_set_free(set);
 *   }
 */
NETROVA_CONFIG_API NetrovaStatus netrova_set_static(uint32_t serial, const char* address, const char* mask,
                                                    const char* gateway, const NetrovaSetOptions* options,
                                                    NetrovaOutcome* outcome);
NETROVA_CONFIG_API NetrovaStatus netrova_set_dhcp(uint32_t serial, const NetrovaSetOptions* options,
                                                  NetrovaOutcome* outcome);
NETROVA_CONFIG_API NetrovaStatus netrova_set_static_start(uint32_t serial, const char* address,
                                                          const char* mask, const char* gateway,
                                                          const NetrovaSetOptions* options,
                                                          NetrovaDoneCallback on_done, void* user,
                                                          NetrovaSet** set, NetrovaError* error);
NETROVA_CONFIG_API NetrovaStatus netrova_set_dhcp_start(uint32_t serial, const NetrovaSetOptions* options,
                                                        NetrovaDoneCallback on_done, void* user,
                                                        NetrovaSet** set, NetrovaError* error);
/* Fills `outcome` once the call has ended, and returns what the blocking
 * call returns; NETROVA_E_TIMEOUT (and `outcome` untouched) while it runs. */
NETROVA_CONFIG_API NetrovaStatus netrova_set_wait(NetrovaSet* set, int timeout_ms, NetrovaOutcome* outcome);
NETROVA_CONFIG_API void netrova_set_cancel(NetrovaSet* set);
NETROVA_CONFIG_API void netrova_set_free(NetrovaSet* set);

/* "confirmed", "same-address", "unconfirmed", "not-found", "in-use",
 * "refused", "network-error", "unchecked", "dry-run", "interrupted": the
 * command line's words; "unknown" otherwise.
 *
 * Example:
 *   NetrovaSetOptions options = NETROVA_SET_OPTIONS_INIT;
 *   options.dry_run = 1; // judge and show, send nothing
 *   NetrovaOutcome outcome = NETROVA_OUTCOME_INIT;
 *   netrova_set_static(70001, "192.168.0.60", "255.255.255.0", NULL, &options, &outcome);
 *   printf("%s:", netrova_result_name(outcome.result)); // "dry-run", or why not
 *   for (size_t i = 0; i < outcome.datagram_size; ++i)
 *     printf(" %02X", outcome.datagram[i]);
 *   printf("\n");
 */
NETROVA_CONFIG_API const char* netrova_result_name(NetrovaSetResult result);

/* ---- Applying a site plan: many trackers set in one run, on one session
 *
 * The whole plan is judged before anything is sent: no serial and no static
 * address on two rows; each static row's setting by the rules of
 * netrova_set_static; each serial must answer, from one address only. A plan that fails any of these is refused whole
 * (NETROVA_APPLY_PLAN_REFUSED, the rows with `plan_error` set) and nothing is
 * sent. Then each planned address is judged: a row whose tracker answers
 * there already is NETROVA_ROW_ALREADY; one whose address is this host's,
 * answers a discovery as a tracker not in the plan, answers the probe or ARP
 * is NETROVA_ROW_IN_USE. An address held by a tracker of the plan is taken
 * once that tracker has moved off; a ring of such moves goes through a
 * scratch address (`scratch`, or a free one searched in the subnet by the
 * same checks), and its first tracker moves twice. The commands go out at
 * most `parallel` at a time, each confirmed by the shared discovery rounds
 * (seen at its new address and no longer at the old), sent again while the
 * tracker still answers at the old address. Rows are counted from 0, as the
 * array is, in every reason. A plan of no rows ends at once, done. */

/* The end of each row. */
typedef enum NetrovaRowResult {
  NETROVA_ROW_CONFIRMED =
      300,                  /* it answers at its planned address (DHCP: a new one), no longer where it was */
  NETROVA_ROW_ALREADY,      /* it answered there before: nothing sent */
  NETROVA_ROW_SAME_ADDRESS, /* (DHCP) after its commands it answers, from 5 s on, where it was */
  NETROVA_ROW_UNCONFIRMED,  /* its command went out; it was not seen where it should be in time */
  NETROVA_ROW_NOT_FOUND,    /* the serial does not answer (a plan error) */
  NETROVA_ROW_IN_USE,       /* the planned address is taken: nothing sent */
  NETROVA_ROW_REFUSED, /* the setting is refused, or the serial answers from several addresses (plan errors) */
  NETROVA_ROW_FAILED,  /* the command could not be sent, or a check could not run */
  NETROVA_ROW_NOT_ATTEMPTED /* not sent: the run stopped first, or the tracker it waits for did not move */
} NetrovaRowResult;

/* "confirmed", "already", "same-address", "unconfirmed", "not-found",
 * "in-use", "refused", "failed", "not-attempted"; "unknown" otherwise.
 *
 * Example:
 *   NetrovaRowOutcome outcome = NETROVA_ROW_OUTCOME_INIT;
 *   // ... filled by netrova_apply() ...
 *   printf("%s %s\n", netrova_row_result_name(outcome.result), outcome.reason);
 */
NETROVA_CONFIG_API const char* netrova_row_result_name(NetrovaRowResult result);

/* The field of a row that a plan error is about. */
typedef enum NetrovaField {
  NETROVA_FIELD_NONE = 0,
  NETROVA_FIELD_SERIAL,
  NETROVA_FIELD_ADDRESS,
  NETROVA_FIELD_MASK,
  NETROVA_FIELD_GATEWAY
} NetrovaField;

typedef struct NetrovaPlanRow {
  size_t size;
  uint32_t serial;
  int dhcp;            /* nonzero: switch it to DHCP; address, mask and gateway are then not read */
  const char* address; /* dotted decimal */
  const char* mask;
  const char* gateway; /* null, "" or "0.0.0.0": none */
  const char* dhcp_at; /* a DHCP row: where an earlier run saw it take its lease; null: unknown.
                          A tracker that still answers there is NETROVA_ROW_ALREADY. */
  int setting_seen; /* a static row: nonzero when an earlier run confirmed this address, mask and gateway for
                          the tracker. Only then is a tracker that answers at the address NETROVA_ROW_ALREADY (its
                          mask and gateway cannot be read back); else its setting is sent again, and the row is
                          confirmed when it answers there after the command, the reason saying that the mask and
                          gateway were sent, not seen. */
} NetrovaPlanRow;
#define NETROVA_PLAN_ROW_INIT \
  { sizeof(NetrovaPlanRow), 0, 0, NULL, NULL, NULL, NULL, 0 }

/* Called each time a row has its end. */
typedef void (*NetrovaApplyProgress)(size_t done, size_t total, void* user);

/* The run's counts, as NetrovaApplyOptions.counts is given them (since 5.2). */
typedef struct NetrovaApplyCounts {
  size_t size;          /* of this record, as the library fills it */
  size_t done;          /* rows with their end */
  size_t total;         /* rows of the plan */
  size_t not_attempted; /* of `done`: rows that ended NETROVA_ROW_NOT_ATTEMPTED */
  size_t watching;      /* commands sent whose confirmation is being watched: after a stop, what still runs */
} NetrovaApplyCounts;

/* Called when `progress` is, with the counts; what it is given lives only
 * for the call. */
typedef void (*NetrovaApplyCountsCallback)(const NetrovaApplyCounts* counts, void* user);

typedef struct NetrovaApplyOptions {
  size_t size;
  int parallel;                  /* commands in flight at once, 1 to 1024; 0: 256 */
  const char* scratch;           /* the scratch address for rings of moves; null: one is searched */
  double timeout;                /* seconds each command has to be confirmed, up to 3600; 0: 20 */
  int dry_run;                   /* nonzero: judge and order, fill the steps, send nothing */
  NetrovaApplyProgress progress; /* may be null */
  void* progress_user;
  double
      probe_seconds; /* how long each planned address's probe waits: 0.5 to 5; 0: 5 s (as NetrovaSetOptions) */
  int skip_missing;  /* nonzero: a serial that does not answer is its row's NETROVA_ROW_NOT_FOUND, not a plan
                           error, and the other rows go ahead */
  int off_link;      /* nonzero: rows whose address and gateway are both on no network of this host may go;
                           else each is a plan error (refused) */
  NetrovaApplyCountsCallback counts; /* may be null; called with `progress_user`, after `progress` */
} NetrovaApplyOptions;
#define NETROVA_APPLY_OPTIONS_INIT \
  { sizeof(NetrovaApplyOptions), 0, NULL, 0.0, 0, NULL, NULL, 0.0, 0, 0, NULL }

typedef struct NetrovaRowOutcome {
  size_t size;
  NetrovaRowResult result;
  int plan_error;     /* nonzero: this row's fault refuses the plan */
  NetrovaField field; /* where the plan error is */
  char from[16];      /* where it answered before; "" when unknown */
  char to[16];        /* the planned address; a DHCP row: where it went, "" when unknown */
  int sends;          /* commands sent for the row, every step and resend counted */
  int via_scratch;    /* nonzero: it moves through `scratch` (a ring) */
  char scratch[16];
  NetrovaCheck check;    /* which check found the address taken */
  char hardware[18];     /* for NETROVA_CHECK_ARP and NETROVA_CHECK_NEIGHBOUR */
  uint32_t other_serial; /* the other tracker the reason names, 0 for none */
  char reason[256];      /* why, in words; "" for confirmed and same-address */
} NetrovaRowOutcome;
#define NETROVA_ROW_OUTCOME_INIT                                                             \
  {                                                                                          \
    sizeof(NetrovaRowOutcome), (NetrovaRowResult)0, 0, NETROVA_FIELD_NONE, "", "", 0, 0, "", \
        NETROVA_CHECK_NONE, "", 0, ""                                                        \
  }

/* One command of the run, in order: a step goes once the step `after` has
 * been confirmed. */
typedef struct NetrovaApplyStep {
  size_t size;
  size_t row; /* index into the plan's rows */
  char from[16];
  char to[16];    /* "" for DHCP */
  int to_scratch; /* the first of a ring's two moves */
  size_t after;   /* index of an earlier step; (size_t)-1: none */
  unsigned char datagram[32];
  size_t datagram_size;
} NetrovaApplyStep;
#define NETROVA_APPLY_STEP_INIT \
  { sizeof(NetrovaApplyStep), 0, "", "", 0, 0, {0}, 0 }

typedef enum NetrovaApplyEnd {
  NETROVA_APPLY_DONE = 400,    /* every row has its end */
  NETROVA_APPLY_PLAN_REFUSED,  /* a plan error (rows with plan_error, or `reason`): nothing sent */
  NETROVA_APPLY_NETWORK_ERROR, /* the tracker port could not be had (`error`): nothing sent */
  NETROVA_APPLY_CANCELLED      /* cancelled before the plan was judged: nothing sent */
} NetrovaApplyEnd;

typedef struct NetrovaApplySummary {
  size_t size;
  NetrovaApplyEnd end;
  NetrovaError error; /* for NETROVA_APPLY_NETWORK_ERROR and NETROVA_APPLY_CANCELLED */
  char reason[256];   /* a plan error of no row (the scratch address); "" otherwise */
  size_t step_count;  /* how many steps the order has, which may be more than `step_capacity` */
  size_t rings;       /* rings of moves broken through a scratch address */
  char scratch[16];   /* the scratch address used, "" for none */
} NetrovaApplySummary;
#define NETROVA_APPLY_SUMMARY_INIT \
  { sizeof(NetrovaApplySummary), (NetrovaApplyEnd)0, {NETROVA_OK, 0, ""}, "", 0, 0, "" }

typedef struct NetrovaApply NetrovaApply;

/* Judges and applies `count` rows (at most 10000; rows[0].size set). The
 * blocking call fills `outcomes` (room for `count`, outcomes[0].size set),
 * `steps` (may be null with capacity 0; steps[0].size set) with the order of
 * the commands, and `summary`; it returns NETROVA_OK with the plan's end in
 * `summary->end`, but for NETROVA_E_ARGUMENT (nothing read or written but
 * `summary`), NETROVA_E_CANCELLED, and for NETROVA_APPLY_NETWORK_ERROR the
 * status of `summary->error`. Longest block: the survey (1 s), the checks of
 * the planned addresses (5 s, all at once), then `timeout` (and
 * 2 s) for each step of the longest chain of steps that wait for each other.
 *
 * Example:
 *   NetrovaPlanRow rows[3] = {NETROVA_PLAN_ROW_INIT, NETROVA_PLAN_ROW_INIT, NETROVA_PLAN_ROW_INIT};
 *   rows[0].serial = 70001; rows[0].address = "192.168.0.60"; rows[0].mask = "255.255.255.0";
 *   rows[0].gateway = "192.168.0.1";
 *   rows[1].serial = 70002; rows[1].address = "192.168.0.61"; rows[1].mask = "255.255.255.0";
 *   rows[2].serial = 70003; rows[2].dhcp = 1;
 *   NetrovaRowOutcome outcomes[3] = {NETROVA_ROW_OUTCOME_INIT};
 *   NetrovaApplySummary summary = NETROVA_APPLY_SUMMARY_INIT;
 *   if (netrova_apply(rows, 3, NULL, outcomes, NULL, 0, &summary) != NETROVA_OK &&
 *       summary.end != NETROVA_APPLY_PLAN_REFUSED) {
 *     char words[256];
 *     netrova_error_text(&summary.error, words, sizeof words);
 *     fprintf(stderr, "apply: %s\n", words);
 *     return;
 *   }
 *   for (size_t i = 0; i < 3; ++i)
 *     printf("row %lu: %s %s -> %s %s\n", (unsigned long)i, netrova_row_result_name(outcomes[i].result),
 *            outcomes[i].from, outcomes[i].to, outcomes[i].reason);
 */
NETROVA_CONFIG_API NetrovaStatus netrova_apply(const NetrovaPlanRow* rows, size_t count,
                                               const NetrovaApplyOptions* options,
                                               NetrovaRowOutcome* outcomes, NetrovaApplyStep* steps,
                                               size_t step_capacity, NetrovaApplySummary* summary);
/* The rows are read (and copied) here; arguments refused here as in the
 * blocking call, with `error`. */
NETROVA_CONFIG_API NetrovaStatus netrova_apply_start(const NetrovaPlanRow* rows, size_t count,
                                                     const NetrovaApplyOptions* options,
                                                     NetrovaDoneCallback on_done, void* user,
                                                     NetrovaApply** apply, NetrovaError* error);
/* Fills `outcomes` (room for the started `count`), `steps` and `summary`
 * once the run has ended, and returns what the blocking call returns. */
NETROVA_CONFIG_API NetrovaStatus netrova_apply_wait(NetrovaApply* apply, int timeout_ms,
                                                    NetrovaRowOutcome* outcomes, NetrovaApplyStep* steps,
                                                    size_t step_capacity, NetrovaApplySummary* summary);
/* No new command goes out; the ones sent are still watched until confirmed
 * or their timeout, 30 s at most. While the planned addresses are still
 * being checked, the run ends at once as NETROVA_APPLY_CANCELLED. No
 * callback is stopped by it. */
NETROVA_CONFIG_API void netrova_apply_stop(NetrovaApply* apply);
/* Stops, and ends the watch of the sent ones too: the run ends at once. */
NETROVA_CONFIG_API void netrova_apply_cancel(NetrovaApply* apply);
NETROVA_CONFIG_API void netrova_apply_free(NetrovaApply* apply);

/* ---- Tracing: every datagram on the tracker port, for hosts that show them
 *
 * One hook for the whole process. It sees each datagram that the calls of
 * this API send (each discovery request, per interface; each command, and
 * each time it is sent again) and each one they receive on the tracker port,
 * the ones dropped too. autoDetectConnect and the dialogs are never traced;
 * nor is the probe's ICMP echo. */

typedef enum NetrovaTraceKind {
  NETROVA_TRACE_SENT = 0,  /* sent by this host; `system_code` nonzero: the system refused it */
  NETROVA_TRACE_REPLY,     /* received: a discovery reply, taken */
  NETROVA_TRACE_FROM_HOST, /* received from an address of this host (its own datagram heard again): dropped */
  NETROVA_TRACE_MALFORMED  /* received: no discovery reply, `reason` says why: dropped */
} NetrovaTraceKind;

typedef struct NetrovaTraceDatagram {
  size_t size; /* of this record, as the library fills it */
  NetrovaTraceKind kind;
  const char* reason; /* NETROVA_TRACE_MALFORMED: "too short", "bad checksum", ...; "" otherwise */
  char peer[16];      /* where it went, or where it came from (dotted decimal) */
  unsigned port;      /* the peer's UDP port */
  char via[16];       /* a broadcast sent out of one interface: that interface's address; "" otherwise */
  int system_code; /* NETROVA_TRACE_SENT: 0 when it went out, else the system's code (as in NetrovaError) */
  const unsigned char*
      bytes; /* the datagram; null when its bytes could not be had (longer than 1024 bytes) */
  size_t length;
} NetrovaTraceDatagram;
#define NETROVA_TRACE_DATAGRAM_INIT \
  { sizeof(NetrovaTraceDatagram), NETROVA_TRACE_SENT, NULL, "", 0, "", 0, NULL, 0 }

/* Called once per datagram, one call at a time, on the library's threads
 * (the receive thread of a call's socket for what is received, the sending
 * thread for what is sent), while the datagram's call runs: keep it short.
 * It is a callback as above. */
typedef void (*NetrovaTraceCallback)(const NetrovaTraceDatagram* datagram, void* user);

/* Sets the hook (null: none). A hook set traces the calls that begin after
 * it; replacing or clearing one takes effect at once: when this returns, the
 * hook it replaced is not running and is never called again, so its `user`
 * may go. NETROVA_E_IN_CALLBACK, and nothing changes, from within a callback.
 *
 * Example:
 *   #include <stdio.h>
 *   #include "netrova_config.h"
 *
 *   // One line per datagram; called on the library's threads, one at a time.
 *   static void show(const NetrovaTraceDatagram* datagram, void* user) {
 *     FILE* log = user;
 *     fprintf(log, "%s %s:%u, %lu bytes%s%s\n", datagram->kind == NETROVA_TRACE_SENT ? ">" : "<",
 *             datagram->peer, datagram->port, (unsigned long)datagram->length,
 *             datagram->kind == NETROVA_TRACE_MALFORMED ? ", dropped: " : "", datagram->reason ? datagram->reason : "");
 *   }
 *
 *   int main(void) {
 *     NetrovaTracker found[16] = {NETROVA_TRACKER_INIT};
 *     size_t count = 0;
 *     netrova_set_trace(show, stderr);
 *     NetrovaStatus status = netrova_discover(NULL, found, 16, &count, NULL);
 *     netrova_set_trace(NULL, NULL); // from here on `show` is never called
 *     return status == NETROVA_OK ? 0 : 1;
 *   }
 */
NETROVA_CONFIG_API NetrovaStatus netrova_set_trace(NetrovaTraceCallback trace, void* user);

#ifdef __cplusplus
}
#endif

#endif
