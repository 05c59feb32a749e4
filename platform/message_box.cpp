// The hook is the same on every platform; only the box itself differs.
#include "platform/message_box.h"

#include <atomic>

namespace netrova::platform {

int ShowNativeMessageBox(const char* text, const char* caption, unsigned type);

namespace {
std::atomic<MessageBoxHook> hook{nullptr};
}

void SetMessageBoxHook(MessageBoxHook h) { hook = h; }

int ShowMessageBox(const char* text, const char* caption, unsigned type) {
  if (MessageBoxHook h = hook.load()) return h(text, caption, type);
  return ShowNativeMessageBox(text, caption, type);
}

} // namespace netrova::platform
