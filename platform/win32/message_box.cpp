#include "platform/message_box.h"

#include <windows.h>

#include <atomic>

namespace netrova::platform {

namespace {
std::atomic<MessageBoxHook> hook{nullptr};
}

void SetMessageBoxHook(MessageBoxHook h) { hook = h; }

int ShowMessageBox(const char* text, const char* caption, unsigned type) {
  if (MessageBoxHook h = hook.load()) return h(text, caption, type);
  return MessageBoxA(nullptr, text, caption, type);
}

} // namespace netrova::platform
