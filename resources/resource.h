// Numbers of the module's resources and of the controls in its dialog
// templates; shared by the .rc file and the dialogs' code.
#pragma once

// Icon group shown by every dialog.
#define IDI_NETROVA 5

// "Tracker Connection"
#define IDD_CONNECTION 4000
#define IDC_LIST_IP 4000
#define IDC_BTN_BROADCAST 4001
#define IDC_BUTTON_CONNECT 4004
#define IDC_BUTTON_DHCP 4005
#define IDC_BUTTON_SETIP 4006
#define IDC_PROGRESS 4017
#define IDC_STATUS 4019
