/* A host of the library in plain C: one timed discovery, then the list.
 *
 *   c_host [SECONDS]
 *
 * Build against an installed SDK with CMake (see CMakeLists.txt here), or by
 * hand: cc c_host.c -I SDK/include -L SDK/lib -lkestor_netrova -lpthread */
#include <stdio.h>
#include <stdlib.h>

#include "netrova.h"

#if defined(_WIN32)
#include <windows.h>
static HANDLE done;
static void InitDone(void) { done = CreateEventA(NULL, TRUE, FALSE, NULL); }
static void SignalDone(void) { SetEvent(done); }
static void AwaitDone(void) { WaitForSingleObject(done, INFINITE); }
#else
#include <pthread.h>
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static int finished;
static void InitDone(void) {}
static void SignalDone(void) {
  pthread_mutex_lock(&lock);
  finished = 1;
  pthread_cond_signal(&changed);
  pthread_mutex_unlock(&lock);
}
static void AwaitDone(void) {
  pthread_mutex_lock(&lock);
  while (!finished) pthread_cond_wait(&changed, &lock);
  pthread_mutex_unlock(&lock);
}
#endif

static int found = -1;

/* Runs on a thread of the library; the record is only valid during the call. */
static void OnTrackers(const NetrovaDetectResult* result, void* user) {
  const char* label = (const char*)user;
  for (int i = 0; i < result->count; ++i)
    printf("%s %lu %s %lu\n", label, (unsigned long)result->serials[i], result->addresses[i],
           (unsigned long)result->statuses[i]);
  found = result->count;
  SignalDone();
}

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 2.0;
  InitDone();
  autoDetectConnect(seconds, OnTrackers, (void*)"tracker", false);
  AwaitDone();
  printf("%d found\n", found);
  return found > 0 ? 0 : 1;
}
