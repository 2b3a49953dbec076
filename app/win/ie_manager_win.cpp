#include "app/win/ie_manager_win.h"

#include <ocidl.h>
#include <servprov.h>
#include <shlguid.h>

#include "contracts/messages.h"

using namespace velmora::app;
namespace contracts = velmora::contracts;
using contracts::ComPtr;

namespace {

// Dispatch ids of the two event interfaces.
constexpr DISPID kWindowRegistered = 200;
constexpr DISPID kWindowRevoked = 201;
constexpr DISPID kNavigateComplete2 = 252;
constexpr DISPID kOnQuit = 253;

IWebBrowser2* AsBrowser(BrowserId b) { return reinterpret_cast<IWebBrowser2*>(b); }

// The browser service of any object that offers one; none when either
// request fails. `failed` tells a failed request from a missing browser.
ComPtr<IWebBrowser2> BrowserService(IUnknown* object, bool& failed) {
  failed = true;
  ComPtr<IWebBrowser2> browser;
  ComPtr<IServiceProvider> provider;
  if (FAILED(object->QueryInterface(IID_IServiceProvider, provider.out())) || !provider) return browser;
  const HRESULT hr = provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.out());
  provider.reset();
  if (FAILED(hr)) return ComPtr<IWebBrowser2>();
  failed = false;
  return browser;
}

// What a sink does on the platform. Stateless, so sinks that outlive the
// manager (their browsers are still open) keep using it.
class BrowserEventsCom : public BrowserEventsPort {
 public:
  std::optional<bool> IsTopLevelBrowser(NavigatorId object) override {
    bool failed;
    const ComPtr<IWebBrowser2> browser = BrowserService(reinterpret_cast<IUnknown*>(object), failed);
    if (!browser) return std::nullopt;
    VARIANT_BOOL top = VARIANT_FALSE;
    if (FAILED(browser->get_TopLevelContainer(&top))) return std::nullopt;
    return top != VARIANT_FALSE;
  }
  void Unadvise(BrowserId b, uint32_t cookie) override {
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(AsBrowser(b)->QueryInterface(IID_IConnectionPointContainer, container.out())) || !container) return;
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.out())) && point)
      point->Unadvise(cookie);
  }
  void ReleaseBrowser(BrowserId b) override { AsBrowser(b)->Release(); }
  bool OwnerExists(OwnerWindow owner) override { return IsWindow(reinterpret_cast<HWND>(owner)) != FALSE; }
  void SendNavigated(OwnerWindow owner) override {
    SendMessageW(reinterpret_cast<HWND>(owner), contracts::kMsgNavigated, 0, 0);
  }
  void PostDetached(OwnerWindow owner, std::uintptr_t sink) override {
    PostMessageW(reinterpret_cast<HWND>(owner), contracts::kMsgBrowserQuit, 0, static_cast<LPARAM>(sink));
  }
};

BrowserEventsCom g_browserEvents;

// The dispatch pointer of an event argument (by value or by reference).
IUnknown* DispatchArgument(const VARIANT& v) {
  if (v.vt == VT_DISPATCH) return v.pdispVal;
  if (v.vt == VT_UNKNOWN) return v.punkVal;
  if (v.vt == (VT_DISPATCH | VT_BYREF) && v.ppdispVal) return *v.ppdispVal;
  if (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal) return DispatchArgument(*v.pvarVal);
  return nullptr;
}

}  // namespace

// ---- CBrowserEvent -------------------------------------------------------------

std::atomic<long> CBrowserEvent::s_alive{0};

CBrowserEvent::CBrowserEvent(IWebBrowser2* browser, HWND owner)
    : sink_(g_browserEvents, reinterpret_cast<BrowserId>(browser), reinterpret_cast<OwnerWindow>(owner),
             reinterpret_cast<std::uintptr_t>(this)) {
  ++s_alive;
}

CBrowserEvent::~CBrowserEvent() {
  sink_.Abandon();
  --s_alive;
}

HRESULT CBrowserEvent::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  AddRef();  // "OnQuit" lets the browser drop its hold on this sink
  if (id == kNavigateComplete2) {
    // Arguments arrive last first: the navigating object, then the address.
    if (params && params->cArgs >= 2 && params->rgvarg)
      sink_.OnNavigateComplete(reinterpret_cast<NavigatorId>(DispatchArgument(params->rgvarg[params->cArgs - 1])));
  } else if (id == kOnQuit) {
    sink_.OnQuit();
  }
  Release();
  return S_OK;
}

// ---- ShellWindowsCom ---------------------------------------------------------

bool ShellWindowsCom::Create() {
  ComPtr<IShellWindows> list;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, list.out())) || !list)
    return false;
  OleRun(list.get());
  list_ = std::move(list);
  ComPtr<IConnectionPointContainer> container;
  if (SUCCEEDED(list_->QueryInterface(IID_IConnectionPointContainer, container.out())) && container) {
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DShellWindowsEvents, point.out())) && point) {
      DWORD cookie = 0;
      if (SUCCEEDED(point->Advise(eventSink_, &cookie))) {
        events_ = std::move(point);
        cookie_ = cookie;
      }
    }
  }
  return true;
}

void ShellWindowsCom::Release() {
  // The connection is ended here, so no event reaches a manager that has
  // let go of its list.
  if (events_) {
    events_->Unadvise(cookie_);
    events_.reset();
    cookie_ = 0;
  }
  list_.reset();
}

std::optional<long> ShellWindowsCom::Count() {
  long n = 0;
  if (!list_ || FAILED(list_->get_Count(&n))) return std::nullopt;
  return n < 0 ? 0 : n;
}

ItemLookup ShellWindowsCom::Item(long index, BrowserId& browser) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = index;
  ComPtr<IDispatch> item;
  if (FAILED(list_->Item(v, item.out()))) return ItemLookup::kFailed;
  if (!item) return ItemLookup::kEmpty;
  bool failed;
  ComPtr<IWebBrowser2> b = BrowserService(item.get(), failed);
  item.reset();
  if (failed) return ItemLookup::kServiceFailed;
  if (!b) return ItemLookup::kNoBrowser;
  browser = reinterpret_cast<BrowserId>(b.detach());  // the watcher's now, let go through ReleaseBrowser
  return ItemLookup::kBrowser;
}

std::optional<std::wstring> ShellWindowsCom::TopWindowClass(BrowserId browser) {
  SHANDLE_PTR handle = 0;
  if (FAILED(AsBrowser(browser)->get_HWND(&handle)) || handle == 0) return std::nullopt;
  wchar_t name[256] = {0};
  GetClassNameW(reinterpret_cast<HWND>(handle), name, 256);
  return std::wstring(name);
}

void ShellWindowsCom::ReleaseBrowser(BrowserId browser) { AsBrowser(browser)->Release(); }

QuitFlag ShellWindowsCom::Attach(BrowserId browser, OwnerWindow owner) {
  IWebBrowser2* b = AsBrowser(browser);
  // The browser's connection holds the sink once it is made; without one it
  // goes with this function, and the browser stays attached without a sink
  // while it is open.
  const ComPtr<CBrowserEvent> sink(new CBrowserEvent(b, reinterpret_cast<HWND>(owner)));
  QuitFlag quit;
  ComPtr<IConnectionPointContainer> container;
  if (SUCCEEDED(b->QueryInterface(IID_IConnectionPointContainer, container.out())) && container) {
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.out())) && point) {
      DWORD cookie = 0;
      if (SUCCEEDED(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie))) {
        quit = sink->Sink().QuitSignal();
        sink->Sink().Connected(cookie);
      }
    }
  }
  return quit;
}

// ---- CIEManager --------------------------------------------------------------

CIEManager* CIEManager::Create() { return new CIEManager(); }

CIEManager::CIEManager() {
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  AddRef();  // the thread's own hold, let go as it ends
  thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
  if (!thread_) Release();  // no watcher: no navigation haptics, nothing else lost
}

CIEManager::~CIEManager() {
  if (thread_) CloseHandle(thread_);
  if (wake_) CloseHandle(wake_);
}

DWORD WINAPI CIEManager::ThreadMain(LPVOID self) {
  static_cast<CIEManager*>(self)->Run();
  return 0;
}

void CIEManager::Run() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(init)) watcher_.Connect();
  while (!stop_.load()) {
    WaitForSingleObject(wake_, INFINITE);
    if (stop_.load()) break;
    if (refreshWanted_.exchange(false) && SUCCEEDED(init)) watcher_.Refresh();
  }
  watcher_.Close();
  // Events already on their way finish before the apartment ends.
  for (int i = 0; i < 5000 && inCalls_.load() > 0; ++i) Sleep(1);
  if (SUCCEEDED(init)) CoUninitialize();
  Release();
}

void CIEManager::Refresh() {
  refreshWanted_ = true;
  SetEvent(wake_);
}

void CIEManager::Close() {
  if (!thread_ || stop_.exchange(true)) return;
  SetEvent(wake_);
  // A sink may be sending 1228 to this thread right now: keep serving it.
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_SENDMESSAGE);
    if (r != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

HRESULT CIEManager::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  ++inCalls_;
  AddRef();
  // "WindowRegistered" refreshes here, on COM's thread; "WindowRevoked" does
  // nothing (the departed browser's own "OnQuit" detaches it).
  if (id == kWindowRegistered && !stop_.load()) watcher_.Refresh();
  static_assert(kWindowRevoked != kWindowRegistered);
  Release();
  --inCalls_;
  return S_OK;
}
