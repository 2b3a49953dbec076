// Resource and control ids of sonorelay_ks.exe.
#pragma once

#define IDD_REPEATER 101
#define IDI_REPEATER 102
#define IDM_TRAY 105

#define IDC_START 1000
#define IDC_WAVE_IN 1001
#define IDC_WAVE_OUT 1002
#define IDC_SAMPLE_RATE 1003
#define IDC_BITS 1005
#define IDC_CHANNELS 1006
#define IDC_TOTAL_BUFFER 1007
#define IDC_PARTS 1008
#define IDC_CHAN_CFG 1009
#define IDC_IN_QUEUE 1011
#define IDC_PRIORITY 1012
#define IDC_SPK_FL 1013
#define IDC_OUT_QUEUE 1014
#define IDC_SPK_FR 1015
#define IDC_SPK_FC 1016
#define IDC_SPK_LF 1017
#define IDC_SPK_BL 1018
#define IDC_SPK_BR 1019
#define IDC_SPK_FLC 1020
#define IDC_SPK_FRC 1021
#define IDC_LVL_FL 1022
#define IDC_LVL_FR 1023
#define IDC_LVL_FC 1024
#define IDC_LVL_LF 1025
#define IDC_LVL_BL 1026
#define IDC_LVL_BR 1027
#define IDC_LVL_FLC 1028
#define IDC_LVL_FRC 1029
#define IDC_SPK_BC 1030
#define IDC_LVL_BC 1031
#define IDC_OVERFLOWS 1033
#define IDC_UNDERFLOWS 1035

#define IDM_HIDE 40003
#define IDM_RESTORE 40004
#define IDM_EXIT 40005

// The up-down controls of the number fields: 0x4000 + the field's position in
// the window's number-field table (channels third, parts fifth).
#define IDC_CHANNELS_UPDOWN 0x4002
#define IDC_PARTS_UPDOWN 0x4004
