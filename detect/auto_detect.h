// Timed auto-detection: one discovery request, the distinct trackers that
// answer within the delay, and one call of the host's function with the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "netrova.h"
#include "platform/object.h"

class CAutoDetect : public CObject {
 public:
  CAutoDetect();
  ~CAutoDetect() override;
  CAutoDetect(const CAutoDetect&) = delete;
  CAutoDetect& operator=(const CAutoDetect&) = delete;

  // Starts a run, or, while one collects, sends another request, takes the
  // new callback and user pointer and restarts the delay. A negative delay
  // counts as 0. Always true.
  bool StartDetection(int32_t delayMs, NetrovaDetectCallback callback, void* user);

  // The one object behind autoDetectConnect, made on first use.
  static CAutoDetect& Instance();

  struct Run;

 private:
  friend struct Run;

  // Called by a run's worker when its time is up: true when the run is over
  // and now belongs to the worker alone; false when a later call moved its
  // end further out (the worker then waits on).
  bool TakeExpiredRun(Run* run);

  std::mutex lock_;
  Run* active_ = nullptr; // the collecting run, if any
};

// Milliseconds of a delay given in seconds: truncated toward zero, negative
// and NaN as 0, too large as the largest 32-bit count. The system timer then
// refuses what it cannot take (0; over 1 000 000 ms on Windows and here, over
// 65 535 ms under Wine), which ends the run at once.
int32_t DelayFromSeconds(double seconds);
