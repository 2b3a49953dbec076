// The shells' COM ownership: a reference held by ComPtr is let go exactly
// once whatever path the owner takes, and ComObject answers for each of its
// interfaces with the right pointer and deletes itself at the last Release.
#include <windows.h>
#include <unknwn.h>

#include <gtest/gtest.h>

#include <utility>

#include "contracts/win/com_object_win.h"
#include "contracts/win/com_ptr_win.h"

namespace velmora::contracts::test {
namespace {

// Two interfaces of our own; the second extends IUnknown only, the third
// extends the first.
struct IFirst : IUnknown {
  virtual int STDMETHODCALLTYPE First() = 0;
};
struct ISecond : IUnknown {
  virtual int STDMETHODCALLTYPE Second() = 0;
};
struct IFirstMore : IFirst {
  virtual int STDMETHODCALLTYPE More() = 0;
};
const IID kIidFirst = {0x6f1c2a01, 0x1d2e, 0x4b7a, {0x90, 0x11, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71}};
const IID kIidSecond = {0x6f1c2a02, 0x1d2e, 0x4b7a, {0x90, 0x11, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71}};
const IID kIidFirstMore = {0x6f1c2a03, 0x1d2e, 0x4b7a, {0x90, 0x11, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71}};
const IID kIidNone = {0x6f1c2a04, 0x1d2e, 0x4b7a, {0x90, 0x11, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71}};

int g_alive = 0;

class Both final : public ComObject<ComFace<IFirstMore, kIidFirstMore, kIidFirst>, ComFace<ISecond, kIidSecond>> {
 public:
  Both() { ++g_alive; }
  ~Both() override { --g_alive; }
  int STDMETHODCALLTYPE First() override { return 1; }
  int STDMETHODCALLTYPE More() override { return 3; }
  int STDMETHODCALLTYPE Second() override { return 2; }
  ULONG Refs() {
    AddRef();
    return Release();
  }
};

TEST(ComObject, AnswersEachInterfaceWithItsOwnPointerAndNothingElse) {
  ComPtr<Both> o(new Both);
  void* p = nullptr;
  ASSERT_EQ(o->QueryInterface(kIidFirst, &p), S_OK);
  EXPECT_EQ(p, static_cast<IFirst*>(o.get()));
  static_cast<IUnknown*>(p)->Release();
  ASSERT_EQ(o->QueryInterface(kIidFirstMore, &p), S_OK);
  EXPECT_EQ(static_cast<IFirstMore*>(p)->More(), 3);
  static_cast<IUnknown*>(p)->Release();
  ASSERT_EQ(o->QueryInterface(kIidSecond, &p), S_OK);
  EXPECT_EQ(p, static_cast<ISecond*>(o.get()));
  EXPECT_EQ(static_cast<ISecond*>(p)->Second(), 2);
  // IUnknown is the same object whichever interface it is asked through.
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(static_cast<ISecond*>(p)->QueryInterface(IID_IUnknown, &a), S_OK);
  ASSERT_EQ(o->QueryInterface(IID_IUnknown, &b), S_OK);
  EXPECT_EQ(a, b);
  static_cast<IUnknown*>(a)->Release();
  static_cast<IUnknown*>(b)->Release();
  static_cast<IUnknown*>(p)->Release();
  p = &p;
  EXPECT_EQ(o->QueryInterface(kIidNone, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(o->QueryInterface(kIidFirst, nullptr), E_POINTER);
  EXPECT_EQ(o->Refs(), 1u) << "every answer's reference was handed back";
  o.reset();
  EXPECT_EQ(g_alive, 0) << "the last Release deletes the object";
}

// A creation call handing out a new reference through T** or void**.
HRESULT MakeFirst(IFirst** out) {
  *out = new Both;
  return S_OK;
}
HRESULT MakeAny(REFIID iid, void** out) {
  ComPtr<Both> o(new Both);
  return o->QueryInterface(iid, out);
}

TEST(ComPtr, LetsGoOfEachReferenceOnceOnEveryPath) {
  g_alive = 0;
  {
    ComPtr<IFirst> p;
    EXPECT_FALSE(p);
    ASSERT_EQ(MakeFirst(p.out()), S_OK);
    EXPECT_EQ(g_alive, 1);
    // Reused for a second call: the first object goes before the second comes.
    ASSERT_EQ(MakeAny(kIidFirst, p.out()), S_OK);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(p->First(), 1);

    ComPtr<IFirst> moved(std::move(p));
    EXPECT_FALSE(p);
    EXPECT_TRUE(moved);
    ComPtr<IFirst> other;
    ASSERT_EQ(MakeFirst(other.out()), S_OK);
    EXPECT_EQ(g_alive, 2);
    other = std::move(moved);  // the one `other` held goes
    EXPECT_EQ(g_alive, 1);
    ComPtr<IFirst>& same = other;
    other = std::move(same);
    EXPECT_EQ(g_alive, 1) << "moved onto itself it keeps what it holds";

    IFirst* raw = other.detach();
    EXPECT_FALSE(other);
    EXPECT_EQ(g_alive, 1) << "detached: the caller's to release";
    raw->Release();
    EXPECT_EQ(g_alive, 0);

    ASSERT_EQ(MakeFirst(p.out()), S_OK);
  }
  EXPECT_EQ(g_alive, 0) << "the owner's end lets go";
}

}  // namespace
}  // namespace velmora::contracts::test
