// CIEManager and CBrowserEvent: the web browser watcher on the platform's
// COM automation. The manager listens to the shell's list of open windows
// ("WindowRegistered" / "WindowRevoked"); one CBrowserEvent per browser
// listens to its "NavigateComplete2" / "OnQuit".
//
// Apartment: the engine initialises COM single-threaded on the
// user-interface thread before the frame exists, so the watcher cannot live
// there. It has a thread of its own in the multithreaded apartment; its
// events arrive on COM's worker threads. The user-interface thread only asks
// it for refreshes and never waits on it without serving sent messages, so
// the blocking 1228 from a sink always gets through.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <exdisp.h>

#include <atomic>

#include "app/core/browser_watcher.h"
#include "contracts/win/com_object_win.h"
#include "contracts/win/com_ptr_win.h"

// What both event sinks share: the reference count (the last Release
// deletes the sink), the answer for IUnknown, IDispatch and the `Events`
// interface the source calls, and no type information, since the sources
// call Invoke by dispatch id only.
template <const IID& Events>
class DispatchSink
    : public velmora::contracts::ComObject<velmora::contracts::ComFace<IDispatch, IID_IDispatch, Events>> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
};

// One attached browser's event sink. Reference counted: the browser's
// connection holds it, so it goes by itself once the browser has quit and
// let go of it.
class CBrowserEvent final : public DispatchSink<DIID_DWebBrowserEvents2> {
 public:
  // Takes over one reference on `browser`.
  CBrowserEvent(IWebBrowser2* browser, HWND owner);
  velmora::app::BrowserSink& Sink() { return sink_; }
  // Sinks alive in this process.
  static long Alive() { return s_alive.load(); }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override;

 private:
  ~CBrowserEvent() override;
  velmora::app::BrowserSink sink_;
  static std::atomic<long> s_alive;
};

// The shell window list through COM: the port the watcher's core uses.
class ShellWindowsCom : public velmora::app::ShellWindowsPort {
 public:
  explicit ShellWindowsCom(IDispatch* eventSink) : eventSink_(eventSink) {}
  bool Create() override;
  void Release() override;
  std::optional<long> Count() override;
  velmora::app::ItemLookup Item(long index, velmora::app::BrowserId& browser) override;
  std::optional<std::wstring> TopWindowClass(velmora::app::BrowserId browser) override;
  void ReleaseBrowser(velmora::app::BrowserId browser) override;
  velmora::app::QuitFlag Attach(velmora::app::BrowserId browser, velmora::app::OwnerWindow owner) override;

 private:
  IDispatch* eventSink_;
  velmora::contracts::ComPtr<IShellWindows> list_;
  velmora::contracts::ComPtr<IConnectionPoint> events_;
  DWORD cookie_ = 0;
};

class CIEManager final : public DispatchSink<DIID_DShellWindowsEvents> {
 public:
  // Starts the watcher's thread, which joins the multithreaded apartment
  // and connects to the shell's window list.
  static CIEManager* Create();
  void SetOwner(HWND owner) { watcher_.SetOwner(reinterpret_cast<velmora::app::OwnerWindow>(owner)); }
  // Asks the watcher's thread for a refresh and returns at once.
  void Refresh();
  // Ends the watcher: releases the list, forgets the attached browsers and
  // ends the thread once no event is being handled. Serves sent messages
  // while it waits. Connected sinks stay with their browsers until the
  // apartment ends with the thread.
  void Close();

  // What the watcher holds (for tests).
  size_t AttachedCount() const { return watcher_.Attached().size(); }
  bool HoldsList() const { return watcher_.HoldsList(); }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override;

 private:
  CIEManager();
  ~CIEManager() override;
  static DWORD WINAPI ThreadMain(LPVOID self);
  void Run();

  ShellWindowsCom port_{this};
  velmora::app::BrowserWatcher watcher_{port_};
  HANDLE wake_ = nullptr;
  HANDLE thread_ = nullptr;
  std::atomic<bool> refreshWanted_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> inCalls_{0};
};

// The main frame's manager: created with the frame, closed and let go with it.
class CIEManagerMember {
 public:
  CIEManagerMember() : p_(CIEManager::Create()) {}
  ~CIEManagerMember() {
    if (p_) p_->Close();
  }
  CIEManagerMember(const CIEManagerMember&) = delete;
  CIEManagerMember& operator=(const CIEManagerMember&) = delete;
  CIEManager* operator->() const { return p_.get(); }
  explicit operator bool() const { return static_cast<bool>(p_); }

 private:
  velmora::contracts::ComPtr<CIEManager> p_;
};
