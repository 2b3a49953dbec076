// The Windows device access against what Wine provides: no kernel-streaming
// audio filters, a real ksuser.dll, the system's error texts.
#include <gtest/gtest.h>

#include <windows.h>

#include "repeater/core/error_report.h"
#include "repeater/win/ks_access_win.h"

namespace repeater {
namespace {

TEST(WinKsAccess, ListsOnlyUsableFiltersWithinLimits) {
  WinKsAccess ks;
  for (int dir : {kInput, kOutput}) {
    for (const DeviceEntry& d : ks.ListDevices(dir)) {
      EXPECT_LE(d.name.size(), 259u);
      EXPECT_LE(d.path.size(), 259u);
      EXPECT_FALSE(d.path.empty());
      EXPECT_EQ(d.name.find("  "), std::string::npos);  // blanks collapsed
    }
  }
}

TEST(WinKsAccess, LoadsKsUserAtEveryStart) {
  WinKsAccess ks;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ks.Load()) << ks.last_report();
    EXPECT_NE(GetModuleHandleA("ksuser.dll"), nullptr);
    ks.Unload();
  }
}

TEST(WinKsAccess, MissingFilterFailsWithItsText) {
  WinKsAccess ks;
  ASSERT_TRUE(ks.Load());
  DeviceEndpoint ep;
  ep.direction = kOutput;
  ep.word = "output";
  WaveFormatExtensible f{};
  EXPECT_FALSE(ks.OpenEndpoint(ep, "\\\\?\\no#such#filter", f));
  EXPECT_EQ(ks.last_report().rfind("Cannot open filter device (0/", 0), 0u) << ks.last_report();
  EXPECT_EQ(ep.pin, nullptr);
  EXPECT_EQ(ep.filter, nullptr);
}

TEST(WinKsAccess, ErrorTextsKeepTheLastError) {
  WinKsAccess ks;
  SetLastError(1234);
  const std::string t = ks.ErrorText(ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_EQ(t.rfind("0/5 - ", 0), 0u) << t;
  EXPECT_GT(t.size(), 6u);
  EXPECT_NE(t.back(), ' ');
  EXPECT_EQ(t.find('\n'), std::string::npos);
  EXPECT_EQ(ks.ErrorText(kErrNoPin), "u99/1 - No appropriate pin found");
  EXPECT_EQ(ks.ErrorText(kErrSyncCompletion), "u99/2 - Overlapped DeviceIoControl returned TRUE");
}

}  // namespace
}  // namespace repeater
