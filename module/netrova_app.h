// CNetrovaApp: the library's application object, one per process, alive
// while Kestor_Netrova.dll is loaded. It adds nothing to CWinApp: no name,
// the framework's own InitInstance and ExitInstance.
#pragma once

#include "dialogs/dialog_platform/win_app.h"

class CNetrovaApp : public CWinApp {
 public:
  CNetrovaApp();
  ~CNetrovaApp() override;
};
