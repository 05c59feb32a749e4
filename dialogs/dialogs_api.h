// What the dialogs export from the library; hosts that include these headers
// import it.
#pragma once

#ifdef NETROVA_BUILDING_LIBRARY
#define NETROVA_DIALOGS_API __declspec(dllexport)
#else
#define NETROVA_DIALOGS_API __declspec(dllimport)
#endif
