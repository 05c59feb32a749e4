/* The module trace of Kestor_Netrova.dll (NETROVA_MODULE_TRACE=1), caught in
 * the test host itself: OutputDebugString raises DBG_PRINTEXCEPTION_C, which
 * a vectored handler sees before anyone else when no debugger is attached.
 * Usable from C and C++. */
#ifndef NETROVA_TEST_TRACE_CAPTURE_H
#define NETROVA_TEST_TRACE_CAPTURE_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts catching; every line is kept. */
void TraceStart(void);
/* The lines so far, each ending in '\n', with the module's prefix removed;
 * copied into `out` (at most `size` bytes with the terminator). */
void TraceText(char* out, size_t size);
/* Forgets the lines so far. */
void TraceClear(void);
/* Index of the first kept line that equals `line`, or -1. */
int TraceFind(const char* line);
/* An event set once a line equal to `line` has been caught (one at a time). */
HANDLE TraceAwait(const char* line);

#ifdef __cplusplus
}
#endif

#endif
