// Numbers of the address dialogs' templates and controls: "Set IP" (4002)
// and "Tracker IP" (4003); shared by their .rc files and the dialogs' code.
#pragma once

// "Set IP"
#define IDD_STATIC_IP_SET 4002
#define IDC_SETIP_SERIAL 4012
#define IDC_SETIP_ADDRESS 4013
#define IDC_SETIP_MASK 4014
#define IDC_SETIP_GATEWAY 4015
#define IDC_SETIP_PROGRESS 4016
#define IDC_SETIP_STATUS 4019

// "Tracker IP"
#define IDD_ENTER_IP 4003
#define IDC_ENTERIP_ADDRESS 4021
#define IDC_ENTERIP_SERIAL 4004 // hidden; never shown, read or written
