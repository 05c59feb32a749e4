/* What the host's function receives at the end of a timed discovery: 7204
 * bytes, little-endian, no gaps. Plain C so that C hosts can read it. */
#ifndef KESTOR_NETROVA_DETECT_RESULT_H
#define KESTOR_NETROVA_DETECT_RESULT_H

#include <stddef.h>
#include <stdint.h>

#define NETROVA_MAX_TRACKERS 100
#define NETROVA_ADDRESS_FIELD 64

typedef struct NetrovaDetectResult {
  int32_t count;                                                 /* offset 0: entries filled, 0 to 100 */
  uint32_t serials[NETROVA_MAX_TRACKERS];                        /* offset 4 */
  char addresses[NETROVA_MAX_TRACKERS][NETROVA_ADDRESS_FIELD];   /* offset 404: dotted text, NUL-terminated */
  uint32_t statuses[NETROVA_MAX_TRACKERS];                       /* offset 6804: carried unchanged */
} NetrovaDetectResult;

/* Called once per run, on a thread of the library, never on the caller's. */
typedef void (*NetrovaDetectCallback)(const NetrovaDetectResult* result, void* user);

#ifdef __cplusplus
static_assert(sizeof(NetrovaDetectResult) == 7204, "result record size");
static_assert(offsetof(NetrovaDetectResult, serials) == 4, "serials offset");
static_assert(offsetof(NetrovaDetectResult, addresses) == 404, "addresses offset");
static_assert(offsetof(NetrovaDetectResult, statuses) == 6804, "statuses offset");
#endif

#endif
