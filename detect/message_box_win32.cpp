#include "detect/message_box.h"

#include <windows.h>

namespace netrova {

// Modal: it blocks the calling thread until dismissed, and disables `owner`
// meanwhile, so that nothing behind it can be pressed.
int ShowMessageBox(const char* text, const char* caption, unsigned type, void* owner) {
  return MessageBoxA(static_cast<HWND>(owner), text, caption, type);
}

} // namespace netrova
