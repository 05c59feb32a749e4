#include "module/netrova_app.h"

#include "dialogs/dialog_platform/framework_state.h"

CNetrovaApp::CNetrovaApp() : CWinApp(nullptr) { ::netrova::platform::TraceModule("CNetrovaApp constructed"); }

CNetrovaApp::~CNetrovaApp() = default;
