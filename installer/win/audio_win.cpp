#include "installer/win/audio_win.h"

#include <vector>

#include "contracts/names.h"
#include "installer/core/wave_file.h"
#include "installer/core/wizard_texts.h"
#include "installer/win/system_win.h"

namespace velmora::installer::win {
namespace {

struct ScanContext {
  DeviceScan* scan;
  std::vector<ScannedDevice>* list;
};

BOOL CALLBACK OnOutputDevice(LPGUID guid, LPCWSTR description, LPCWSTR, LPVOID context) {
  auto* c = static_cast<ScanContext*>(context);
  const std::wstring text = description ? description : L"";
  if (c->scan->OnDevice(guid != nullptr, text) && c->list) c->list->push_back({text, *guid});
  return TRUE;  // always the next device
}

void DirectSoundError(HWND window) {
  MessageBoxW(window, kTextDirectSoundError, kCaptionDirectSound, MB_OK | MB_ICONERROR);
}

// "sample.wav" from the wizard's folder, whole. Larger than any sound
// buffer plus its headers: not our test sound.
bool ReadSampleFile(std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(MediaFile(contracts::kMediaSampleSound).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= static_cast<LONGLONG>(kMaxSoundBytes) + 0x100000;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) != FALSE);
    bytes.resize(read);
  }
  CloseHandle(file);
  return ok;
}

}  // namespace

void ScanOutputDevices(DeviceScan& scan, std::vector<ScannedDevice>* list) {
  ScanContext context = {&scan, list};
  DirectSoundEnumerateW(&OnOutputDevice, &context);
}

std::unique_ptr<TestSound> TestSound::Create(HWND window, DeviceScan& scan) {
  std::unique_ptr<TestSound> sound(new TestSound());
  // COM for this thread, for as long as the sound lives.
  sound->comReady_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ScanOutputDevices(scan, &sound->devices_);
  // The test is heard through the repeater, so the first device (the one the
  // user made the default, the loopback) is the one to play on. No device:
  // no sound.
  if (sound->devices_.empty()) return sound;
  bool deviceOk = SUCCEEDED(DirectSoundCreate8(&sound->devices_.front().guid, sound->device_.out(), nullptr));
  if (deviceOk) deviceOk = SUCCEEDED(sound->device_->SetCooperativeLevel(window, DSSCL_PRIORITY));
  if (!deviceOk) DirectSoundError(window);

  bool formatOk = false;
  if (sound->device_) {
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    contracts::ComPtr<IDirectSoundBuffer> primary;
    if (SUCCEEDED(sound->device_->CreateSoundBuffer(&desc, primary.out(), nullptr))) {
      WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
      formatOk = SUCCEEDED(primary->SetFormat(&format));
    }
  }
  if (!formatOk) DirectSoundError(window);
  // The wizard goes on without a test sound when DirectSound fails.
  if (deviceOk && formatOk) sound->LoadSample();
  return sound;
}

TestSound::~TestSound() {
  // Let go of before this thread leaves the apartment.
  buffer_.reset();
  device_.reset();
  if (comReady_) CoUninitialize();
}

bool TestSound::LoadSample() {
  std::vector<uint8_t> file;
  if (!ReadSampleFile(file)) return false;
  const auto wave = ReadWave(file.data(), file.size());
  if (!wave) return false;
  DSBUFFERDESC desc = {};
  desc.dwSize = sizeof desc;  // 36 bytes in the 32-bit program
  desc.dwFlags = 0;
  desc.dwBufferBytes = wave->dataSize;
  desc.lpwfxFormat = reinterpret_cast<WAVEFORMATEX*>(const_cast<uint8_t*>(wave->format.data()));
  desc.guid3DAlgorithm = GUID_NULL;
  // DS_NO_VIRTUALIZATION is a success code.
  if (FAILED(device_->CreateSoundBuffer(&desc, buffer_.out(), nullptr))) {
    buffer_.detach();  // what a failed call left there is not ours
    return false;
  }
  bufferBytes_ = wave->dataSize;
  if (!FillFromFile()) {
    buffer_.reset();
    return false;
  }
  return true;
}

bool TestSound::FillFromFile() {
  std::vector<uint8_t> file;
  if (!ReadSampleFile(file)) file.clear();
  const auto wave = ReadWave(file.data(), file.size());
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0, secondBytes = 0;
  if (FAILED(buffer_->Lock(0, bufferBytes_, &first, &firstBytes, &second, &secondBytes, 0))) return false;
  if (wave) {
    FillSoundBuffer(*wave, file.data(), file.size(), static_cast<uint8_t*>(first), firstBytes);
  } else {
    // The file went away since it was loaded: silence rather than old memory.
    ZeroMemory(first, firstBytes);
  }
  buffer_->Unlock(first, firstBytes, second, secondBytes);
  return true;
}

void TestSound::Play() {
  if (!buffer_) return;
  DWORD status = 0;
  if (SUCCEEDED(buffer_->GetStatus(&status)) && (status & DSBSTATUS_BUFFERLOST)) {
    // Another program took the sound memory: get it back, then refill it.
    // (Given up after 5 s: a device that never gives the memory back must
    // not hang the wizard.)
    for (int tries = 0; buffer_->Restore() == DSERR_BUFFERLOST && tries < 500; ++tries) Sleep(10);
    FillFromFile();
  }
  buffer_->Play(0, 0, 0);
  buffer_->SetCurrentPosition(0);
}

void TestSound::Stop() {
  if (!buffer_) return;
  buffer_->Stop();
  buffer_->SetCurrentPosition(0);
}

DeviceList BuildMmeDeviceListFromSystem() {
  const UINT n = waveOutGetNumDevs();
  std::vector<std::wstring> names;
  for (UINT i = 0; i <= n && names.size() < kMaxDevices; ++i) {
    WAVEOUTCAPSW caps = {};
    const UINT_PTR id = i == 0 ? WAVE_MAPPER : static_cast<UINT_PTR>(i - 1);
    if (waveOutGetDevCapsW(id, &caps, sizeof caps) != MMSYSERR_NOERROR) caps.szPname[0] = 0;
    caps.szPname[MAXPNAMELEN - 1] = 0;
    names.emplace_back(caps.szPname);
  }
  return BuildMmeDeviceList(names);
}

}  // namespace velmora::installer::win
