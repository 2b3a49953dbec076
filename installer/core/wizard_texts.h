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

// Texts the wizard has beyond the ones above, in English and Korean; the
// user's language for programs picks one.
struct LocalText {
  const wchar_t* english;
  const wchar_t* korean;
};
inline const wchar_t* InLanguage(const LocalText& text, bool korean) { return korean ? text.korean : text.english; }

// Confirm with the loopback device selected: the page stays open.
inline constexpr LocalText kTextLoopbackNotOutput = {
    L"The selected device is the loopback device. It records everything the PC plays, and the repeater plays "
    L"that sound on to the output you choose here; played into the loopback itself, the sound would only go "
    L"round in a circle and you would hear nothing.\n\n"
    L"Please select the device on which you heard the test sound and click \"CONFIRM\" again.",
    L"선택한 장치는 루프백 장치입니다. 루프백 장치는 PC에서 재생되는 모든 소리를 녹음하고, 리피터가 그 소리를 "
    L"여기에서 선택한 출력 장치로 내보냅니다. 루프백 장치로 다시 내보내면 소리가 되돌아 돌기만 하고 아무 소리도 "
    L"들리지 않습니다.\n\n"
    L"테스트 소리가 들린 장치를 선택한 다음 \"CONFIRM\"을 다시 누르십시오."};

// Going on without the loopback driver (Yes and No): why there is none, then
// what the product does without it.
inline constexpr LocalText kTextDriverNotInstalled = {L"The loopback audio driver was not installed.",
                                                      L"루프백 오디오 드라이버가 설치되지 않았습니다."};
inline constexpr LocalText kTextNoSignedDriver = {
    L"The loopback audio driver on these media is not signed, so Windows cannot install it on this PC.",
    L"이 설치 미디어의 루프백 오디오 드라이버는 서명되지 않아 이 PC에 설치할 수 없습니다."};
inline constexpr LocalText kTextGoOnWithoutDriver = {
    L"velmora Mouse also works without it: it then records the sound the PC plays directly from your output "
    L"device, and no output device needs to be chosen here.\n\n"
    L"Do you want to continue with the application installation?",
    L"velmora Mouse는 이 드라이버 없이도 동작합니다. 이때에는 PC에서 재생되는 소리를 출력 장치에서 직접 "
    L"녹음하므로, 여기에서 출력 장치를 선택할 필요가 없습니다.\n\n"
    L"응용 프로그램 설치를 계속하시겠습니까?"};

// The 32-bit driver installer was chosen on 64-bit Windows and refused.
inline constexpr LocalText kTextChoose64Bit = {
    L"This Windows is 64-bit, so the driver needs its 64-bit installer.\n\n"
    L"Press START again and choose \"64 bit\".",
    L"이 Windows는 64비트이므로 64비트용 드라이버 설치 프로그램이 필요합니다.\n\n"
    L"START를 다시 누르고 \"64 bit\"를 선택하십시오."};

// The audio stage without the driver: its page's title and text.
inline constexpr LocalText kTitleAudioWithoutDriver = {L"Audio without the loopback driver",
                                                       L"루프백 드라이버 없는 오디오"};
inline constexpr LocalText kTextAudioWithoutDriver = {
    L"velmora Mouse records what the PC plays directly from your default output device.\n\n"
    L"You hear the sound on your speakers or headset as always, so there is no output device to choose or "
    L"test in this mode. Click Next to finish.",
    L"velmora Mouse는 PC에서 재생되는 소리를 기본 출력 장치에서 직접 녹음합니다.\n\n"
    L"소리는 평소처럼 스피커나 헤드셋에서 들리므로 이 모드에서는 출력 장치를 선택하거나 테스트할 필요가 "
    L"없습니다. 마치려면 Next를 누르십시오."};

// The Windows sound settings: the Playback tab from Vista on, else the audio tab.
inline constexpr wchar_t kSoundSettingsVista[] = L"shell32.dll,Control_RunDLL mmsys.cpl,,0";
inline constexpr wchar_t kSoundSettingsXp[] = L"shell32.dll,Control_RunDLL mmsys.cpl,,2";

}  // namespace velmora::installer
