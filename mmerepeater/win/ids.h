// ids.h: control identifiers of the repeater window (the tests read the
// texts of these controls from outside).
#pragma once

#define IDC_INPUT_TEXT 101
#define IDC_OUTPUT_LIST 102
#define IDC_PLAYING_TEXT 103
#define IDC_METER 104
#define IDC_LATENCY_TEXT 105
#define IDC_ENGINE_TEXT 106
#define IDI_SONORELAY 1
