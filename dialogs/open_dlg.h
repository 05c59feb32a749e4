// OpenDlg: "Tracker Connection" in one call.
#pragma once

#include "dialogs/dialogs_api.h"

// Runs the connection dialog modally on the calling thread, its templates and
// icon taken from the loaded Kestor_Netrova.dll. Ended with OK: copies the
// chosen tracker's serial number, address text (into at least 52 bytes) and
// status word like CDlgNetrova::GetSelIP and returns true. Ended otherwise
// ("Close", Escape, the close box) or not shown at all: writes nothing and
// returns false.
extern "C" NETROVA_DIALOGS_API bool OpenDlg(unsigned long* serial, char* address, unsigned long* status);
