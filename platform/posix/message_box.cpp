#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

namespace netrova::platform {

namespace {
std::atomic<MessageBoxHook> hook{nullptr};
}

void SetMessageBoxHook(MessageBoxHook h) { hook = h; }

int ShowMessageBox(const char* text, const char* caption, unsigned type) {
  if (MessageBoxHook h = hook.load()) return h(text, caption, type);
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return 1; // IDOK
}

} // namespace netrova::platform
