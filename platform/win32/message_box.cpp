#include <windows.h>

namespace netrova::platform {

// Modal, without owner window: it blocks the calling thread until dismissed.
int ShowNativeMessageBox(const char* text, const char* caption, unsigned type) {
  return MessageBoxA(nullptr, text, caption, type);
}

} // namespace netrova::platform
