#include "module/netrova_app.h"

#include "module/dialog_platform/module_state.h"

CNetrovaApp::CNetrovaApp() : CWinApp(nullptr) { ::netrova::platform::TraceModule("CNetrovaApp constructed"); }

CNetrovaApp::~CNetrovaApp() = default;
