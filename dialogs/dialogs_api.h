// What the dialogs export from the library; hosts that include these headers
// import it. The library itself marks nothing: module/Kestor_Netrova.def
// names every export and its ordinal.
#pragma once

#ifdef NETROVA_BUILDING_LIBRARY
#define NETROVA_DIALOGS_API
#else
#define NETROVA_DIALOGS_API __declspec(dllimport)
#endif
