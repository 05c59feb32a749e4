// The headless way in: one timed discovery whose list reaches the host's callback.
#include "detect/auto_detect.h"
#include "detect/link_error_box.h"
#include "netrova.h"
#include "platform/module_state.h"

extern "C" NETROVA_API bool autoDetectConnect(double seconds, NetrovaDetectCallback callback, void* user,
                                              bool /*flag*/) {
  netrova::platform::ModuleStateScope state("autoDetectConnect");
  // The boundary of the headless path: what failed is shown here, once the
  // run is under way and no lock of it is held, so its report comes on time.
  netrova::ShowLinkErrors(CAutoDetect::Instance().StartDetection(DelayFromSeconds(seconds), callback, user));
  return true;
}
