// What every COM object of ours answers the same way: its reference count
// (any thread; the last Release deletes it) and QueryInterface for IUnknown
// and the interfaces it implements. Each interface comes with the ids it
// answers to, by value where the caller names them so:
//
//   class Events final : public ComObject<ComFace<IMMNotificationClient, kIidNotificationClient>> {...};
//
// IUnknown is the first interface's; an interface that extends another can
// answer for both (ComFace<IAudioSessionControl2, kIid2, kIid1>).
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace velmora::contracts {

template <class I, const IID&... Ids>
struct ComFace {
  using Interface = I;
  static bool Answers(REFIID iid) { return (IsEqualIID(iid, Ids) || ...); }
};

template <class First, class... More>
class ComObject : public First::Interface, public More::Interface... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    void* found = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || First::Answers(iid))
      found = static_cast<typename First::Interface*>(this);
    else
      (void)((More::Answers(iid) && (found = static_cast<typename More::Interface*>(this))) || ...);
    *out = found;
    if (!found) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  LONG refs_ = 1;  // the creator's reference
};

}  // namespace velmora::contracts
