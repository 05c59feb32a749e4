/*
 * Points a control object at its dialog item's window, or at null when none exists.
 */
#include "dialogs/dialog_platform/data_exchange.h"

#include "dialogs/dialog_platform/wnd.h"

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
  if (exchange == nullptr || exchange->m_pDlgWnd == nullptr) return;
  control.m_hWnd = ::GetDlgItem(exchange->m_pDlgWnd->m_hWnd, id);
}
