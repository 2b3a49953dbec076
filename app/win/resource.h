// Resource identifiers of velmoraMouse.exe.
#pragma once

#define IDR_MAINFRAME 128        // icon and tray menu
#define IDS_EXIT_WARNING 134
#define IDS_TYPE_HARD 135
#define IDS_TYPE_NORMAL 136
#define IDS_TYPE_SOFT 137
#define IDS_APP_TITLE 138
#define IDS_HELP_ADDRESS 139
#define IDD_MAIN_SHEET 200       // placeholder of the settings sheet
#define IDC_HELP_LINK 201

#define ID_APP_EXIT 32772
#define ID_APP_SETUP 32774
#define ID_APP_HELP 32776
