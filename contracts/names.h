// Names the programs find each other by: window titles, shared registry keys
// and values, install paths and file names, the driver's control interface.
//
// Each text is written once, as a macro of its narrow spelling, and offered
// as constants in the widths the programs use: wchar_t for the engine, the
// application and the wizard, char for the kernel-streaming repeater,
// char16_t for the driver core (which has no wchar_t of the platform's size
// when it is built natively). The macros are this header's own; use the
// constants. The resource scripts take the macros (the resource compiler
// reads only the preprocessor part of this header).
#pragma once

#define VELMORA_CT_WIDE_(s) L##s
#define VELMORA_CT_WIDE(s) VELMORA_CT_WIDE_(s)
#define VELMORA_CT_U16_(s) u##s
#define VELMORA_CT_U16(s) VELMORA_CT_U16_(s)

#define VELMORA_CT_KS_TITLE "Velmora Repeater[KS]"
#define VELMORA_CT_MME_TITLE "Velmora Repeater[MME]"
#define VELMORA_CT_INSTALLER_TITLE "VelmoraInstaller"
#define VELMORA_CT_APP_TITLE "velmora Mouse"
#define VELMORA_CT_APP_EXE "velmoraMouse.exe"
#define VELMORA_CT_REPEATER_DIR "C:\\Program Files\\Velmora Virtual Audio\\"
#define VELMORA_CT_KS_EXE "sonorelay_ks.exe"
#define VELMORA_CT_MME_EXE "sonorelay.exe"
#define VELMORA_CT_REPEATER_KEY "Software\\Kovra\\Repeater"
#define VELMORA_CT_SECTION_HAPTIC "Haptic"
#define VELMORA_CT_CONTROL_REFERENCE "8a81b677-c7db-60e0-2dcc-a8ec91d0aad8"

#ifndef RC_INVOKED
#include <stdint.h>

namespace velmora::contracts {

// ---- window titles ----
inline constexpr wchar_t kKsRepeaterTitle[] = VELMORA_CT_WIDE(VELMORA_CT_KS_TITLE);
inline constexpr char kKsRepeaterTitleA[] = VELMORA_CT_KS_TITLE;
inline constexpr wchar_t kMmeRepeaterTitle[] = VELMORA_CT_WIDE(VELMORA_CT_MME_TITLE);
inline constexpr char kMmeRepeaterTitleA[] = VELMORA_CT_MME_TITLE;
inline constexpr wchar_t kInstallerTitle[] = VELMORA_CT_WIDE(VELMORA_CT_INSTALLER_TITLE);
inline constexpr char kInstallerTitleA[] = VELMORA_CT_INSTALLER_TITLE;
// The application's hidden main frame, its tray tip and its sheet.
inline constexpr wchar_t kAppTitle[] = VELMORA_CT_WIDE(VELMORA_CT_APP_TITLE);
inline constexpr char kAppTitleA[] = VELMORA_CT_APP_TITLE;
// The window class of that frame.
inline constexpr wchar_t kAppFrameClass[] = L"TavikMouseFrame";

// ---- where the repeaters are installed ----
inline constexpr wchar_t kRepeaterDir[] = VELMORA_CT_WIDE(VELMORA_CT_REPEATER_DIR);
inline constexpr char kRepeaterDirA[] = VELMORA_CT_REPEATER_DIR;
inline constexpr wchar_t kKsRepeaterExe[] = VELMORA_CT_WIDE(VELMORA_CT_KS_EXE);
inline constexpr char kKsRepeaterExeA[] = VELMORA_CT_KS_EXE;
inline constexpr wchar_t kMmeRepeaterExe[] = VELMORA_CT_WIDE(VELMORA_CT_MME_EXE);
inline constexpr wchar_t kKsRepeaterPath[] = VELMORA_CT_WIDE(VELMORA_CT_REPEATER_DIR VELMORA_CT_KS_EXE);
inline constexpr char kKsRepeaterPathA[] = VELMORA_CT_REPEATER_DIR VELMORA_CT_KS_EXE;
inline constexpr wchar_t kMmeRepeaterPath[] = VELMORA_CT_WIDE(VELMORA_CT_REPEATER_DIR VELMORA_CT_MME_EXE);
// The MME repeater's switch for the setup wizard's output test: only the
// chosen output, silent where it is the loopback or plays into it.
inline constexpr wchar_t kMmeRepeaterChosenOnly[] = L"/chosen";
inline constexpr char kMmeRepeaterPathA[] = VELMORA_CT_REPEATER_DIR VELMORA_CT_MME_EXE;

// ---- the repeaters' shared key (HKEY_CURRENT_USER), all values REG_DWORD ----
inline constexpr wchar_t kRepeaterKey[] = VELMORA_CT_WIDE(VELMORA_CT_REPEATER_KEY);
// The KS repeater writes the key with a trailing backslash.
inline constexpr char kRepeaterKeyA[] = VELMORA_CT_REPEATER_KEY "\\";
inline constexpr wchar_t kValueMmeAudioIdx[] = L"MMEAudioIdx";  // 0 wave mapper, k: waveOut k-1
inline constexpr char kValueMmeAudioIdxA[] = "MMEAudioIdx";
inline constexpr wchar_t kValueKsAudioIdx[] = L"KSAudioIdx";    // 0 "None", n: n-th render device
inline constexpr char kValueKsAudioIdxA[] = "KSAudioIdx";
inline constexpr wchar_t kValueKsUse[] = L"KSUse";              // KS test result
inline constexpr char kValueKsUseA[] = "KSUse";
inline constexpr wchar_t kValueSetupUiInstalled[] = L"SetupUIInstalled";  // application installed
inline constexpr char kValueSetupUiInstalledA[] = "SetupUIInstalled";

// ---- the application's registry names ----
// HKEY_CURRENT_USER "Software\<vendor>\<program base name>".
inline constexpr wchar_t kAppVendorKey[] = L"Orvalis";
// The per-user start-up entry: HKCU Run, value "%s%sStart" of these two.
inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kAutoStartPrefix[] = L"Kovra";
inline constexpr wchar_t kAutoStartStem[] = L"TavikMouse";
inline constexpr wchar_t kSingleInstanceEvent[] = L"ev_TavikMouseApp";
// Exists (an event the engine holds) while the engine records the default
// playback endpoint because no loopback device was found; the application
// names the sound source in its tray tip by it.
inline constexpr wchar_t kPlaybackSourceEvent[] = L"Local\\VelmoraSoundFromPlayback";
// The application's "Haptic" section (under its key) and, in it, "Vibrate
// for" (REG_SZ: "all", "only:<a.exe>|<b.exe>", "except:<a.exe>"), written by
// the tray menu and read by the engine when it records the default output.
inline constexpr wchar_t kSectionHaptic[] = VELMORA_CT_WIDE(VELMORA_CT_SECTION_HAPTIC);
inline constexpr wchar_t kValueVibrateFor[] = L"VibrateFor";
inline constexpr wchar_t kAppExe[] = VELMORA_CT_WIDE(VELMORA_CT_APP_EXE);
inline constexpr wchar_t kDelayTestSound[] = L"delaytest.wav";

// Windows' preferred playback device (HKEY_CURRENT_USER).
inline constexpr wchar_t kSoundMapperKey[] = L"Software\\Microsoft\\Multimedia\\Sound Mapper";
inline constexpr wchar_t kSoundMapperPlayback[] = L"Playback";

// ---- the wizard's media, relative to its own folder ----
inline constexpr wchar_t kMediaWizard[] = L"VelmoraInstaller.exe";  // what "exe.bat" starts
inline constexpr wchar_t kMediaDriverSetup32[] = L"LML\\setup.exe";
inline constexpr wchar_t kMediaDriverSetup64[] = L"LML\\setup64.exe";
inline constexpr wchar_t kMediaAppSetup[] = L"APP\\velmoraMouse_setup.exe";
inline constexpr wchar_t kMediaRestartScript[] = L"exe.bat";
inline constexpr wchar_t kMediaSampleSound[] = L"sample.wav";
inline constexpr wchar_t kMediaHelpPage[] = L"help/main.html";
// The driver's signed catalogs: without the one of its architecture the
// driver installs nowhere (the media build here makes none).
inline constexpr wchar_t kMediaDriverCatalog32[] = L"LML\\x86\\loomdrv.cat";
inline constexpr wchar_t kMediaDriverCatalog64[] = L"LML\\x64\\loomdrv.cat";
// The driver installer's exit code for a 32-bit installer on 64-bit Windows:
// the wizard then tells which choice of its OS-type dialog to make.
inline constexpr uint32_t kDriverSetupExitWrongArchitecture = 2;

// ---- the loopback driver's control interface ----
// Device interface class {83ED7F0E-2028-4956-B0B4-39C76FDAEF1D}, laid out as
// the platform's GUID record.
struct InterfaceClass {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
inline constexpr InterfaceClass kControlInterfaceClass = {
    0x83ED7F0E, 0x2028, 0x4956, {0xB0, 0xB4, 0x39, 0xC7, 0x6F, 0xDA, 0xEF, 0x1D}};
// Reference string of the control interface: "<interface path>\<reference>".
inline constexpr wchar_t kControlReference[] = VELMORA_CT_WIDE(VELMORA_CT_CONTROL_REFERENCE);
inline constexpr char16_t kControlReferenceU16[] = VELMORA_CT_U16(VELMORA_CT_CONTROL_REFERENCE);
// Version of the control interface that the first dword of every request carries.
inline constexpr uint32_t kControlVersion = 3;
// Control requests (device type 0x22, buffered, any access; function 0x801..).
inline constexpr uint32_t ControlCode(uint32_t function) { return (0x22u << 16) | (function << 2); }
inline constexpr uint32_t kIoctlGetState = ControlCode(0x801);           // 0x222004
inline constexpr uint32_t kIoctlGetCableInfo = ControlCode(0x802);       // 0x222008
inline constexpr uint32_t kIoctlSetCableCount = ControlCode(0x803);      // 0x22200C
inline constexpr uint32_t kIoctlSetVolumeControl = ControlCode(0x804);   // 0x222010
inline constexpr uint32_t kIoctlSetInterruptMs = ControlCode(0x805);     // 0x222014
inline constexpr uint32_t kIoctlSetFormatRange = ControlCode(0x806);     // 0x222018
inline constexpr uint32_t kIoctlSetFormatLimiting = ControlCode(0x807);  // 0x22201C
inline constexpr uint32_t kIoctlSetMaxInstances = ControlCode(0x808);    // 0x222020
inline constexpr uint32_t kIoctlSetSourceTypes = ControlCode(0x809);     // 0x222024
inline constexpr uint32_t kIoctlSetConnectedSources = ControlCode(0x80A);// 0x222028
inline constexpr uint32_t kIoctlSetClockCorrection = ControlCode(0x80B); // 0x22202C
static_assert(kIoctlSetVolumeControl == 0x222010, "control request layout");

// ---- the mouse ----
inline constexpr uint16_t kMouseVendorId = 0x233D;
inline constexpr uint16_t kMouseProductId = 0x2300;

}  // namespace velmora::contracts
#endif  // RC_INVOKED
