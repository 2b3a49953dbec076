// The watch of the stored "Vibrate for" value: what it reads when, against a
// scripted key, as the application and the user change it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/registry_watch.h"
#include "engine/core/tests/watched_key_fake.h"

namespace velmora::engine {
namespace {

using testing::FakeKey;

TEST(RegistryWatch, FollowsTheKeyThroughWhatTheRegistryDoes) {
  struct Step {
    int ms;                              // when the watch looks
    std::function<void(FakeKey&)> then;  // done to the key just before
    bool changed;
    std::wstring text;  // what it says when changed
    int opens;          // Open calls so far
  };
  struct Case {
    const char* what;
    std::function<void(FakeKey&)> setUp;
    std::vector<Step> steps;
  };
  const auto store = [](const wchar_t* t) { return [t](FakeKey& k) { k.Store(t); }; };
  const auto none = [](FakeKey&) {};
  const Case cases[] = {
      {"key missing, then made by the application: looked for once a second",
       [](FakeKey& k) { k.exists = false; },
       {{0, none, true, L"", 1},
        {500, store(L"only:a.exe"), false, L"", 1},
        {990, none, false, L"", 1},
        {1000, none, true, L"only:a.exe", 2},
        {1010, store(L"all"), true, L"all", 2}}},
      {"value missing at first, then stored", none,
       {{0, none, true, L"", 1}, {10, store(L"except:b.exe"), true, L"except:b.exe", 1}}},
      {"value deleted", store(L"only:a.exe"),
       {{0, none, true, L"only:a.exe", 1},
        {10, [](FakeKey& k) { k.DeleteValue(); }, true, L"", 1},
        {20, none, false, L"", 1}}},
      {"the same text again, another value of the key changed", store(L"only:a.exe"),
       {{0, none, true, L"only:a.exe", 1},
        {10, store(L"only:a.exe"), false, L"", 1},
        {20, [](FakeKey& k) { k.ChangeOtherValue(); }, false, L"", 1},
        {30, store(L"all"), true, L"all", 1}}},
      {"notification refused: read, then looked at once a second",
       [](FakeKey& k) {
         k.Store(L"only:a.exe");
         k.armFails = true;
       },
       {{0, none, true, L"only:a.exe", 1},
        {10, store(L"except:b.exe"), false, L"", 1},
        {1000, none, true, L"except:b.exe", 2},
        {2000, none, false, L"", 3},
        {2010, [](FakeKey& k) { k.armFails = false; }, false, L"", 3},
        {3000, none, false, L"", 4},
        {3010, store(L"all"), true, L"all", 4}}},
      {"key deleted and made again", store(L"only:a.exe"),
       {{0, none, true, L"only:a.exe", 1},
        {10, [](FakeKey& k) { k.DeleteKey(); }, true, L"", 1},
        {20, none, false, L"", 1},
        {1000, none, false, L"", 2},
        {1500, store(L"only:b.exe"), false, L"", 2},
        {2000, none, true, L"only:b.exe", 3},
        {2010, store(L"all"), true, L"all", 3}}},
      {"value unreadable: as if missing", store(L"only:a.exe"),
       {{0, none, true, L"only:a.exe", 1},
        {10,
         [](FakeKey& k) {
           k.readFails = true;
           k.ChangeOtherValue();
         },
         true, L"", 1},
        {20,
         [](FakeKey& k) {
           k.readFails = false;
           k.Store(L"only:a.exe");
         },
         true, L"only:a.exe", 1}}},
      {"a change while the value is read is seen at the next look", store(L"only:a.exe"),
       {{0, none, true, L"only:a.exe", 1},
        {10,
         [](FakeKey& k) {
           k.Store(L"only:b.exe");
           k.afterRead = [](FakeKey& again) { again.Store(L"only:c.exe"); };
         },
         true, L"only:b.exe", 1},
        {20, none, true, L"only:c.exe", 1}}},
  };
  for (const Case& c : cases) {
    FakeKey key;
    c.setUp(key);
    RegistryWatch watch(key);
    for (const Step& s : c.steps) {
      s.then(key);
      std::wstring text = L"untouched";
      const bool changed = watch.Take(static_cast<uint64_t>(s.ms) * 1000 + 5000000, text);
      EXPECT_EQ(changed, s.changed) << c.what << " at " << s.ms << " ms";
      EXPECT_EQ(text, changed ? s.text : L"untouched") << c.what << " at " << s.ms << " ms";
      EXPECT_EQ(key.opens, s.opens) << c.what << " at " << s.ms << " ms";
    }
    EXPECT_EQ(watch.keyOpen(), key.open()) << c.what;
  }
}

// The key is closed with the watch: the worker's handle does not outlive it.
TEST(RegistryWatch, ClosesTheKeyItOpened) {
  FakeKey key;
  key.Store(L"all");
  {
    RegistryWatch watch(key);
    std::wstring text;
    ASSERT_TRUE(watch.Take(0, text));
    EXPECT_TRUE(key.open());
  }
  EXPECT_FALSE(key.open());
}

}  // namespace
}  // namespace velmora::engine
