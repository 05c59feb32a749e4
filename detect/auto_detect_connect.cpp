#include "detect/auto_detect_connect.h"

#include "detect/auto_detect.h"

extern "C" NETROVA_API bool autoDetectConnect(double seconds, NetrovaDetectCallback callback, void* user,
                                              bool /*flag*/) {
  return CAutoDetect::Instance().StartDetection(DelayFromSeconds(seconds), callback, user);
}
