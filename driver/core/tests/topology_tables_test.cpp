// Topology tables per types mask, name GUIDs, display names and their
// registration, jack states.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "driver/core/topology_tables.h"

namespace velmora::driver {
namespace {

std::string Narrow(const char16_t* s) {
  std::string out;
  while (*s) out.push_back(static_cast<char>(*s++));
  return out;
}

// Media categories as a map of path -> display name; can refuse the n-th
// registration.
class FakeNames : public MediaCategoryStore {
 public:
  NtStatus Register(const Guid& g, const char16_t* name) override {
    if (failAt_ >= 0 && calls_++ == failAt_) return kStatusInsufficientResources;
    keys[PathOf(g)] = Narrow(name);
    return kStatusSuccess;
  }
  void Remove(const Guid& g) override { keys.erase(PathOf(g)); }
  static std::string PathOf(const Guid& g) {
    char16_t buf[128];
    EXPECT_TRUE(FormatMediaCategoryPath(g, buf, 128));
    return Narrow(buf);
  }
  void FailAt(int n) { failAt_ = n; calls_ = 0; }
  std::map<std::string, std::string> keys;

 private:
  int failAt_ = -1;
  int calls_ = 0;
};

TEST(Topology, CountsFollowTheTypesMask) {
  struct Case {
    uint32_t mask;
    uint32_t lines, pins, nodes, connections;
  };
  const Case cases[] = {{1, 2, 4, 5, 7}, {2, 2, 4, 5, 7}, {5, 3, 5, 7, 10}, {7, 4, 6, 9, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    CableTopology t;
    t.Init(0);
    t.SetTypesMask(c.mask);
    ASSERT_EQ(t.Build(false, nullptr), kStatusSuccess);
    EXPECT_EQ(t.LineCount(), c.lines);
    EXPECT_EQ(t.PinCount(), c.pins);
    EXPECT_EQ(t.NodeCount(), c.nodes);
    EXPECT_EQ(t.ConnectionCount(), c.connections);
  }
}

TEST(Topology, MaskFiveHasMicAndSpdifLines) {
  CableTopology t;
  t.Init(0);
  t.SetTypesMask(5);
  ASSERT_EQ(t.Build(true, nullptr), kStatusUnsuccessful);  // Vista needs a name store
  FakeNames names;
  ASSERT_EQ(t.Build(true, &names), kStatusSuccess);
  const char* expect[] = {"LineOut", "MicIn", "SpdifIn"};
  for (uint32_t i = 0; i < 3; ++i) EXPECT_STREQ(t.Line(i)->lineName, expect[i]);

  const TopologyLine* spdif = t.Line(2);
  EXPECT_EQ(spdif->type, kLineSpdif);
  EXPECT_EQ(spdif->pin, 4u);
  EXPECT_EQ(spdif->volumeNode, 5u);
  EXPECT_EQ(spdif->muteNode, 6u);
  EXPECT_TRUE(GuidEqual(*t.Pins()[4].category, kNodeTypeSpdif));
  EXPECT_TRUE(GuidEqual(*t.Nodes()[5].name, kGuidNull));
  EXPECT_TRUE(GuidEqual(*t.Nodes()[6].type, kNodeMute));

  // S/PDIF: pin 4 -> node 5 -> node 6 -> sum input 2.
  const Connection* c = t.Connections();
  EXPECT_EQ(c[7].fromNode, kFilterNode);
  EXPECT_EQ(c[7].fromPin, 4u);
  EXPECT_EQ(c[7].toNode, 5u);
  EXPECT_EQ(c[8].fromNode, 5u);
  EXPECT_EQ(c[8].toNode, 6u);
  EXPECT_EQ(c[9].fromNode, 6u);
  EXPECT_EQ(c[9].toNode, kTopoNodeSum);
  EXPECT_EQ(c[9].toPin, 2u);
}

TEST(Topology, SecondCableNamesAndRegistration) {
  CableTopology t;
  t.Init(1);
  FakeNames names;
  ASSERT_EQ(t.Build(true, &names), kStatusSuccess);
  EXPECT_EQ(Narrow(t.SubdeviceName()), "topo2");

  const TopologyLine* mic = t.Line(1);
  EXPECT_EQ(mic->type, kLineMicrophone);
  EXPECT_EQ(mic->nameGuid.data1, 0x30001001u);
  EXPECT_EQ(mic->nameGuid.data2, 0x3030);
  EXPECT_EQ(mic->nameGuid.data3, 0x11DB);
  EXPECT_EQ(Narrow(mic->displayName), "Mic 2");
  EXPECT_TRUE(GuidEqual(*t.Pins()[mic->pin].name, mic->nameGuid));

  const std::string micKey =
      "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\MediaCategories\\"
      "{30001001-3030-11db-bc7a-00001b40b067}";
  ASSERT_EQ(names.keys.count(micKey), 1u);
  EXPECT_EQ(names.keys[micKey], "Mic 2");
  // Output line (0x3000), mic (0x1000), line in (0x2000), S/PDIF (0x4000).
  EXPECT_EQ(names.keys.size(), 4u);
  EXPECT_EQ(names.keys[FakeNames::PathOf(LineNameGuid(0x3000, 1))], "Line 2");
  EXPECT_EQ(names.keys[FakeNames::PathOf(LineNameGuid(0x4000, 1))], "S/PDIF 2");
  EXPECT_TRUE(GuidEqual(*t.Pins()[kTopoPinSpeaker].category, kNodeTypeLineConnector));

  t.RemoveNames(&names);
  EXPECT_TRUE(names.keys.empty());
}

TEST(Topology, BeforeVistaNothingIsRegistered) {
  CableTopology t;
  t.Init(0);
  FakeNames names;
  ASSERT_EQ(t.Build(false, &names), kStatusSuccess);
  EXPECT_TRUE(names.keys.empty());
  EXPECT_TRUE(GuidEqual(t.Line(1)->nameGuid, kGuidNull));
  EXPECT_TRUE(GuidEqual(*t.Pins()[kTopoPinSpeaker].category, kNodeTypeSpeaker));
  EXPECT_TRUE(GuidEqual(*t.Pins()[kTopoPinSpeaker].name, kNameMasterVolume));
}

TEST(Topology, FailedRegistrationLeavesNoKeys) {
  CableTopology t;
  t.Init(0);
  FakeNames names;
  names.FailAt(2);
  EXPECT_EQ(t.Build(true, &names), kStatusInsufficientResources);
  EXPECT_TRUE(names.keys.empty());
}

TEST(Topology, JackConnectedByMask) {
  struct Case {
    uint32_t connected;
    bool mic, lineIn, spdif;
  };
  const Case cases[] = {{2, false, true, false}, {1, true, false, false}, {7, true, true, true}, {4, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connected);
    CableTopology t;
    t.Init(0);
    t.SetConnectedMask(c.connected);
    ASSERT_EQ(t.Build(false, nullptr), kStatusSuccess);
    EXPECT_TRUE(t.IsLineConnected(*t.LineByPin(kTopoPinSpeaker)));
    EXPECT_EQ(t.IsLineConnected(*t.LineByPin(3)), c.mic);
    EXPECT_EQ(t.IsLineConnected(*t.LineByPin(4)), c.lineIn);
    EXPECT_EQ(t.IsLineConnected(*t.LineByPin(5)), c.spdif);
    EXPECT_EQ(t.LineByPin(kTopoPinLineOut), nullptr);
  }
}

TEST(Topology, SubdeviceNamesForTwoCables) {
  char16_t buf[kSubdeviceNameChars];
  std::string names;
  for (uint32_t n = 1; n <= 2; ++n) {
    FormatSubdeviceName("topo", n, buf);
    names += Narrow(buf) + " ";
    FormatSubdeviceName("wave", n, buf);
    names += Narrow(buf) + " ";
  }
  EXPECT_EQ(names, "topo1 wave1 topo2 wave2 ");
  FormatSubdeviceName("wave", 4294967295u, buf);
  EXPECT_EQ(Narrow(buf), "wave4294967295");
}

}  // namespace
}  // namespace velmora::driver
