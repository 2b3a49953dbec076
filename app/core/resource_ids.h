// Resource identifiers of velmoraMouse.exe: strings, pictures, dialogs and
// every control id. Plain defines, so that the resource scripts, the shell
// and the portable core (the sheet model, the settings table) read the same
// numbers from here.
#pragma once

#define IDR_MAINFRAME 128        // icon and tray menu

// Strings.
#define IDS_KEY_FORWARD 131      // button 1 with no key
#define IDS_KEY_BACK 132         // button 2 with no key
#define IDS_CLICK_TO_ASSIGN 133
#define IDS_EXIT_WARNING 134
#define IDS_TYPE_HARD 135
#define IDS_TYPE_NORMAL 136
#define IDS_TYPE_SOFT 137
#define IDS_APP_TITLE 138
#define IDS_HELP_ADDRESS 139
#define IDS_TIP_PLAYBACK_SOURCE 140  // tray tip after the name: the engine records the output
#define IDS_VIBRATE_FOR 141      // the tray menu's "Vibrate for" (the path without the driver)
#define IDS_VIBRATE_ALL 142
#define IDS_VIBRATE_EXCEPT 143
#define IDS_VIBRATE_NOTHING_PLAYS 144
#define IDS_DELAY_AUTO 145       // the delay list's entry after the last
#define IDS_NO_REPEATER 146      // Advanced without the driver: no repeater in this mode
#define IDS_AUDIO_STATIC 150     // the audio mode list: 150-152
#define IDS_AUDIO_NORMAL 151
#define IDS_AUDIO_DYNAMIC 152

// Bitmaps of the sheet and its pages.
#define IDB_SHEET_BACKGROUND 131
#define IDB_APPLY 133
#define IDB_APPLY_OVER 134
#define IDB_CLOSE 135
#define IDB_CLOSE_OVER 136
#define IDB_TEST 138
#define IDB_TEST_OVER 139
#define IDB_TAB_GENERAL 140
#define IDB_TAB_GENERAL_SEL 141
#define IDB_TAB_HAPTIC 142
#define IDB_TAB_HAPTIC_SEL 143
#define IDB_TAB_BUTTON 144
#define IDB_TAB_BUTTON_SEL 145
#define IDB_GENERAL_PICTURE 146
#define IDB_BULLET 147
#define IDB_MOUSE_PICTURE 152
#define IDB_RESET 155
#define IDB_RESET_OVER 156

// Dialogs: the sheet's frame and its three pages.
#define IDD_MAIN_SHEET 200
#define IDD_SETUP_GENERAL 132
#define IDD_SETUP_HAPTIC 133
#define IDD_SETUP_BUTTON 134

// Controls of the sheet: its five bitmap buttons, and the standard ones it
// hides.
#define IDC_SHEET_APPLY 101
#define IDC_SHEET_CLOSE 102
#define IDC_TAB_GENERAL 103
#define IDC_TAB_HAPTIC 104
#define IDC_TAB_BUTTON 105
#define IDC_SHEET_TAB 12320      // the standard tab control, hidden
#define IDC_APPLY_NOW 12321      // the standard Apply button, hidden
#define IDC_HELP_LINK 201        // the General page's web line

// General page.
#define IDC_AUTO_START 1002
#define IDC_ENABLE_HAPTIC 1005
#define IDC_VOLUME 1006
#define IDC_GENERAL_TEST 1007
#define IDC_VERSION_LINE 1008
#define IDC_POLLING_RATE 1027

// Haptic page.
#define IDC_GROUP_WINDOW 1009
#define IDC_GROUP_INTERNET 1010
#define IDC_GROUP_AUDIO 1011
#define IDC_ENABLE_MENU_BUTTON 1012
#define IDC_ENABLE_NEW_WINDOW 1013
#define IDC_ENABLE_CLOSE_WINDOW 1014
#define IDC_TYPE_MENU_BUTTON 1016
#define IDC_TYPE_NEW_WINDOW 1017
#define IDC_TYPE_CLOSE_WINDOW 1018
#define IDC_TYPE_RESIZE_WINDOW 1019
#define IDC_ENABLE_HYPERLINK 1020
#define IDC_ENABLE_NAVIGATE 1021
#define IDC_TYPE_HYPERLINK 1022
#define IDC_TYPE_NAVIGATE 1023
#define IDC_ENABLE_AUDIO 1024
#define IDC_AUDIO_MODE 1025
#define IDC_ENABLE_RESIZE_WINDOW 1026
#define IDC_AUDIO_DELAY 1027
#define IDC_DETECTION_DELAY 1031
#define IDC_HAPTIC_TEST 1033
#define IDC_OUTPUT_MODE 1034
#define IDC_ADVANCED 1035
#define IDC_OUTPUT_CAPTION 1036
#define IDC_AUDIO_DELAY_UNIT 1043  // "ms" after the delay list, not after "Auto"

// Button page.
#define IDC_MOUSE_PICTURE 1034
#define IDC_CURRENT_KEY1 1037
#define IDC_NEW_KEY1 1038
#define IDC_CURRENT_KEY2 1039
#define IDC_NEW_KEY2 1040
#define IDC_RESET_KEYS 1041
#define IDC_BULLET1 1050         // the bullets of the two DPI lines
#define IDC_BULLET2 1051

#define ID_APP_EXIT 32772
#define ID_APP_SETUP 32774
#define ID_APP_HELP 32776
// "Vibrate for": "All sound", then a program each ("only" and "except").
#define ID_VIBRATE_ALL 32800
#define ID_VIBRATE_ONLY_FIRST 32801    // .. 32832
#define ID_VIBRATE_EXCEPT_FIRST 32833  // .. 32864
#define VIBRATE_MENU_PROGRAMS 32
