#include "dialogs/dialog_platform/placement.h"

namespace netrova::ui {
namespace {

// `start` moved so that [start, start + size) lies inside [low, high) where
// it fits, with `low` winning where it does not.
LONG Clamp(LONG start, LONG size, LONG low, LONG high) {
  if (start + size > high) start = high - size;
  if (start < low) start = low;
  return start;
}

} // namespace

POINT CentredPosition(const RECT& window, const RECT& reference, const RECT& workArea) {
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;
  const LONG x = (reference.left + reference.right - width) / 2;
  const LONG y = (reference.top + reference.bottom - height) / 2;
  return POINT{Clamp(x, width, workArea.left, workArea.right),
               Clamp(y, height, workArea.top, workArea.bottom)};
}

} // namespace netrova::ui
