/*
 * Linear search of a message map chain, derived class first, so its entry hides a base's.
 */
#include "dialogs/dialog_platform/message_map.h"

namespace netrova::ui {

const MessageMapEntry* FindEntry(const MessageMap* map, UINT message, WPARAM wParam) {
  for (; map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
    for (const MessageMapEntry* entry = map->entries; entry->kind != HandlerKind::End; ++entry) {
      if (entry->message != message) continue;
      // WM_COMMAND packs two keys: wParam 0x00010005 is id 5, code 1.
      if (message == WM_COMMAND && (entry->id != LOWORD(wParam) || entry->code != HIWORD(wParam))) continue;
      return entry;
    }
  }
  return nullptr;
}

} // namespace netrova::ui
