// The library's boundary towards the user for what the socket engine ran
// into: each message of link/link_messages.h in a box of its own, in order.
#pragma once

#include "link/link_result.h"

namespace netrova {

// Shows the messages of `result` (nothing when it holds no failure, or only
// silent ones), each in a modal box owned by `owner` (a window handle; null
// for none). On Linux they go to standard error.
void ShowLinkErrors(const LinkResult& result, void* owner = nullptr);

} // namespace netrova
