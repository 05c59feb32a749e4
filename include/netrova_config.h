/* Kestor_Netrova configuration API: find trackers, probe addresses and set a
 * tracker's network address, with every outcome and every failure as a value.
 *
 * Exported by libkestor_netrova.so (Linux) and by Kestor_Netrova_Config.dll
 * (Windows). Plain C: a zero-filled options struct, or a null pointer, means
 * the defaults. Every function may be called from any thread, concurrently,
 * and in a child process after fork(); none writes to standard output or
 * standard error or shows a window; no callback comes once the process has
 * begun to exit (that is, once the first of the host's exit handlers that
 * were registered before its first call into the library runs). Text
 * arguments are read strictly: addresses are dotted decimal (four parts of
 * 0 to 255), serials are numbers, not text.
 *
 * The tracker port. Discoveries and set calls hold UDP port 40975 while they
 * run. Calls of one process take turns on it: a call waits (up to 30 s) while
 * another call of this process holds it. A port held by another program is
 * asked for again, at random steps, for up to 3 s (a discovery, a set call,
 * apply) before the call gives NETROVA_E_PORT_TAKEN. A child forked during a
 * call may use the API once its parent has let the port go. */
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

/* "5.0.0.1": the version of the library. */
NETROVA_CONFIG_API const char* netrova_version(void);

/* ---- Failures to run: the int every function returns (or puts in its
 * NetrovaError), with the failed step and the system's own code. */
enum {
  NETROVA_OK = 0,
  NETROVA_E_ARGUMENT,     /* an argument is refused: null, out of range, not dotted decimal */
  NETROVA_E_PORT_TAKEN,   /* another program holds the tracker port (UDP 40975) */
  NETROVA_E_NO_INTERFACE, /* no interface of this host has the name or address asked for */
  NETROVA_E_SYSTEM,       /* the system refused a step: `step` and `system_code` say which */
  NETROVA_E_CANCELLED     /* the call was cancelled */
};

typedef struct NetrovaError {
  int code;        /* NETROVA_OK or one of NETROVA_E_* */
  int system_code; /* the system's error code of the failed step (Winsock's on Windows, errno's on Linux); 0 where none */
  char step[32];   /* the step that failed ("bind", "send", ...); "" with NETROVA_OK */
} NetrovaError;

/* "ok", "argument", "port-taken", "no-interface", "system", "cancelled";
 * "unknown" for any other code. */
NETROVA_CONFIG_API const char* netrova_error_name(int code);

/* The system's own words for a failed step of the engine, then the step and
 * its code: "Qev: Unknown error. (sending: Winsock error 10051, the network
 * is unreachable)" on Windows, "(sending: ENETUNREACH: Network is
 * unreachable)" on Linux. Writes at most `size` bytes, terminator included, and
 * returns the length of the whole text; 0 (and "") when `error` has no
 * failed step of the engine, or the step is one that the system does not
 * report. */
NETROVA_CONFIG_API size_t netrova_error_text(const NetrovaError* error, char* text, size_t size);

/* ---- Discovery */

typedef struct NetrovaTracker {
  uint32_t serial;
  uint32_t status;  /* as the tracker sent it */
  char address[16]; /* dotted decimal, the reply's source address */
  char mac[18];     /* "02:1a:2b:3c:4d:5e" where this host's neighbour table knows it, else "" */
} NetrovaTracker;

typedef struct NetrovaDiscoverOptions {
  double seconds;             /* how long the round listens, up to 3600; 0: 2 s */
  const char* interface_name; /* an interface name ("eth0") or an address this host holds; null: every interface */
  int requests;               /* discovery requests (1 to 100), spread over the round's first half; 0: three.
                               * When the answers to all but the last show loss (a tracker missed one of
                               * them, or nobody answered), as many again go out over the third quarter. */
} NetrovaDiscoverOptions;

/* One blocking round: fills at most `capacity` records, distinct by serial and
 * address, sorted by address; `*count` is how many answered, which may be
 * more than `capacity` (there is no other limit). The interfaces are read at
 * each call. A reply whose source is the network or broadcast address of a
 * network of this host is no tracker's and is not listed. NETROVA_E_SYSTEM
 * when no request could be sent at all (the error's step and code say why). */
NETROVA_CONFIG_API int netrova_discover(const NetrovaDiscoverOptions* options, NetrovaTracker* trackers,
                                        size_t capacity, size_t* count, NetrovaError* error);

typedef struct NetrovaDiscovery NetrovaDiscovery;
/* Called once per distinct tracker, on the discovery's own thread, one call at
 * a time; `tracker` lives only for the call. A tracker comes as soon as its
 * hardware address is known; one whose entry this host must first prompt
 * for comes at the round's end (or at its cancel), with what is known then. */
typedef void (*NetrovaTrackerCallback)(const NetrovaTracker* tracker, void* user);

/* Starts a round and returns at once; `on_tracker` may be null. */
NETROVA_CONFIG_API int netrova_discovery_start(const NetrovaDiscoverOptions* options,
                                               NetrovaTrackerCallback on_tracker, void* user,
                                               NetrovaDiscovery** discovery, NetrovaError* error);
/* Waits for the round's end (or its cancel: NETROVA_E_CANCELLED). After it
 * returns the callback is not called again. */
NETROVA_CONFIG_API int netrova_discovery_wait(NetrovaDiscovery* discovery, NetrovaError* error);
/* Ends the round early, from any thread; a wait returns within 100 ms. */
NETROVA_CONFIG_API void netrova_discovery_cancel(NetrovaDiscovery* discovery);
/* Cancels and waits when needed, then releases the discovery. */
NETROVA_CONFIG_API void netrova_discovery_free(NetrovaDiscovery* discovery);

/* ---- Reachability probe: one ICMP echo request */

enum {
  NETROVA_PROBE_ANSWERED = 0, /* an echo reply came from the address */
  NETROVA_PROBE_SILENT,       /* the request went out; no reply came in time */
  NETROVA_PROBE_NO_ROUTE,     /* this host has no route to the address: nothing was sent */
  NETROVA_PROBE_CANNOT_SEND,  /* the system refused to send the request (a broadcast address, say) */
  NETROVA_PROBE_NO_MEANS,     /* no way to send ICMP from this process at all */
  NETROVA_PROBE_CANCELLED     /* the cancel flag ended the wait: no evidence either way (netrova_probe_report) */
};

/* `seconds`: how long to wait for the reply; 0: 5 s. */
NETROVA_CONFIG_API int netrova_probe(const char* address, double seconds, int* reach, NetrovaError* error);
/* "answered", "silent", "no-route", "cannot-send", "no-means", "cancelled"; "unknown" otherwise. */
NETROVA_CONFIG_API const char* netrova_reach_name(int reach);

/* The same probe with its options and, when no request could be sent, why
 * in words. */
typedef struct NetrovaProbeOptions {
  double seconds; /* how long to wait for the reply; 0: 5 s */
  int no_raw;     /* nonzero: use the system's unprivileged echo even where a raw socket would open */
  const volatile int* cancel; /* when it points at a nonzero int, the wait ends within 100 ms: the call
                                 returns NETROVA_E_CANCELLED with reach NETROVA_PROBE_CANCELLED (read
                                 atomically: set it with an atomic store from another thread) */
} NetrovaProbeOptions;

typedef struct NetrovaProbeReport {
  int reach;        /* NETROVA_PROBE_* */
  int system_code;  /* for NETROVA_PROBE_CANNOT_SEND: the system's code */
  char reason[192]; /* "cannot probe: ..." for NO_ROUTE, CANNOT_SEND and NO_MEANS; "" otherwise */
  double rtt_ms;    /* for NETROVA_PROBE_ANSWERED: the round-trip time in milliseconds; 0 otherwise */
} NetrovaProbeReport;

NETROVA_CONFIG_API int netrova_probe_report(const char* address, const NetrovaProbeOptions* options,
                                            NetrovaProbeReport* report, NetrovaError* error);

/* ---- Setting a tracker's address */

enum {
  NETROVA_CONFIRMED = 0, /* after the command the tracker answers at its new address, and no longer at its old one */
  NETROVA_SAME_ADDRESS,  /* (DHCP) after its commands it answers, from 5 s after the last on, where it was */
  NETROVA_UNCONFIRMED,   /* the command went out; the tracker was not seen where it should be in time */
  NETROVA_NOT_FOUND,     /* the tracker does not answer; nothing sent */
  NETROVA_IN_USE,        /* the new address answers already; nothing sent */
  NETROVA_REFUSED,       /* the setting or the arguments are refused; nothing sent */
  NETROVA_NETWORK_ERROR, /* the tracker port or the network could not be used */
  NETROVA_UNCHECKED,     /* the check of the new address cannot run; nothing sent */
  NETROVA_DRY_RUN,       /* dry_run: `datagram` holds what would be sent; nothing sent */
  NETROVA_INTERRUPTED    /* the cancel flag ended the call; `sends` says whether the command went out */
};

/* Which check found an address taken (NETROVA_IN_USE). */
enum {
  NETROVA_CHECK_NONE = 0,
  NETROVA_CHECK_TRACKER,   /* another tracker answers a discovery from it */
  NETROVA_CHECK_PROBE,     /* it answered the echo request */
  NETROVA_CHECK_ARP,       /* a host answered ARP for it */
  NETROVA_CHECK_NEIGHBOUR, /* this host's neighbour table held a hardware address for it */
  NETROVA_CHECK_OWN        /* it is an address of this host */
};

/* Progress of a set call, for hosts that show it. */
enum {
  NETROVA_STAGE_LOOKING = 0, /* looking for the tracker */
  NETROVA_STAGE_PROBING,     /* checking the new address */
  NETROVA_STAGE_OFF_LINK,    /* the new address is on no network of this host: only the probe checks it */
  NETROVA_STAGE_SENT,        /* a command went out */
  NETROVA_STAGE_WAITING      /* looking for the tracker where it should be */
};
typedef void (*NetrovaProgressCallback)(int stage, void* user);

typedef struct NetrovaSetOptions {
  double timeout;              /* seconds to look for the tracker after the command; 0: 20 s */
  const char* at;              /* the address the tracker answers at, when its serial answers from several */
  int no_check;                /* nonzero: send without checking the new address */
  int dry_run;                 /* nonzero: read and judge, fill `datagram`, send nothing */
  const volatile int* cancel;  /* when it points at a nonzero int, the call ends as soon as it can; the
                                  library reads it atomically, so set it with an atomic store from another
                                  thread */
  NetrovaProgressCallback progress; /* called on the calling thread; may be null */
  void* progress_user;
  double probe_seconds;        /* how long the probe of the new address waits for an answer: 0.5 to 5; 0: 5 s.
                                  A shorter wait takes a device that answers later for a free address */
  int off_link;                /* nonzero: send a static setting whose address and gateway are both on no network
                                  of this host (the tracker is then out of this host's reach); else refused */
} NetrovaSetOptions;

typedef struct NetrovaOutcome {
  int result;               /* NETROVA_CONFIRMED ... NETROVA_INTERRUPTED */
  uint32_t serial;
  char address[16];         /* where the tracker is now, or was asked to be */
  int sends;                /* how often the command went out */
  unsigned char datagram[32]; /* the command (sent, or for dry_run) */
  size_t datagram_size;
  char reason[256];         /* why, in words (the command line's), for every result but confirmed, same-address
                               and dry-run; "" otherwise */
  NetrovaError error;       /* for NETROVA_NETWORK_ERROR and NETROVA_INTERRUPTED: what failed; for
                               NETROVA_NOT_FOUND, a discovery request that could not be sent; for a refused
                               argument: NETROVA_E_ARGUMENT */
  char from[16];            /* where the tracker answered before the command; "" when unknown */
  int check;                /* NETROVA_CHECK_*: which check found the address taken */
  char hardware[18];        /* for NETROVA_CHECK_ARP and NETROVA_CHECK_NEIGHBOUR: the hardware address seen */
  int address_count;        /* every address the serial answered from, when there are several (the first 8, in
                               address order) */
  char addresses[8][16];
} NetrovaOutcome;

/* What `netrova set-ip` and `netrova set-dhcp` do: the same refusals, checks
 * and confirmation. Both return outcome->result. Before the command: rounds
 * of discovery until the serial answers (8 rounds of 0.5 s, 4 s at most). The command goes to
 * the tracker itself when it shares a /24 network with this host or lies on
 * a network of this host, else by broadcast (refused when the serial answers
 * from several addresses). NETROVA_CONFIRMED needs the tracker to answer at
 * its new address and, in the same round, no longer at its old one; where
 * both lie on a network of this host, with the old one's hardware address
 * too. A command the tracker plainly did not act on (after its 2 s it still
 * answers at its old address, and not at the new one; DHCP: nowhere new)
 * goes out again, at most 3 times in all, while the tracker would still have
 * its time to act (DHCP: 5 s) within the timeout. `cancel` ends the probe's
 * wait (5 s) too, within 100 ms: a call cancelled while it probes the new
 * address is NETROVA_INTERRUPTED with nothing sent. */
NETROVA_CONFIG_API int netrova_set_static(uint32_t serial, const char* address, const char* mask,
                                          const char* gateway, const NetrovaSetOptions* options,
                                          NetrovaOutcome* outcome);
NETROVA_CONFIG_API int netrova_set_dhcp(uint32_t serial, const NetrovaSetOptions* options, NetrovaOutcome* outcome);

/* "confirmed", "same-address", "unconfirmed", "not-found", "in-use",
 * "refused", "network-error", "unchecked", "dry-run", "interrupted": the
 * command line's words; "unknown" otherwise. */
NETROVA_CONFIG_API const char* netrova_result_name(int result);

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
 * tracker still answers at the old address. */

/* The end of each row. */
enum {
  NETROVA_ROW_CONFIRMED = 0,  /* it answers at its planned address (DHCP: a new one), no longer where it was */
  NETROVA_ROW_ALREADY,        /* it answered there before: nothing sent */
  NETROVA_ROW_SAME_ADDRESS,   /* (DHCP) after its commands it answers, from 5 s on, where it was */
  NETROVA_ROW_UNCONFIRMED,    /* its command went out; it was not seen where it should be in time */
  NETROVA_ROW_NOT_FOUND,      /* the serial does not answer (a plan error) */
  NETROVA_ROW_IN_USE,         /* the planned address is taken: nothing sent */
  NETROVA_ROW_REFUSED,        /* the setting is refused, or the serial answers from several addresses (plan errors) */
  NETROVA_ROW_FAILED,         /* the command could not be sent, or a check could not run */
  NETROVA_ROW_NOT_ATTEMPTED   /* not sent: the run stopped first, or the tracker it waits for did not move */
};

/* "confirmed", "already", "same-address", "unconfirmed", "not-found",
 * "in-use", "refused", "failed", "not-attempted"; "unknown" otherwise. */
NETROVA_CONFIG_API const char* netrova_row_result_name(int result);

/* The field of a row that a plan error is about. */
enum { NETROVA_FIELD_NONE = 0, NETROVA_FIELD_SERIAL, NETROVA_FIELD_ADDRESS, NETROVA_FIELD_MASK, NETROVA_FIELD_GATEWAY };

typedef struct NetrovaPlanRow {
  uint32_t serial;
  int dhcp;            /* nonzero: switch it to DHCP; address, mask and gateway are then not read */
  const char* address; /* dotted decimal */
  const char* mask;
  const char* gateway; /* null, "" or "0.0.0.0": none */
  const char* dhcp_at; /* a DHCP row: where an earlier run saw it take its lease; null: unknown.
                          A tracker that still answers there is NETROVA_ROW_ALREADY. */
  int setting_seen;    /* a static row: nonzero when an earlier run confirmed this address, mask and gateway for
                          the tracker. Only then is a tracker that answers at the address NETROVA_ROW_ALREADY (its
                          mask and gateway cannot be read back); else its setting is sent again, and the row is
                          confirmed when it answers there after the command, the reason saying that the mask and
                          gateway were sent, not seen. */
} NetrovaPlanRow;

/* Called on the calling thread each time a row has its end. */
typedef void (*NetrovaApplyProgress)(size_t done, size_t total, void* user);

typedef struct NetrovaApplyOptions {
  int parallel;        /* commands in flight at once, 1 to 64; 0: 8 */
  const char* scratch; /* the scratch address for rings of moves; null: one is searched */
  double timeout;      /* seconds each command has to be confirmed; 0: 20 */
  int dry_run;         /* nonzero: judge and order, fill the steps, send nothing */
  const volatile int* cancel;    /* nonzero: no new command; the sent ones are watched until confirmed
                                    or their timeout, at most 30 s; while the planned addresses are
                                    still being checked, their probes end within 100 ms and the run is
                                    NETROVA_APPLY_CANCELLED (read atomically: set it from any thread, best
                                    with an atomic store) */
  const volatile int* cut_short; /* nonzero: the watch of the sent ones ends too (read the same way) */
  NetrovaApplyProgress progress; /* may be null */
  void* progress_user;
  double probe_seconds; /* how long each planned address's probe waits: 0.5 to 5; 0: 5 s (as NetrovaSetOptions) */
  int skip_missing;     /* nonzero: a serial that does not answer is its row's NETROVA_ROW_NOT_FOUND, not a plan
                           error, and the other rows go ahead */
  int off_link;         /* nonzero: rows whose address and gateway are both on no network of this host may go;
                           else each is a plan error (refused) */
} NetrovaApplyOptions;

typedef struct NetrovaRowOutcome {
  int result;          /* NETROVA_ROW_* */
  int plan_error;      /* nonzero: this row's fault refuses the plan */
  int field;           /* NETROVA_FIELD_*: where the plan error is */
  char from[16];       /* where it answered before; "" when unknown */
  char to[16];         /* the planned address; a DHCP row: where it went, "" when unknown */
  int sends;           /* commands sent for the row, every step and resend counted */
  int via_scratch;     /* nonzero: it moves through `scratch` (a ring) */
  char scratch[16];
  int check;           /* NETROVA_CHECK_*: which check found the address taken */
  char hardware[18];   /* for NETROVA_CHECK_ARP and NETROVA_CHECK_NEIGHBOUR */
  uint32_t other_serial; /* the other tracker the reason names, 0 for none */
  char reason[256];    /* why, in words; "" for confirmed and same-address */
} NetrovaRowOutcome;

/* One command of the run, in order: a step goes once the step `after` has
 * been confirmed. */
typedef struct NetrovaApplyStep {
  size_t row;     /* index into the plan's rows */
  char from[16];
  char to[16];    /* "" for DHCP */
  int to_scratch; /* the first of a ring's two moves */
  size_t after;   /* index of an earlier step; (size_t)-1: none */
  unsigned char datagram[32];
  size_t datagram_size;
} NetrovaApplyStep;

enum {
  NETROVA_APPLY_DONE = 0,      /* every row has its end */
  NETROVA_APPLY_PLAN_REFUSED,  /* a plan error (rows with plan_error, or `reason`): nothing sent */
  NETROVA_APPLY_NETWORK_ERROR, /* the tracker port could not be had (`error`): nothing sent */
  NETROVA_APPLY_CANCELLED      /* cancelled before the plan was judged: nothing sent */
};

typedef struct NetrovaApplySummary {
  int end;            /* NETROVA_APPLY_* */
  NetrovaError error; /* for NETROVA_APPLY_NETWORK_ERROR */
  char reason[256];   /* a plan error of no row (the scratch address); "" otherwise */
  size_t step_count;  /* how many steps the order has, which may be more than `step_capacity` */
  size_t rings;       /* rings of moves broken through a scratch address */
  char scratch[16];   /* the scratch address used, "" for none */
} NetrovaApplySummary;

/* Judges and applies `count` rows (at most 10000). `outcomes` has room for
 * `count`; `steps` (may be null with capacity 0) receives the order of the
 * commands. Returns summary->end, or NETROVA_E_ARGUMENT-style refusal as
 * NETROVA_APPLY_PLAN_REFUSED with `reason` for arguments that cannot be
 * read. */
NETROVA_CONFIG_API int netrova_apply(const NetrovaPlanRow* rows, size_t count, const NetrovaApplyOptions* options,
                                     NetrovaRowOutcome* outcomes, NetrovaApplyStep* steps, size_t step_capacity,
                                     NetrovaApplySummary* summary);

/* ---- Tracing: every datagram on the tracker port, for hosts that show them
 *
 * One hook for the whole process. It sees each datagram that the calls of
 * this API send (each discovery request, per interface; each command, and
 * each time it is sent again) and each one they receive on the tracker port,
 * the ones dropped too. autoDetectConnect and the dialogs are never traced;
 * nor is the probe's ICMP echo. */

enum {
  NETROVA_TRACE_SENT = 0,  /* sent by this host; `system_code` nonzero: the system refused it */
  NETROVA_TRACE_REPLY,     /* received: a discovery reply, taken */
  NETROVA_TRACE_FROM_HOST, /* received from an address of this host (its own datagram heard again): dropped */
  NETROVA_TRACE_MALFORMED  /* received: no discovery reply, `reason` says why: dropped */
};

typedef struct NetrovaTraceDatagram {
  int kind;               /* NETROVA_TRACE_* */
  const char* reason;     /* NETROVA_TRACE_MALFORMED: "too short", "bad checksum", ...; "" otherwise */
  char peer[16];          /* where it went, or where it came from (dotted decimal) */
  unsigned port;          /* the peer's UDP port */
  char via[16];           /* a broadcast sent out of one interface: that interface's address; "" otherwise */
  int system_code;        /* NETROVA_TRACE_SENT: 0 when it went out, else the system's code (as in NetrovaError) */
  const unsigned char* bytes; /* the datagram; null when its bytes could not be had (longer than 1024 bytes) */
  size_t length;
} NetrovaTraceDatagram;

/* Called once per datagram; `datagram` lives only for the call. Calls come
 * one at a time, on the library's threads (the receive thread of a call's
 * socket for what is received, the sending thread for what is sent), while
 * the datagram's call runs: keep it short, since the receive thread waits for
 * it. It must not call the functions of this API, but for those that only name
 * or word values (netrova_error_name, netrova_error_text, netrova_result_name,
 * ...). */
typedef void (*NetrovaTraceCallback)(const NetrovaTraceDatagram* datagram, void* user);

/* Sets the hook (null: none). A hook set traces the calls that begin after
 * it; replacing or clearing one takes effect at once: when this returns, the
 * hook it replaced is not running and is never called again, so its `user`
 * may go. NETROVA_E_ARGUMENT, and nothing changes, from within the hook. */
NETROVA_CONFIG_API int netrova_set_trace(NetrovaTraceCallback trace, void* user);

#ifdef __cplusplus
}
#endif

#endif
