; The application installer "APP\velmoraMouse_setup.exe".
;
; makensis -DPAYLOAD=<folder with velmoraMouse.exe, hapcore.dll, TKHook.dll,
;          delaytest.wav> -DCONTRACTS=<contracts folder> -DOUTFILE=<installer>
;
; Installs the tray program for the user who runs it, registers its start-up
; entry and its entry in the system's list of installed programs, marks the
; application stage as done for the setup wizard ("SetupUIInstalled" = 1) and
; tells the wizard when it has finished. An update first ends a running copy
; (message 11023 to its hidden frame, which quits without the exit warning)
; and never touches the user's settings. /S installs silently.

Unicode true
!include FileFunc.nsh
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
; The installer runs elevated from the media's folder and imports the common
; controls, which are not among the system's known DLLs: the manifest's
; dependency on their side-by-side version 6 makes the loader take the
; system's copy, never one beside the installer. (NSIS itself restricts the
; search to System32 at start and loads its other libraries from there.)
XPStyle on

!ifndef PAYLOAD
  !error "PAYLOAD (the folder with the program files) is not defined"
!endif
!ifndef CONTRACTS
  !error "CONTRACTS (the contracts folder) is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "velmoraMouse_setup.exe"
!endif
!ifndef VERSION
  !define VERSION "1.0.0.1"
!endif

; The numbers and names other programs rely on come from the shared headers.
!searchparse /file "${CONTRACTS}/messages.h" "kWmStageDone = " MSG_STAGE_DONE ";"
!searchparse /file "${CONTRACTS}/messages.h" "kMsgQuit = " MSG_APP_QUIT ";"
!searchparse /file "${CONTRACTS}/names.h" '#define VELMORA_CT_INSTALLER_TITLE "' INSTALLER_TITLE '"'
!searchparse /file "${CONTRACTS}/names.h" '#define VELMORA_CT_APP_TITLE "' APP_TITLE '"'
!searchparse /file "${CONTRACTS}/names.h" '#define VELMORA_CT_REPEATER_KEY "' REPEATER_KEY_RAW '"'
!searchreplace REPEATER_KEY "${REPEATER_KEY_RAW}" "\\" "\"
!searchparse "${REPEATER_KEY}" "Software\" REPEATER_VENDOR "\"
!searchparse /file "${CONTRACTS}/names.h" 'kValueSetupUiInstalled[] = L"' VALUE_SETUP_UI '"'
!searchparse /file "${CONTRACTS}/names.h" 'kAutoStartPrefix[] = L"' RUN_PREFIX '"'
!searchparse /file "${CONTRACTS}/names.h" 'kAutoStartStem[] = L"' RUN_STEM '"'
!searchparse /file "${CONTRACTS}/names.h" 'kAppVendorKey[] = L"' VENDOR_KEY '"'
!define RUN_VALUE "${RUN_PREFIX}${RUN_STEM}Start"
!searchparse /file "${CONTRACTS}/names.h" 'kRunKey[] = L"' RUN_KEY_RAW '"'
!searchreplace RUN_KEY "${RUN_KEY_RAW}" "\\" "\"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraMouse"
!define SETTINGS_KEY "Software\${VENDOR_KEY}\velmoraMouse"

Name "${APP_TITLE}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Velmora Mouse"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "velmora Mouse ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${APP_TITLE}"
VIAddVersionKey "CompanyName" "${VENDOR_KEY}"
VIAddVersionKey "FileDescription" "velmora Mouse setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${VENDOR_KEY}"

; Every page and box in the user's language: English, or Korean on a Korean
; system (the installer picks the user's language for programs by itself).
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Korean.nlf"
LangString TextCopyFailed ${LANG_ENGLISH} "velmora Mouse could not be copied to $INSTDIR.$\r$\nClose any program that uses it, check that the folder can be written, and run the setup again."
LangString TextCopyFailed ${LANG_KOREAN} "velmora Mouse를 $INSTDIR에 복사하지 못했습니다.$\r$\n사용 중인 프로그램을 모두 닫고 폴더에 쓸 수 있는지 확인한 다음 설치를 다시 실행하십시오."
LangString TextRemoveSettings ${LANG_ENGLISH} "Remove your velmora Mouse settings too?"
LangString TextRemoveSettings ${LANG_KOREAN} "velmora Mouse 설정도 함께 삭제하시겠습니까?"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Ends a running copy of the program and waits until its window is gone
; (at most about 5 s). The frame quits on 11023 without asking.
!macro EndRunningCopy un
Function ${un}EndRunningCopy
  Push $0
  Push $1
  StrCpy $1 0
  loop:
    FindWindow $0 "" "${APP_TITLE}"
    IntCmp $0 0 done
    IntCmp $1 0 0 waiting waiting
      SendMessage $0 ${MSG_APP_QUIT} 0 0 /TIMEOUT=2000
    waiting:
    IntOp $1 $1 + 1
    IntCmp $1 50 done
    Sleep 100
    Goto loop
  done:
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro EndRunningCopy ""
!insertmacro EndRunningCopy "un."

Function .onInit
  SetShellVarContext all
FunctionEnd

Section "${APP_TITLE}" SecMain
  SectionIn RO
  Call EndRunningCopy
  SetOutPath "$INSTDIR"
  SetOverwrite on
  ClearErrors
  File "${PAYLOAD}\velmoraMouse.exe"
  File "${PAYLOAD}\hapcore.dll"
  File "${PAYLOAD}\TKHook.dll"
  File "${PAYLOAD}\delaytest.wav"
  IfErrors 0 +3
    MessageBox MB_ICONSTOP|MB_OK "$(TextCopyFailed)" /SD IDOK
    Abort

  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\velmora Mouse"
  CreateShortcut "$SMPROGRAMS\velmora Mouse\velmora Mouse.lnk" "$INSTDIR\velmoraMouse.exe"

  ; Per-user start-up entry: the program's full path, no quotes.
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" "$INSTDIR\velmoraMouse.exe"
  ; The setup wizard's application stage is done.
  WriteRegDWORD HKCU "${REPEATER_KEY}" "${VALUE_SETUP_UI}" 1

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_TITLE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR_KEY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmoraMouse.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SecMain} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInstSuccess
  ; Start the program unless installing silently.
  IfSilent +2
    Exec '"$INSTDIR\velmoraMouse.exe"'
  FindWindow $0 "" "${INSTALLER_TITLE}"
  IntCmp $0 0 +2
    SendMessage $0 ${MSG_STAGE_DONE} 0 0 /TIMEOUT=5000
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  Call un.EndRunningCopy
  Delete "$INSTDIR\velmoraMouse.exe"
  Delete "$INSTDIR\hapcore.dll"
  Delete "$INSTDIR\TKHook.dll"
  Delete "$INSTDIR\delaytest.wav"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\velmora Mouse\velmora Mouse.lnk"
  RMDir "$SMPROGRAMS\velmora Mouse"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ; The wizard's mark of the application stage goes with the application;
  ; the repeaters' own values under the same key stay.
  DeleteRegValue HKCU "${REPEATER_KEY}" "${VALUE_SETUP_UI}"
  DeleteRegKey /ifempty HKCU "${REPEATER_KEY}"
  DeleteRegKey /ifempty HKCU "Software\${REPEATER_VENDOR}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The user's settings stay unless asked for: /REMOVESETTINGS when silent,
  ; a question otherwise (default: keep them).
  ${un.GetParameters} $1
  ClearErrors
  ${un.GetOptions} $1 "/REMOVESETTINGS" $0
  IfErrors 0 remove
  IfSilent keep
  MessageBox MB_YESNO|MB_DEFBUTTON2|MB_ICONQUESTION "$(TextRemoveSettings)" /SD IDNO IDYES remove
  Goto keep
  remove:
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    ; The vendor's key holds nothing else of ours: no empty key stays.
    DeleteRegKey /ifempty HKCU "Software\${VENDOR_KEY}"
  keep:
SectionEnd
