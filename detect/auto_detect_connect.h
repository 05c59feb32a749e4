// The headless way in: one timed discovery whose list reaches `callback`.
#pragma once

#include "detect/detect_result.h"
#include "detect/export.h"

// Broadcasts a discovery request and returns at once; after `seconds` the
// distinct trackers that answered (at most 100) reach `callback` with `user`.
// `flag` has no effect. Always true.
extern "C" NETROVA_API bool autoDetectConnect(double seconds, NetrovaDetectCallback callback, void* user,
                                              bool flag);
