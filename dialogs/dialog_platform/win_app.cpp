#include "dialogs/dialog_platform/win_app.h"

#include "dialogs/dialog_platform/framework_state.h"

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) {
  if (::netrova::ui::ModuleState* own = ::netrova::ui::ModuleOwnState()) own->app = this;
}

CWinApp::~CWinApp() {
  ::netrova::ui::ModuleState* own = ::netrova::ui::ModuleOwnState();
  // A different object registered since then stays.
  if (own != nullptr && own->app == this) own->app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }
