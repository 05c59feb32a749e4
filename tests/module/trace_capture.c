/*
 * Collects the module's debug output in a fixed table, filled by a vectored exception handler on
 * whichever thread raises the text. The other functions copy, clear, search or wait on that table.
 * One critical section guards it and the awaited line, so TraceStart has to run before the rest.
 */
#include "trace_capture.h"

#include <string.h>

#define MAX_LINES 4096
#define LINE_SIZE 256

static const char kPrefix[] = "Kestor_Netrova: ";
static CRITICAL_SECTION lock;
static char lines[MAX_LINES][LINE_SIZE];
static int count;
static char awaited[LINE_SIZE];
static HANDLE arrived;

static LONG CALLBACK Catch(EXCEPTION_POINTERS* e) {
  if (e->ExceptionRecord->ExceptionCode != DBG_PRINTEXCEPTION_C || e->ExceptionRecord->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  const char* text = (const char*)e->ExceptionRecord->ExceptionInformation[1];
  if (text != NULL && strncmp(text, kPrefix, sizeof kPrefix - 1) == 0) {
    text += sizeof kPrefix - 1;
    EnterCriticalSection(&lock);
    if (count < MAX_LINES) {
      strncpy(lines[count], text, LINE_SIZE - 1);
      lines[count][LINE_SIZE - 1] = '\0';
      ++count;
    }
    if (awaited[0] != '\0' && strcmp(awaited, text) == 0) SetEvent(arrived);
    LeaveCriticalSection(&lock);
  }
  return EXCEPTION_CONTINUE_EXECUTION;
}

void TraceStart(void) {
  InitializeCriticalSection(&lock);
  arrived = CreateEventA(NULL, TRUE, FALSE, NULL);
  AddVectoredExceptionHandler(1, Catch);
}

void TraceText(char* out, size_t size) {
  size_t used = 0;
  out[0] = '\0';
  EnterCriticalSection(&lock);
  for (int i = 0; i < count; ++i) {
    const size_t n = strlen(lines[i]);
    /* The 2 covers the newline and the terminator: with size 8, "abc" needs 5 and fits, but a
       second "abc" would need 9 and ends the copy. */
    if (used + n + 2 > size) break;
    memcpy(out + used, lines[i], n);
    out[used + n] = '\n';
    used += n + 1;
    out[used] = '\0';
  }
  LeaveCriticalSection(&lock);
}

void TraceClear(void) {
  EnterCriticalSection(&lock);
  count = 0;
  LeaveCriticalSection(&lock);
}

int TraceFind(const char* line) {
  int found = -1;
  EnterCriticalSection(&lock);
  for (int i = 0; i < count && found < 0; ++i)
    if (strcmp(lines[i], line) == 0) found = i;
  LeaveCriticalSection(&lock);
  return found;
}

HANDLE TraceAwait(const char* line) {
  EnterCriticalSection(&lock);
  strncpy(awaited, line, LINE_SIZE - 1);
  /* Reset and scan happen under one lock hold, so a line already kept sets the event again and one
     arriving meanwhile is not missed. */
  ResetEvent(arrived);
  for (int i = 0; i < count; ++i)
    if (strcmp(lines[i], line) == 0) SetEvent(arrived);
  LeaveCriticalSection(&lock);
  return arrived;
}
