#include "engine/win/capture_win.h"

#include <cstring>
#include <string>

namespace velmora::engine {
namespace {

// IDirectSoundNotify, b0210783-89cd-11d0-af08-00a0c925cd16.
const GUID kIidDirectSoundNotify = {
    0xb0210783, 0x89cd, 0x11d0, {0xaf, 0x08, 0x00, 0xa0, 0xc9, 0x25, 0xcd, 0x16}};

struct EnumContext {
  const std::function<void(const std::wstring&, const DeviceGuid*)>* add;
};

BOOL CALLBACK EnumCallback(LPGUID guid, LPCWSTR description, LPCWSTR /*module*/, LPVOID ctx) {
  auto* c = static_cast<EnumContext*>(ctx);
  DeviceGuid g;
  if (guid != nullptr) std::memcpy(g.bytes, guid, sizeof g.bytes);
  (*c->add)(description ? std::wstring(description) : std::wstring(), guid ? &g : nullptr);
  return TRUE;  // always run the enumeration to its end
}

}  // namespace

void DirectSoundCapture::Enumerate(
    const std::function<void(const std::wstring&, const DeviceGuid*)>& add) {
  CoInitialize(nullptr);  // result ignored: the caller's apartment, if any, stays
  EnumContext ctx{&add};
  DirectSoundCaptureEnumerateW(EnumCallback, &ctx);
}

bool DirectSoundCapture::CreateCapture(const DeviceGuid& guid) {
  GUID g;
  std::memcpy(&g, guid.bytes, sizeof g);
  return SUCCEEDED(DirectSoundCaptureCreate(&g, capture_.out(), nullptr)) && capture_;
}

bool DirectSoundCapture::CreateNotificationEvent() {
  event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event_ != nullptr;
}

DWORD WINAPI DirectSoundCapture::WorkerProc(LPVOID self) {
  static_cast<DirectSoundCapture*>(self)->body_();
  return 0;
}

bool DirectSoundCapture::StartWorker(std::function<void()> body) {
  body_ = std::move(body);
  worker_ = CreateThread(nullptr, 0, WorkerProc, this, 0, nullptr);
  return worker_ != nullptr;
}

bool DirectSoundCapture::CreateBuffer(uint32_t bufferBytes) {
  notify_.reset();
  buffer_.reset();
  if (!capture_) return false;
  format_ = {};
  format_.wFormatTag = WAVE_FORMAT_PCM;
  format_.nChannels = 1;
  format_.nSamplesPerSec = 44100;
  format_.nAvgBytesPerSec = 88200;
  format_.nBlockAlign = 2;
  format_.wBitsPerSample = 16;
  format_.cbSize = 0;
  DSCBUFFERDESC desc{};
  desc.dwSize = sizeof(DSCBUFFERDESC);  // 28: the full structure
  desc.dwFlags = 0;
  desc.dwBufferBytes = bufferBytes;
  desc.dwReserved = 0;
  desc.lpwfxFormat = &format_;
  return SUCCEEDED(capture_->CreateCaptureBuffer(&desc, buffer_.out(), nullptr)) && buffer_;
}

Status DirectSoundCapture::InstallNotifications(const uint32_t* offsets, int count) {
  if (!buffer_) return kFail;
  if (count > 16) count = 16;
  // A failed attempt is tried again by the next capture start: let go of the
  // interface an earlier attempt obtained before asking for it once more.
  HRESULT hr = buffer_->QueryInterface(kIidDirectSoundNotify, notify_.out());
  if (FAILED(hr)) return hr;
  for (int i = 0; i < count; ++i) {
    positions_[i].dwOffset = offsets[i];
    positions_[i].hEventNotify = event_;
  }
  return notify_->SetNotificationPositions(static_cast<DWORD>(count), positions_);
}

Status DirectSoundCapture::Start() {
  return buffer_ ? buffer_->Start(DSCBSTART_LOOPING) : kFail;
}

Status DirectSoundCapture::Stop() { return buffer_ ? buffer_->Stop() : kFail; }

Status DirectSoundCapture::GetCurrentPosition(uint32_t& capturePos, uint32_t& readPos) {
  if (!buffer_) return kFail;
  DWORD c = 0, r = 0;
  const HRESULT hr = buffer_->GetCurrentPosition(&c, &r);
  capturePos = c;
  readPos = r;
  return hr;
}

Status DirectSoundCapture::Lock(uint32_t offset, uint32_t bytes, const uint8_t*& p1, uint32_t& n1,
                                const uint8_t*& p2, uint32_t& n2) {
  if (!buffer_) return kFail;
  void* a = nullptr;
  void* b = nullptr;
  DWORD la = 0, lb = 0;
  const HRESULT hr = buffer_->Lock(offset, bytes, &a, &la, &b, &lb, 0);
  p1 = static_cast<const uint8_t*>(a);
  p2 = static_cast<const uint8_t*>(b);
  n1 = la;
  n2 = lb;
  return hr;
}

Status DirectSoundCapture::Unlock(const uint8_t* p1, uint32_t n1, const uint8_t* p2, uint32_t n2) {
  if (!buffer_) return kFail;
  return buffer_->Unlock(const_cast<uint8_t*>(p1), n1, const_cast<uint8_t*>(p2), n2);
}

CaptureWakes::Wake DirectSoundCapture::WaitForNotification() {
  const DWORD w = MsgWaitForMultipleObjects(1, &event_, FALSE, INFINITE, QS_ALLINPUT);
  if (w == WAIT_OBJECT_0) return Wake::kNotified;
  // Something other than the event woke us: clear the queue so the next wait
  // sleeps again instead of returning at once.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  if (w == WAIT_FAILED) Sleep(10);
  return Wake::kOther;
}

}  // namespace velmora::engine
