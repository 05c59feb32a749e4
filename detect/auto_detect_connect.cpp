// The headless way in: one timed discovery whose list reaches the host's callback.
#include "detect/auto_detect.h"
#include "netrova.h"
#include "platform/module_state.h"

extern "C" NETROVA_API bool autoDetectConnect(double seconds, NetrovaDetectCallback callback, void* user,
                                              bool /*flag*/) {
  netrova::platform::ModuleStateScope state("autoDetectConnect");
  return CAutoDetect::Instance().StartDetection(DelayFromSeconds(seconds), callback, user);
}
