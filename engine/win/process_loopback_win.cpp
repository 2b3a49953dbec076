#include "engine/win/process_loopback_win.h"

#include <mmdeviceapi.h>
#include <mmreg.h>

#include <new>

#include "engine/win/endpoint_ids_win.h"

namespace velmora::engine {
namespace {

const IID kIidCompletionHandler = {0x41D949AB, 0x9862, 0x444A, {0x80, 0xF6, 0xC2, 0x61, 0x33, 0x4D, 0xA5, 0xEB}};
const IID kIidAgileObject = {0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};

// The virtual device that process loopback is activated on.
constexpr wchar_t kProcessLoopbackDevice[] = L"VAD\\Process_Loopback";

// The activation parameters, as the audio service reads them from the
// activation's blob: the activation type, then the target process and the
// mode (include or exclude its tree).
struct ActivationParams {
  DWORD activationType;  // 1: process loopback
  DWORD targetProcessId;
  DWORD loopbackMode;    // 0: that process tree, 1: everything but it
};
constexpr DWORD kActivateProcessLoopback = 1;
constexpr DWORD kModeIncludeTree = 0;
constexpr DWORD kModeExcludeTree = 1;

constexpr REFERENCE_TIME kBufferDuration = 2000000;  // 200 ms, as for the output
constexpr DWORD kActivationWaitMs = 3000;

using ActivateFn = HRESULT(WINAPI*)(LPCWSTR, REFIID, PROPVARIANT*, IActivateAudioInterfaceCompletionHandler*,
                                    IActivateAudioInterfaceAsyncOperation**);

// Completes the asynchronous activation; agile, as the audio service calls
// it on a thread of its own.
class Activation final : public IActivateAudioInterfaceCompletionHandler, public IAgileObject {
 public:
  Activation() : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Activation() {
    if (done_) CloseHandle(done_);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIidCompletionHandler)) {
      *out = static_cast<IActivateAudioInterfaceCompletionHandler*>(this);
    } else if (IsEqualIID(iid, kIidAgileObject)) {
      *out = static_cast<IAgileObject*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE ActivateCompleted(IActivateAudioInterfaceAsyncOperation*) override {
    SetEvent(done_);
    return S_OK;
  }
  HANDLE done() const { return done_; }

 private:
  HANDLE done_;
  LONG refs_ = 1;
};

ActivateFn Activator() {
  // Looked up, not imported: systems before Windows 8 have no such export.
  static const ActivateFn fn = [] {
    HMODULE m = LoadLibraryW(L"mmdevapi.dll");
    return m ? reinterpret_cast<ActivateFn>(reinterpret_cast<void*>(GetProcAddress(m, "ActivateAudioInterfaceAsync")))
             : nullptr;
  }();
  return fn;
}

template <class T>
void Drop(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

}  // namespace

Status ReadLoopbackPacket(IAudioCaptureClient* capture, LoopbackPacket& packet) {
  packet = LoopbackPacket{};
  if (!capture) return kFail;
  UINT32 waiting = 0;
  HRESULT hr = capture->GetNextPacketSize(&waiting);
  if (FAILED(hr)) return hr;
  if (waiting == 0) return kOk;
  BYTE* data = nullptr;
  UINT32 frames = 0;
  DWORD flags = 0;
  hr = capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
  if (hr == AUDCLNT_E_BUFFER_OPERATION_PENDING) return kOk;  // a reset in progress: read on the next wake
  if (FAILED(hr)) return hr;
  if (hr == AUDCLNT_S_BUFFER_EMPTY || frames == 0) return kOk;
  packet.data = data;
  packet.frames = frames;
  packet.silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
  return kOk;
}

Status CheckLoopbackStream(IAudioClient* client) {
  if (!client) return kFail;
  UINT32 padding = 0;
  const HRESULT hr = client->GetCurrentPadding(&padding);
  return FAILED(hr) ? hr : kOk;
}

bool ProcessLoopback::Open(const ProcessCapture& what, MixFormat& format) {
  Close();
  const ActivateFn activate = Activator();
  if (!activate || what.processId == 0) return false;
  ActivationParams params{kActivateProcessLoopback, what.processId,
                          what.excludeTree ? kModeExcludeTree : kModeIncludeTree};
  PROPVARIANT blob;
  PropVariantInit(&blob);
  blob.vt = VT_BLOB;
  blob.blob.cbSize = sizeof params;
  blob.blob.pBlobData = reinterpret_cast<BYTE*>(&params);
  Activation* handler = new (std::nothrow) Activation;
  if (!handler || !handler->done()) {
    if (handler) handler->Release();
    return false;
  }
  IActivateAudioInterfaceAsyncOperation* op = nullptr;
  HRESULT hr = activate(kProcessLoopbackDevice, kIidAudioClient, &blob, handler, &op);
  bool ok = false;
  if (SUCCEEDED(hr) && op && WaitForSingleObject(handler->done(), kActivationWaitMs) == WAIT_OBJECT_0) {
    HRESULT result = E_FAIL;
    IUnknown* unknown = nullptr;
    if (SUCCEEDED(op->GetActivateResult(&result, &unknown)) && SUCCEEDED(result) && unknown &&
        SUCCEEDED(unknown->QueryInterface(kIidAudioClient, reinterpret_cast<void**>(&client_))) && client_) {
      WAVEFORMATEX wfx{};
      wfx.wFormatTag = WAVE_FORMAT_PCM;
      wfx.nChannels = 2;
      wfx.nSamplesPerSec = 44100;
      wfx.wBitsPerSample = 16;
      wfx.nBlockAlign = 4;
      wfx.nAvgBytesPerSec = 44100 * 4;
      ready_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (ready_ &&
          SUCCEEDED(client_->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                        AUDCLNT_STREAMFLAGS_LOOPBACK | AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                        kBufferDuration, 0, &wfx, nullptr)) &&
          SUCCEEDED(client_->SetEventHandle(ready_)) &&
          SUCCEEDED(client_->GetService(kIidCaptureClient, reinterpret_cast<void**>(&capture_))) && capture_ &&
          SUCCEEDED(client_->Start())) {
        format = MixFormat{};
        format.sample = MixFormat::Sample::kInteger;
        format.rate = 44100;
        format.channels = 2;
        format.containerBits = format.validBits = 16;
        format.blockAlign = 4;
        ok = true;
      }
    }
    Drop(unknown);
  }
  Drop(op);
  handler->Release();
  if (!ok) Close();
  return ok;
}

void ProcessLoopback::Close() {
  if (client_) client_->Stop();
  Drop(capture_);
  Drop(client_);
  if (ready_) {
    CloseHandle(ready_);
    ready_ = nullptr;
  }
}

Status ProcessLoopback::NextPacket(LoopbackPacket& packet) {
  return ReadLoopbackPacket(capture_, packet);
}

void ProcessLoopback::ReleasePacket(uint32_t frames) {
  if (capture_) capture_->ReleaseBuffer(frames);
}

}  // namespace velmora::engine
