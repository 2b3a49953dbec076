#include "engine/win/process_loopback_win.h"

#include <mmdeviceapi.h>
#include <mmreg.h>

#include <new>

#include "contracts/win/audio_ids_win.h"
#include "contracts/win/com_object_win.h"

namespace velmora::engine {
namespace {

using contracts::kIidAudioClient;
using contracts::kIidCaptureClient;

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
class Activation final
    : public contracts::ComObject<contracts::ComFace<IActivateAudioInterfaceCompletionHandler, kIidCompletionHandler>,
                                  contracts::ComFace<IAgileObject, kIidAgileObject>> {
 public:
  Activation() : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Activation() override {
    if (done_) CloseHandle(done_);
  }
  HRESULT STDMETHODCALLTYPE ActivateCompleted(IActivateAudioInterfaceAsyncOperation*) override {
    SetEvent(done_);
    return S_OK;
  }
  HANDLE done() const { return done_; }

 private:
  HANDLE done_;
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
  contracts::ComPtr<Activation> handler(new (std::nothrow) Activation);
  if (!handler || !handler->done()) return false;
  contracts::ComPtr<IActivateAudioInterfaceAsyncOperation> op;
  HRESULT hr = activate(kProcessLoopbackDevice, kIidAudioClient, &blob, handler.get(), op.out());
  bool ok = false;
  if (SUCCEEDED(hr) && op && WaitForSingleObject(handler->done(), kActivationWaitMs) == WAIT_OBJECT_0) {
    HRESULT result = E_FAIL;
    contracts::ComPtr<IUnknown> unknown;
    if (SUCCEEDED(op->GetActivateResult(&result, unknown.out())) && SUCCEEDED(result) && unknown &&
        SUCCEEDED(unknown->QueryInterface(kIidAudioClient, client_.out())) && client_) {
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
          SUCCEEDED(client_->GetService(kIidCaptureClient, capture_.out())) && capture_ &&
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
  }
  op.reset();
  handler.reset();
  if (!ok) Close();
  return ok;
}

void ProcessLoopback::Close() {
  if (client_) client_->Stop();
  capture_.reset();
  client_.reset();
  if (ready_) {
    CloseHandle(ready_);
    ready_ = nullptr;
  }
}

Status ProcessLoopback::NextPacket(LoopbackPacket& packet) {
  return ReadLoopbackPacket(capture_.get(), packet);
}

void ProcessLoopback::ReleasePacket(uint32_t frames) {
  if (capture_) capture_->ReleaseBuffer(frames);
}

}  // namespace velmora::engine
