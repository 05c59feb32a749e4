// Where a dialog goes on the screen: centred on a reference rectangle (its
// owner, or the screen's work area), kept inside the work area.
#pragma once

#include <windows.h>

namespace netrova::ui {

// The top-left corner that centres a window of `window`'s size on
// `reference` and keeps it inside `workArea`; a window larger than the work
// area keeps its top-left corner in it, so that its caption stays reachable.
POINT CentredPosition(const RECT& window, const RECT& reference, const RECT& workArea);

} // namespace netrova::ui
