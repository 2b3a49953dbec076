#!/usr/bin/env bash
# check_exports.sh OBJDUMP hapcore.dll: the export table holds exactly the
# 19 HC_ names, undecorated.
objdump=$1 dll=$2
want="HC_AdvancedMenu HC_End HC_GetDefaultSoundDevice HC_GetDelay HC_GetHighPassFreq
HC_GetLowPassFreq HC_GetSoundDeviceName HC_GetVibMode HC_GetVibStage HC_Init
HC_OutSoundDeviceCount HC_SetAudioCapture HC_SetDefaultSoundDevice HC_SetDelay
HC_SetHighPassFreq HC_SetLowPassFreq HC_SetVibMode HC_SetVibStage HC_SetVibrationWork"
got=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
expected=$(echo $want | tr ' ' '\n' | sort)
if [ "$got" != "$expected" ]; then
  echo "export table differs:"; diff <(echo "$expected") <(echo "$got"); exit 1
fi
echo "19 exports, undecorated"
