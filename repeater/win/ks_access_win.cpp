#include "repeater/win/ks_access_win.h"

#include <setupapi.h>

#include <cstring>
#include <vector>

#include "repeater/core/error_report.h"
#include "repeater/win/ks_requests_win.h"

namespace velmora::repeater {

static_assert(sizeof(OverlappedRecord) == sizeof(OVERLAPPED), "the part's OVERLAPPED is the system's");

// An open pin's share of the device access: its requests and their event.
struct EndpointIo {
  explicit EndpointIo(HANDLE pin) : requests(pin) {}
  KsRequests requests;
};

namespace {

constexpr DWORD kMaxAnswer = 64 * 1024;  // no driver answer we read is larger

bool GetProperty(KsRequests& h, const Guid& set, uint32_t id, void* out, DWORD outLen) {
  const KsProperty p = MakeProperty(set, id, KSPROPERTY_TYPE_GET);
  return h.Ioctl(IOCTL_KS_PROPERTY, &p, sizeof p, out, outLen, nullptr);
}

bool GetPinProperty(KsRequests& h, uint32_t id, uint32_t pin, void* out, DWORD outLen) {
  const KsPinProperty p = MakePinProperty(KSPROPSETID_Pin, id, pin);
  return h.Ioctl(IOCTL_KS_PROPERTY, &p, sizeof p, out, outLen, nullptr);
}

// The two-call pattern of the multiple-item answers: ask the size, then read.
bool GetPinMultiple(KsRequests& h, uint32_t id, uint32_t pin, std::vector<uint8_t>& out) {
  const KsPinProperty p = MakePinProperty(KSPROPSETID_Pin, id, pin);
  DWORD size = 0;
  if (h.Ioctl(IOCTL_KS_PROPERTY, &p, sizeof p, nullptr, 0, &size) || GetLastError() != ERROR_MORE_DATA ||
      size == 0 || size > kMaxAnswer) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  out.assign(size, 0);
  DWORD got = 0;
  if (!h.Ioctl(IOCTL_KS_PROPERTY, &p, sizeof p, out.data(), size, &got)) return false;
  out.resize(got < size ? got : size);
  return true;
}

// The requests of an open pin, or none (a closed endpoint: ERROR_INVALID_HANDLE).
KsRequests* PinRequests(DeviceEndpoint& ep) {
  if (ep.io && ep.io->requests.handle() == ep.pin) return &ep.io->requests;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool SilentComponentError(DWORD e) { return e == ERROR_NOT_FOUND || e == ERROR_SET_NOT_FOUND || e == ERROR_GEN_FAILURE; }

HANDLE OpenFilter(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
}

std::string Cut(const std::string& s, size_t max) { return s.size() > max ? s.substr(0, max) : s; }

}  // namespace

std::string SystemErrorText(uint32_t code) {
  const DWORD saved = GetLastError();
  char buf[256];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                           nullptr, code, 0, buf, sizeof buf, nullptr);
  SetLastError(saved);
  return std::string(buf, n < sizeof buf ? n : 0);
}

std::string WinKsAccess::ErrorText(uint32_t code) const {
  const DWORD saved = GetLastError();
  std::string t = FormatErrorText(code, SystemErrorText);
  SetLastError(saved);
  return t;
}

bool WinKsAccess::Load() {
  Unload();
  ksuser_ = LoadLibraryA("ksuser.dll");
  if (!ksuser_) {
    Report(ReportText("Cannot load ksuser.dll (%s)", ErrorText(GetLastError()).c_str()));
    return false;
  }
  createPin_ = reinterpret_cast<KsCreatePinFn>(reinterpret_cast<void*>(GetProcAddress(ksuser_, "KsCreatePin")));
  if (!createPin_) {
    Report(ReportText("Cannot get address of KsCreatePin (%s)", ErrorText(GetLastError()).c_str()));
    Unload();
    return false;
  }
  return true;
}

void WinKsAccess::Unload() {
  if (ksuser_) FreeLibrary(ksuser_);
  ksuser_ = nullptr;
  createPin_ = nullptr;
}

std::vector<DeviceEntry> WinKsAccess::ListDevices(int direction) {
  std::vector<DeviceEntry> list;
  const Guid& category = direction == kInput ? KSCATEGORY_CAPTURE : KSCATEGORY_RENDER;
  GUID g;
  std::memcpy(&g, &category, sizeof g);
  HDEVINFO set = SetupDiGetClassDevsA(&g, nullptr, nullptr, DIGCF_PRESENT | DIGCF_PROFILE | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) {
    Report(ReportText("Cannot get device list for class %s (%s)", GuidText(category).c_str(),
                      ErrorText(GetLastError()).c_str()));
    return list;
  }
  for (DWORD i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA ifd;
    ifd.cbSize = sizeof ifd;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &g, i, &ifd)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
      Report(ReportText("Cannot get interface %u info (%s)", static_cast<unsigned>(i), ErrorText(GetLastError()).c_str()));
      if (i > 4096) break;  // a broken enumeration must not spin for ever
      continue;
    }
    union {
      SP_DEVICE_INTERFACE_DETAIL_DATA_A detail;
      char bytes[265];
    } buf;
    std::memset(&buf, 0, sizeof buf);
    buf.detail.cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(set, &ifd, &buf.detail, 265, nullptr, nullptr)) {
      Report(ReportText("Cannot get interface %u details (%s)", static_cast<unsigned>(i), ErrorText(GetLastError()).c_str()));
      continue;
    }
    buf.bytes[sizeof buf.bytes - 1] = '\0';
    const std::string path = buf.detail.DevicePath;

    std::string friendly;
    HKEY key = SetupDiOpenDeviceInterfaceRegKey(set, &ifd, 0, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      if (e != ERROR_FILE_NOT_FOUND && e != 0x800F0204 && e != 0xE0000204)
        Report(ReportText("Cannot open interface key (%s)", ErrorText(e).c_str()));
    } else {
      char name[129] = {};
      DWORD size = 128, type = 0;
      LONG r = RegQueryValueExA(key, "FriendlyName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
      if (r == ERROR_SUCCESS && type == REG_SZ)
        friendly.assign(name, strnlen(name, size < 128 ? size : 128));
      else if (r != ERROR_FILE_NOT_FOUND)
        Report(ReportText("Cannot get interface name (%s)", ErrorText(static_cast<DWORD>(r)).c_str()));
      RegCloseKey(key);
    }

    HANDLE filter = OpenFilter(path);
    if (filter == INVALID_HANDLE_VALUE) {
      Report(ReportText("Cannot open filter device (%s)", ErrorText(GetLastError()).c_str()));
      continue;
    }
    KsRequests requests(filter);  // every request on this filter shares one event
    std::string media;
    if (friendly.empty()) {
      KsComponentId id;
      std::memset(&id, 0, sizeof id);
      if (GetProperty(requests, KSPROPSETID_General, KSPROPERTY_GENERAL_COMPONENTID, &id, sizeof id)) {
        const Guid nameGuid = ComponentNameGuid(id);
        if (!IsZero(nameGuid)) {
          const std::string sub = "System\\CurrentControlSet\\Control\\MediaCategories\\{" + GuidText(nameGuid) + "}";
          HKEY mk;
          LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_READ, &mk);
          if (r == ERROR_SUCCESS) {
            char name[101] = {};
            DWORD size = 100, type = 0;
            r = RegQueryValueExA(mk, "Name", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
            if (r == ERROR_SUCCESS && type == REG_SZ) media.assign(name, strnlen(name, size < 100 ? size : 100));
            RegCloseKey(mk);
          }
          if (r != ERROR_SUCCESS)
            Report(ReportText("Cannot get name for %s (%s)", GuidText(nameGuid).c_str(),
                              ErrorText(static_cast<DWORD>(r)).c_str()));
        }
      } else if (!SilentComponentError(GetLastError())) {
        Report(ReportText("GetComponentId for %X failed (%s)",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(filter)), ErrorText(GetLastError()).c_str()));
      }
    }
    const std::string name = FilterDisplayName(friendly, media);

    bool usable = false;
    uint32_t pins = 0;
    if (!GetPinProperty(requests, KSPROPERTY_PIN_CTYPES, 0xFFFFFFFFu, &pins, sizeof pins)) {
      Report(ReportText("Cannot get number of %s pins (%s)", direction == kInput ? "capture" : "render",
                        ErrorText(GetLastError()).c_str()));
    } else {
      for (uint32_t p = 0; p < pins && p < 256 && !usable; ++p) {
        uint32_t comm = 0, flow = 0;
        if (!GetPinProperty(requests, KSPROPERTY_PIN_COMMUNICATION, p, &comm, sizeof comm)) {
          Report(ReportText("Cannot pin communication type (%s)", ErrorText(GetLastError()).c_str()));
          break;
        }
        if (!GetPinProperty(requests, KSPROPERTY_PIN_DATAFLOW, p, &flow, sizeof flow)) {
          Report(ReportText("Cannot pin data flow (%s)", ErrorText(GetLastError()).c_str()));
          break;
        }
        if (!PinQualifies(comm, flow, direction)) continue;
        std::vector<uint8_t> ranges;
        if (!GetPinMultiple(requests, KSPROPERTY_PIN_DATARANGES, p, ranges)) {
          Report(ReportText("Cannot get pin interfaces (%s)", ErrorText(GetLastError()).c_str()));
          break;
        }
        usable = HasPcmAudioRange(ranges.data(), ranges.size());
      }
    }
    CloseHandle(filter);
    if (usable) list.push_back(DeviceEntry{name, Cut(path, 259)});
  }
  SetupDiDestroyDeviceInfoList(set);
  return list;
}

bool WinKsAccess::OpenEndpoint(DeviceEndpoint& ep, const std::string& path, const WaveFormatExtensible& fmt) {
  ep.filter = ep.pin = nullptr;
  ep.waveRt = false;
  if (!createPin_) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    Report(ReportText("Cannot instantiate %s pin (%s)", ep.word, ErrorText(ERROR_PROC_NOT_FOUND).c_str()));
    return false;
  }
  HANDLE filter = OpenFilter(path);
  if (filter == INVALID_HANDLE_VALUE) {
    Report(ReportText("Cannot open filter device (%s)", ErrorText(GetLastError()).c_str()));
    return false;
  }
  KsRequests requests(filter);
  uint32_t pins = 0;
  if (!GetPinProperty(requests, KSPROPERTY_PIN_CTYPES, 0xFFFFFFFFu, &pins, sizeof pins)) {
    const DWORD e = GetLastError();
    Report(ReportText("Cannot get number of %s pins (%s)", ep.word, ErrorText(e).c_str()));
    CloseHandle(filter);
    SetLastError(e);
    return false;
  }
  HANDLE pin = nullptr;
  bool tried = false;
  DWORD last = kErrNoPin;
  for (uint32_t p = 0; p < pins && p < 256 && !pin; ++p) {
    uint32_t comm = 0, flow = 0;
    if (!GetPinProperty(requests, KSPROPERTY_PIN_COMMUNICATION, p, &comm, sizeof comm) ||
        !GetPinProperty(requests, KSPROPERTY_PIN_DATAFLOW, p, &flow, sizeof flow))
      continue;
    if (!PinQualifies(comm, flow, ep.direction)) continue;
    std::vector<uint8_t> ifs;
    const bool standard = GetPinMultiple(requests, KSPROPERTY_PIN_INTERFACES, p, ifs) &&
                          HasStandardInterface(ifs.data(), ifs.size());
    std::vector<uint8_t> connect = BuildPinConnect(p, standard, fmt);
    HANDLE h = nullptr;
    tried = true;
    const DWORD r = createPin_(filter, connect.data(), GENERIC_READ | GENERIC_WRITE, &h);
    if (r == ERROR_SUCCESS && h && h != INVALID_HANDLE_VALUE) pin = h;
    else last = r;
  }
  if (!pin) {
    if (!tried || last == kErrNoPin)
      Report(ReportText("No appropriate pin found for %s device.\nIt usually occurs in two major cases:\n"
                        "- Device does not support requested format. Try to change some format parameters.\n"
                        "- All pin instances are busy. Try to stop concurrent playback or recording.",
                        ep.word));
    else
      Report(ReportText("Cannot instantiate %s pin (%s)", ep.word, ErrorText(last).c_str()));
    CloseHandle(filter);
    SetLastError(tried ? last : kErrNoPin);
    return false;
  }
  ep.filter = filter;
  ep.pin = pin;
  ep.io = new EndpointIo(pin);
  KsRtAudioHwLatency latency;
  if (GetProperty(ep.io->requests, KSPROPSETID_RtAudio, KSPROPERTY_RTAUDIO_HWLATENCY, &latency, sizeof latency)) {
    ep.waveRt = true;
  } else if (!SilentComponentError(GetLastError())) {
    Report(ReportText("GetHwLatency failed (%s)", ErrorText(GetLastError()).c_str()));
  }
  return true;
}

bool WinKsAccess::SetPinState(DeviceEndpoint& ep, KsState state) {
  KsRequests* pin = PinRequests(ep);
  if (!pin) return false;
  const KsProperty p = MakeProperty(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET);
  uint32_t value = state;
  return pin->Ioctl(IOCTL_KS_PROPERTY, &p, sizeof p, &value, sizeof value, nullptr);
}

bool WinKsAccess::GetPinPosition(DeviceEndpoint& ep, KsAudioPosition& pos) {
  KsRequests* pin = PinRequests(ep);
  return pin && GetProperty(*pin, KSPROPSETID_Audio, KSPROPERTY_AUDIO_POSITION, &pos, sizeof pos);
}

bool WinKsAccess::CreateWaveRtBuffer(DeviceEndpoint& ep, uint32_t size, uint8_t*& base, uint32_t& actual) {
  const KsRtAudioBufferProperty p = MakeRtBufferProperty(size);
  KsRtAudioBuffer b;
  std::memset(&b, 0, sizeof b);
  KsRequests* pin = PinRequests(ep);
  if (!pin || !pin->Ioctl(IOCTL_KS_PROPERTY, &p, sizeof p, &b, sizeof b, nullptr) || !b.bufferAddress ||
      b.actualBufferSize == 0) {
    Report(ReportText("Cannot create WaveRt buffer (%s)", ErrorText(GetLastError()).c_str()));
    return false;
  }
  base = static_cast<uint8_t*>(b.bufferAddress);
  actual = b.actualBufferSize;
  return true;
}

bool WinKsAccess::PostPart(DeviceEndpoint& ep, StreamPart& part) {
  std::memset(&part.overlapped, 0, sizeof part.overlapped);
  part.header.dataUsed = ep.direction == kOutput ? part.header.frameExtent : 0;
  const DWORD code = ep.direction == kInput ? IOCTL_KS_READ_STREAM : IOCTL_KS_WRITE_STREAM;
  if (DeviceIoControl(ep.pin, code, nullptr, 0, &part.header, sizeof part.header, nullptr,
                      reinterpret_cast<OVERLAPPED*>(&part.overlapped))) {
    SetLastError(kErrSyncCompletion);
    return false;
  }
  if (GetLastError() != ERROR_IO_PENDING) return false;
  part.posted = 1;
  ++ep.postedCount;
  return true;
}

PartStatus WinKsAccess::PartResult(DeviceEndpoint& ep, StreamPart& part) {
  DWORD n = 0;
  if (GetOverlappedResult(ep.pin, reinterpret_cast<OVERLAPPED*>(&part.overlapped), &n, FALSE)) return PartStatus::kDone;
  return GetLastError() == ERROR_IO_INCOMPLETE ? PartStatus::kPending : PartStatus::kFailed;
}

void WinKsAccess::CloseEndpoint(DeviceEndpoint& ep) {
  delete ep.io;
  ep.io = nullptr;
  if (ep.pin) CloseHandle(ep.pin);
  if (ep.filter) CloseHandle(ep.filter);
  ep.pin = ep.filter = nullptr;
}

}  // namespace velmora::repeater
