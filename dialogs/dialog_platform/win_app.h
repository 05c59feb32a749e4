// CWinApp: the application object of a module. One per module, alive while
// the module is loaded; the module frame starts it (InitInstance) after the
// framework start and ends it (ExitInstance) before the framework end.
#pragma once

#include <windows.h>

#include "platform/object.h"

class CWinApp : public CObject {
 public:
  // `appName` may be null: the application has no name of its own.
  explicit CWinApp(const char* appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Called once the framework has started for the module; FALSE refuses the load.
  virtual BOOL InitInstance();
  // Called at unload (or after a failed InitInstance); the exit code, 0.
  virtual int ExitInstance();

  const char* m_pszAppName;        // null: no name
  HINSTANCE m_hInstance = nullptr; // set by the framework start
};
