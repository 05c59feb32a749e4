// CProgressCtrl: a progress bar control, one message per operation.
#pragma once

#include <commctrl.h>

#include "dialogs/dialog_platform/wnd.h"

class CProgressCtrl : public CWnd {
 public:
  CProgressCtrl() = default;

  // PBM_SETRANGE: lower bound in the low half, upper bound in the high half.
  void SetRange(short lower, short upper) { SendMessageA(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
  // PBM_SETPOS; the position before.
  int SetPos(int position) {
    return static_cast<int>(SendMessageA(PBM_SETPOS, static_cast<WPARAM>(position)));
  }
};
