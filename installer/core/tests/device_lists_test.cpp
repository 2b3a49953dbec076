// The device lists: the repeater's WM_COPYDATA text, the MME list and the
// DirectSound scan.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/core/device_lists.h"

namespace velmora::installer {
namespace {

std::wstring Widen(std::string_view s) { return std::wstring(s.begin(), s.end()); }

DeviceList Parse(const std::string& text, bool countZero = true) {
  // A buffer of exactly the announced size, so ASan sees any read past it.
  std::vector<char> bytes(text.begin(), text.end());
  if (countZero) bytes.push_back('\0');
  return ParseKsDeviceList(bytes.data(), bytes.size(), Widen);
}

TEST(KsDeviceList, TwoEntries) {
  const DeviceList list = Parse("A:p1,B:p2,");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, L"A");
  EXPECT_EQ(list[0].path, L"p1");
  EXPECT_EQ(list[0].index, 1);
  EXPECT_EQ(list[0].kind, kKsDevice);
  EXPECT_EQ(list[1].name, L"B");
  EXPECT_EQ(list[1].path, L"p2");
  EXPECT_EQ(list[1].index, 2);
}

TEST(KsDeviceList, Pieces) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::pair<std::wstring, std::wstring>> want;
  };
  const Case cases[] = {
      {"empty pieces are skipped", ",,A:p1,,", {{L"A", L"p1"}}},
      {"the first colon splits", "Sim Speakers:\\\\?\\sim#render:x,", {{L"Sim Speakers", L"\\\\?\\sim#render:x"}}},
      {"a piece without a colon keeps its place", "A,B:p2,", {{L"A", L""}, {L"B", L"p2"}}},
      {"no trailing comma", "A:p1", {{L"A", L"p1"}}},
      {"nothing", "", {}},
      {"an empty name", ":p,", {{L"", L"p"}}},
  };
  for (const Case& c : cases) {
    const DeviceList list = Parse(c.text);
    ASSERT_EQ(list.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].name, c.want[i].first) << c.what;
      EXPECT_EQ(list[i].path, c.want[i].second) << c.what;
      EXPECT_EQ(list[i].index, static_cast<int32_t>(i) + 1) << c.what;
    }
  }
}

TEST(KsDeviceList, Limits) {
  std::string many;
  for (int i = 0; i < 14; ++i) many += "D" + std::to_string(i) + ":p,";
  const DeviceList list = Parse(many);
  ASSERT_EQ(list.size(), kMaxDevices);
  EXPECT_EQ(list[9].name, L"D9");
  EXPECT_EQ(list[9].index, 10);

  const std::string longName(400, 'n'), longPath(300, 'p');
  const DeviceList cut = Parse(longName + ":" + longPath + ",B:q,");
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].name, std::wstring(255, L'n'));
  EXPECT_EQ(cut[0].path, std::wstring(255, L'p'));
  EXPECT_EQ(cut[1].name, L"B");
}

TEST(KsDeviceList, ReadsNoFurtherThanTheSize) {
  // Another process's text without its zero: the size ends it.
  const DeviceList unterminated = Parse("A:p1,B:p2", false);
  ASSERT_EQ(unterminated.size(), 2u);
  EXPECT_EQ(unterminated[1].path, L"p2");
  // A size shorter than the text.
  const char text[] = "A:p1,B:p2,";
  const DeviceList shortSize = ParseKsDeviceList(text, 6, Widen);
  ASSERT_EQ(shortSize.size(), 2u);
  EXPECT_EQ(shortSize[1].name, L"B");
  EXPECT_EQ(shortSize[1].path, L"");
  // A zero inside the size ends the text there.
  const char zero[] = "A:p1\0B:p2,";
  EXPECT_EQ(ParseKsDeviceList(zero, sizeof zero, Widen).size(), 1u);
  EXPECT_TRUE(ParseKsDeviceList(nullptr, 10, Widen).empty());
}

TEST(KsDeviceList, OncePerRun) {
  KsListReceiver receiver;
  EXPECT_TRUE(receiver.Accept());
  EXPECT_TRUE(receiver.Received());
  EXPECT_FALSE(receiver.Accept());
}

TEST(MmeDeviceList, WaveMapperFirst) {
  const DeviceList list = BuildMmeDeviceList({L"Wave Mapper", L"Speakers", L"Velmora Virtual Audio"});
  ASSERT_EQ(list.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].index, i);
    EXPECT_EQ(list[i].kind, kMmeDevice);
    EXPECT_TRUE(list[i].path.empty());
  }
  EXPECT_EQ(list[0].name, L"Wave Mapper");
  EXPECT_EQ(BuildMmeDeviceList(std::vector<std::wstring>(15, L"x")).size(), kMaxDevices);
}

TEST(DeviceScan, LoopbackAndTheRunWideCounter) {
  EXPECT_TRUE(NamesLoopbackDevice(L"Velmora Virtual Audio"));
  EXPECT_TRUE(NamesLoopbackDevice(L"Some Virtual Cable"));
  EXPECT_FALSE(NamesLoopbackDevice(L"virtual speakers"));
  EXPECT_FALSE(NamesLoopbackDevice(L"Speakers"));

  DeviceScan scan;
  EXPECT_FALSE(scan.OnDevice(false, L"Velmora Virtual Audio"));  // primary driver: no GUID
  EXPECT_FALSE(scan.LoopbackFound());
  EXPECT_TRUE(scan.OnDevice(true, L"virtual speakers"));
  EXPECT_FALSE(scan.LoopbackFound());
  for (int i = 1; i < DeviceScan::kMaxReports; ++i) EXPECT_TRUE(scan.OnDevice(true, L"Speakers"));
  EXPECT_EQ(scan.ReportsHandled(), 20);
  // Past 20 reports in a run nothing more is handled, not even the loopback.
  EXPECT_FALSE(scan.OnDevice(true, L"Velmora Virtual Audio"));
  EXPECT_FALSE(scan.LoopbackFound());

  DeviceScan found;
  EXPECT_TRUE(found.OnDevice(true, L"Velmora Virtual Audio"));
  for (int i = 0; i < 30; ++i) found.OnDevice(true, L"Speakers");
  EXPECT_TRUE(found.LoopbackFound());  // never cleared
}

}  // namespace
}  // namespace velmora::installer
