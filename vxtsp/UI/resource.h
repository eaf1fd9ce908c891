// The ids of the user-interface library's resources: its two dialogs and their controls.
#pragma once

#define IDD_CONFIG_DIALOG 101
#define IDD_SELECT_USERS_DIALOG 102
#define IDI_PROVIDER_ICON 102

#ifndef IDC_STATIC
#define IDC_STATIC -1
#endif

// The credentials dialog.
#define IDC_USER_NAME 1001
#define IDC_PASSWORD 1002
#define IDC_STATUS_TEXT 1005
#define IDC_PROMPT_TEXT 1007
#define IDC_VERSION_TEXT 1008
#define IDC_SERVER 1009
#define IDC_USE_E123 1016

// The user-selection dialog.
#define IDC_REMOVE_ALL_USERS 1009
#define IDC_AVAILABLE_USERS 1010
#define IDC_SELECTED_USERS 1011
#define IDC_ADD_ALL_USERS 1012
#define IDC_ADD_USERS 1013
#define IDC_REMOVE_USERS 1014
