/* Kestor_Netrova: finding trackers on the local IPv4 network.
 *
 * The plain exports of Kestor_Netrova.dll (Windows) and libkestor_netrova.so
 * (Linux), usable from C and C++. */
#ifndef KESTOR_NETROVA_H
#define KESTOR_NETROVA_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#if defined(NETROVA_BUILDING_LIBRARY)
#define NETROVA_API /* module/Kestor_Netrova.def is the export table */
#else
#define NETROVA_API __declspec(dllimport)
#endif
#elif defined(NETROVA_BUILDING_LIBRARY)
#define NETROVA_API __attribute__((visibility("default")))
#else
#define NETROVA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define NETROVA_MAX_TRACKERS 100
#define NETROVA_ADDRESS_FIELD 64

/* What a timed discovery hands to the host: 7204 bytes, little-endian, no
 * gaps. Entries 0 to count-1 are the distinct trackers in the order they were
 * first heard; the others are empty (address "", serial 0, status 1). */
typedef struct NetrovaDetectResult {
  int32_t count;                                               /* offset 0: 0 to 100 */
  uint32_t serials[NETROVA_MAX_TRACKERS];                      /* offset 4 */
  char addresses[NETROVA_MAX_TRACKERS][NETROVA_ADDRESS_FIELD]; /* offset 404: dotted text */
  uint32_t statuses[NETROVA_MAX_TRACKERS];                     /* offset 6804: as the tracker sent it */
} NetrovaDetectResult;

/* Called once per discovery, on a thread of the library (never the caller's);
 * `result` lives only for the call. Each run is reported on a thread of its
 * own, so the callbacks of runs that overlap may come at the same time, on
 * different threads; a callback that takes its time delays no other run. */
typedef void (*NetrovaDetectCallback)(const NetrovaDetectResult* result, void* user);

/* Broadcasts one discovery request, out of every broadcast interface the host
 * has at the time of the call, and returns. After `seconds` the distinct
 * trackers heard on the tracker port while this run collected (at most 100)
 * reach `callback` once, with `user`; a null callback means no call for this
 * run only. Every call is a run of its own: calls that overlap, from one
 * thread or many, each get their own callback, no sooner than their own
 * delay, and share the tracker port meanwhile. Replies carry nothing that
 * names the request they answer, so runs that overlap pool what they hear: a
 * tracker that answered only a later call's request is in the list of every
 * run still collecting then.
 *
 * `seconds` is cut to whole milliseconds; negative, NaN or less than a
 * millisecond count as 0 (the report comes at once, with what was heard by
 * then, usually nothing); more than 2147483.647 counts as that. Every delay
 * is kept in full, on Windows and under Wine alike.
 *
 * When the call runs into an error, it shows it in a message box on the
 * calling thread (on Linux: caption and text on standard error) and returns
 * only once the box is dismissed: under the caption "Socket client" when the
 * sockets cannot start, else under "Qev", with the system's text for the
 * error ("No more socket descriptors are available." when the process has
 * none left) or "Unknown error." (another program holds port 40975, say).
 * Meanwhile the run goes on: its callback may come before the call returns.
 * A call whose start failed sends no request and reports count 0 after its
 * delay, which the host cannot tell from "no tracker answered"; calls after
 * it start afresh. A request that one interface could not carry is no error
 * while another carried it. If the library cannot get a thread for the run at
 * all, that run makes no callback.
 *
 * No callback comes once the process has begun to exit. The library notices
 * the exit through the exit handlers of the host's C runtime: it registers its
 * own at the host's first call, and exit runs them newest first, so every
 * handler and global destructor that the host set up before that call runs
 * after the callbacks have stopped (one registered later may run before). A
 * child after fork() starts afresh: the runs of its parent are the parent's
 * alone. `flag` has no effect. Always true. */
NETROVA_API bool autoDetectConnect(double seconds, NetrovaDetectCallback callback, void* user, bool flag);

#if defined(_WIN32)
/* Shows the modal "Tracker Connection" dialog. True when the user connected
 * a tracker: its serial number, address text (a buffer of at least 52 bytes)
 * and status word are written. */
NETROVA_API bool OpenDlg(unsigned long* serial, char* address, unsigned long* status);
#endif

#ifdef __cplusplus
}
#endif

/* The record's layout is part of the interface. */
#ifdef __cplusplus
static_assert(sizeof(NetrovaDetectResult) == 7204, "result record size");
static_assert(offsetof(NetrovaDetectResult, serials) == 4, "serials offset");
static_assert(offsetof(NetrovaDetectResult, addresses) == 404, "addresses offset");
static_assert(offsetof(NetrovaDetectResult, statuses) == 6804, "statuses offset");
#else
_Static_assert(sizeof(NetrovaDetectResult) == 7204, "result record size");
_Static_assert(offsetof(NetrovaDetectResult, serials) == 4, "serials offset");
_Static_assert(offsetof(NetrovaDetectResult, addresses) == 404, "addresses offset");
_Static_assert(offsetof(NetrovaDetectResult, statuses) == 6804, "statuses offset");
#endif

#endif
