#include "detect/link_error_box.h"

#include "link/link_messages.h"
#include "detect/message_box.h"

namespace netrova {

void ShowLinkErrors(const LinkResult& result, void* owner) {
  for (const LinkError& error : result) {
    LinkMessage message;
    if (MessageFor(error, &message)) ShowMessageBox(message.text, message.caption, message.type, owner);
  }
}

} // namespace netrova
