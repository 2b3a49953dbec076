// Every text the wizard shows: message boxes (all with the caption "Velmora"
// but the DirectSound one), page captions and status texts.
#pragma once

namespace velmora::installer {

inline constexpr wchar_t kCaption[] = L"Velmora";

// Flow.
inline constexpr wchar_t kTextDriverMissing[] = L"Virtual Driver is not installed";
inline constexpr wchar_t kTextDriverInstalled[] = L"Virtual Audio Driver is installed";
inline constexpr wchar_t kTextAdministrator[] = L"This program should be installed at administration account";
inline constexpr wchar_t kTextRestart[] = L"Installer program will restart automatically";

// Audio configuration.
inline constexpr wchar_t kTextRepeaterMissing[] = L"Reapter don't initialized";
inline constexpr wchar_t kTextKsWorking[] = L"This audio driver is working for KS mode.";
inline constexpr wchar_t kTextKsNotWorking[] =
    L"This audio driver is not working for KS mode, Change to another audio driver and click \"Confirm\" button. "
    L"If all audio driver is not working at this KS mode, Click \"Next\" button.";
inline constexpr wchar_t kTextAudioFinished[] = L"Audio Configuration is finished. Do you exit VelmoraInstaller? ";
inline constexpr wchar_t kTextDirectSoundError[] = L"Error initializing DirectSound.  Sample will now exit.";
inline constexpr wchar_t kCaptionDirectSound[] = L"DirectSound Sample";

// Page captions.
inline constexpr const wchar_t* kStageCaptions[3] = {L"Audio Driver Installation", L"Application Program Installation",
                                                      L"Audio Config Setting"};
inline constexpr wchar_t kKsTitle[] = L"KS Mode Audio Driver Setting ";
inline constexpr const wchar_t* kKsCaptions[3] = {L"Audio Out Device", L"Audio Test", L"Audio is Operated? "};
inline constexpr wchar_t kOutputTitle[] = L"Real Out Audio Driver Selection";
inline constexpr wchar_t kTextOutputWaiting[] = L"Testing real audio out\r\nPlease Click \"Test\" Button ";
inline constexpr wchar_t kTextOutputTested[] =
    L"Please select sounded audio driver and click \"CONFIRM\" icon \r\n If you need test again, click \"TEST\" icon";

// The Windows sound settings: the Playback tab from Vista on, else the audio tab.
inline constexpr wchar_t kSoundSettingsVista[] = L"shell32.dll,Control_RunDLL mmsys.cpl,,0";
inline constexpr wchar_t kSoundSettingsXp[] = L"shell32.dll,Control_RunDLL mmsys.cpl,,2";

}  // namespace velmora::installer
