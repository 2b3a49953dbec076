#include "setup/driver/core/texts.h"

#include "contracts/names.h"

#include <cwchar>

namespace velmora::setup {

std::wstring WrongArchitectureText(bool korean) {
  if (korean)
    return L"이 설치 프로그램은 32비트 Windows용이고, 이 Windows는 64비트입니다.\n\n"
           L"같은 폴더의 setup64.exe를 대신 실행하십시오.";
  return L"This is the installer for 32-bit Windows, and this Windows is 64-bit.\n\n"
         L"Please run setup64.exe from the same folder instead.";
}

std::wstring NotElevatedText(bool korean) {
  if (korean)
    return L"Velmora Virtual Audio 드라이버를 설치하려면 관리자 권한이 필요합니다.\n\n"
           L"\"관리자 권한으로 실행\"으로 설치 프로그램을 다시 시작하십시오.";
  return L"Installing the Velmora Virtual Audio driver needs administrator rights.\n\n"
         L"Please start the installer again with \"Run as administrator\".";
}

std::wstring AlreadyRunningText(bool korean) {
  if (korean)
    return L"Velmora Virtual Audio 드라이버 설치 프로그램이 이미 실행 중입니다.\n\n"
           L"끝날 때까지 기다리십시오.";
  return L"The Velmora Virtual Audio driver installer is already running.\n\n"
         L"Please wait until it has finished.";
}

std::wstring FilesMissingText(const std::vector<std::wstring>& missing, bool korean) {
  std::wstring text = korean ? L"설치 프로그램 옆에 다음 파일이 없습니다:\n" : L"These files are missing beside the installer:\n";
  for (const std::wstring& f : missing) text += L"\n    " + f;
  text += korean ? L"\n\n설치 폴더 전체를 다시 복사한 다음 그곳에서 설치 프로그램을 실행하십시오."
                 : L"\n\nPlease copy the whole installation folder again and start the installer from there.";
  return text;
}

std::wstring NoCatalogText(const std::wstring& catalog, bool korean) {
  if (korean) {
    return L"이 설치 폴더에는 드라이버의 서명된 카탈로그(" + catalog +
           L")가 없습니다.\n\n"
           L"Windows는 서명된 드라이버만 설치하므로 이 미디어로는 Velmora Virtual Audio 드라이버를 설치할 수 "
           L"없습니다. 폴더를 다시 복사해도 달라지지 않습니다.\n\n"
           L"velmora Mouse는 드라이버 없이도 동작하며, 이때에는 PC에서 재생되는 소리를 출력 장치에서 직접 "
           L"녹음합니다. 이 설치 프로그램을 닫고 설치 마법사에서 응용 프로그램 설치를 계속하십시오.";
  }
  return L"This installation folder has no signed catalog for the driver (" + catalog +
         L").\n\n"
         L"Windows installs only signed drivers, so the Velmora Virtual Audio driver cannot be installed from "
         L"these media; copying the folder again will not change that.\n\n"
         L"velmora Mouse works without the driver: it then records the sound the PC plays directly from your "
         L"output device. Close this installer and go on with the application installation in the setup wizard.";
}

std::wstring BadInfText(const std::wstring& why, bool korean) {
  return (korean ? L"드라이버의 설치 정보 파일을 사용할 수 없습니다.\n\n"
                 : L"The driver's setup information file cannot be used.\n\n") +
         why;
}

std::wstring DeviceListFailureText(bool korean) {
  return korean ? L"설치 프로그램이 시스템의 장치 목록을 읽지 못했습니다" : L"The installer could not list the system's devices";
}

std::wstring StepFailureText(StepKind kind, const std::wstring& target, bool korean) {
  const std::wstring dir = contracts::kRepeaterDir;
  if (korean) {
    switch (kind) {
      case StepKind::CloseRepeaters: return L"실행 중인 리피터를 닫지 못했습니다";
      case StepKind::CreateNode: return L"Windows가 Velmora Virtual Audio 장치(" + target + L") 만들기를 거부했습니다";
      case StepKind::RemoveNode: return L"장치 " + target + L"을(를) 제거하지 못했습니다";
      case StepKind::InstallDriver: return L"Windows가 Velmora Virtual Audio 드라이버 설치를 거부했습니다";
      case StepKind::CopyRepeater: return L"리피터 " + target + L"을(를) " + dir + L"에 복사하지 못했습니다";
      case StepKind::NotifyWizard: return L"드라이버가 설치되었다는 것을 설치 마법사에 알리지 못했습니다";
      case StepKind::UninstallInf: return L"드라이버 패키지 " + target + L"을(를) 제거하지 못했습니다";
      case StepKind::DeleteService: return L"드라이버 서비스 " + target + L"을(를) 제거하지 못했습니다";
      case StepKind::DeleteDriverFile: return L"드라이버 파일 " + target + L"을(를) 제거하지 못했습니다";
      case StepKind::DeleteRepeater: return L"리피터 " + target + L"을(를) 제거하지 못했습니다";
      case StepKind::RemoveRepeaterFolder: return L"폴더 " + dir + L"을(를) 제거하지 못했습니다";
      case StepKind::DeleteRepeaterValue: return L"리피터 설정 " + target + L"을(를) 제거하지 못했습니다";
    }
    return L"설치 프로그램이 실패했습니다";
  }
  switch (kind) {
    case StepKind::CloseRepeaters: return L"The running repeaters could not be closed";
    case StepKind::CreateNode: return L"Windows refused to create the Velmora Virtual Audio device (" + target + L")";
    case StepKind::RemoveNode: return L"The device " + target + L" could not be removed";
    case StepKind::InstallDriver: return L"Windows refused to install the Velmora Virtual Audio driver";
    case StepKind::CopyRepeater: return L"The repeater " + target + L" could not be copied to " + dir;
    case StepKind::NotifyWizard: return L"The setup wizard could not be told that the driver is installed";
    case StepKind::UninstallInf: return L"The driver package " + target + L" could not be removed";
    case StepKind::DeleteService: return L"The driver's service " + target + L" could not be removed";
    case StepKind::DeleteDriverFile: return L"The driver file " + target + L" could not be removed";
    case StepKind::DeleteRepeater: return L"The repeater " + target + L" could not be removed";
    case StepKind::RemoveRepeaterFolder: return L"The folder " + dir + L" could not be removed";
    case StepKind::DeleteRepeaterValue: return L"The repeaters' setting " + target + L" could not be removed";
  }
  return L"The installer failed";
}

std::wstring WithSystemError(const std::wstring& what, uint32_t code, const std::wstring& systemText) {
  std::wstring text = what + L".\n\n";
  // The system's texts end with a line break (and often a full stop).
  std::wstring sys = systemText;
  while (!sys.empty() && (sys.back() == L'\n' || sys.back() == L'\r' || sys.back() == L' ')) sys.pop_back();
  if (!sys.empty()) text += sys + L" ";
  wchar_t number[32];
  std::swprintf(number, sizeof number / sizeof number[0], L"(error 0x%08X)", static_cast<unsigned>(code));
  return text + number;
}

std::wstring DoneText(Action action, bool repair, bool rebootRequired, bool nothingToRemove, bool korean) {
  std::wstring text;
  if (korean) {
    if (action == Action::Uninstall) {
      text = nothingToRemove ? L"Velmora Virtual Audio 드라이버가 설치되어 있지 않아 제거할 것이 없습니다."
                             : L"Velmora Virtual Audio 드라이버와 리피터를 제거했습니다.";
    } else {
      text = repair ? L"Velmora Virtual Audio 드라이버를 복구했습니다." : L"Velmora Virtual Audio 드라이버를 설치했습니다.";
    }
    if (rebootRequired) text += L"\n\n마치려면 Windows를 다시 시작하십시오.";
    return text;
  }
  if (action == Action::Uninstall) {
    text = nothingToRemove ? L"The Velmora Virtual Audio driver was not installed; there was nothing to remove."
                           : L"The Velmora Virtual Audio driver and its repeaters were removed.";
  } else {
    text = repair ? L"The Velmora Virtual Audio driver was repaired."
                  : L"The Velmora Virtual Audio driver is installed.";
  }
  if (rebootRequired) text += L"\n\nPlease restart Windows to finish.";
  return text;
}

}  // namespace velmora::setup
