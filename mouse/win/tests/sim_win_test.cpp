// The mouse module's Windows shell against the running mouse simulator
// (tools/mousesim), started by sim_wine_test.sh. The module runs exactly as on
// a user's machine except that VELMORA_MOUSE_SIM selects the simulator backend.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mouse/core/report.h"
#include "mouse/core/strength_code.h"
#include "mouse/win/mouse_win.h"

namespace velmora::mouse {
namespace {

std::string Env(const char* name) {
  char value[1024];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return (n > 0 && n < sizeof value) ? std::string(value, n) : std::string();
}

double NowMs() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// One command line to the simulator's control port; returns its reply.
std::string Control(const std::string& command) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  std::string reply;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(std::stoi(Env("VELMORA_MOUSESIM_CONTROL"))));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string line = command + "\n";
    send(s, line.data(), static_cast<int>(line.size()), 0);
    char c;
    while (recv(s, &c, 1, 0) == 1 && c != '\n') reply += c;
  }
  closesocket(s);
  WSACleanup();
  return reply;
}

struct LoggedReport {
  int conn;
  std::string hex;
  bool ok;
  std::string meaning;
};

// Report lines of the simulator's log (a Unix path, read through Wine's Z: drive).
std::vector<LoggedReport> Reports() {
  std::string path = "Z:" + Env("VELMORA_MOUSESIM_LOG");
  std::replace(path.begin(), path.end(), '/', '\\');
  std::ifstream in(path);
  std::vector<LoggedReport> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string time, kind, result;
    LoggedReport r;
    if (!(f >> time >> kind) || kind != "report") continue;
    f >> r.conn >> r.hex >> result;
    std::getline(f, r.meaning);
    if (!r.meaning.empty() && r.meaning[0] == ' ') r.meaning.erase(0, 1);
    r.ok = result == "ok";
    out.push_back(r);
  }
  return out;
}

std::string Hex(const MouseReport& r) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X", r[0], r[1], r[2], r[3], r[4]);
  return text;
}

class SimMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Env("VELMORA_MOUSE_SIM").empty()) << "run through sim_wine_test.sh";
    ASSERT_EQ(Control("refuse off"), "ok");
    ASSERT_EQ(Control("return"), "ok");
  }
};

TEST_F(SimMouse, ReportsArriveByteForByte) {
  auto link = CreateSystemMouseLink();
  auto mouse = CreateSystemMouseDevice();
  ASSERT_TRUE(link->IsOpen());
  ASSERT_TRUE(mouse->IsOpen());
  const std::size_t before = Reports().size();

  std::vector<std::pair<MouseReport, std::string>> want;
  for (int s : {0, 1, 50, 99, 100}) {
    const StrengthBytes sb = EncodeStrength(s);
    EXPECT_TRUE(link->SendCommand(ReportStrength, kStrengthMarker, sb.a, sb.b)) << s;
    want.push_back({BuildReport(ReportStrength, kStrengthMarker, sb.a, sb.b), "strength " + std::to_string(s)});
    Sleep(40);  // beyond the 20 ms rule even with a coarse tick count
  }
  const MouseReport settings = SettingsReport(true, 5, Poll500Hz, false);
  EXPECT_TRUE(mouse->SendCommand(settings[1], settings[2], settings[3], settings[4]));
  want.push_back({settings, "settings enabled 1 stage 5 test 0 rate 2"});
  MouseReport key{};
  ASSERT_TRUE(KeyButtonReport(2, true, ModifierBits(true, true, false), 0x3E, key));
  EXPECT_TRUE(mouse->SendCommand(key[1], key[2], key[3], key[4]));
  want.push_back({key, "key button 2 assigned 1 mods 3 usage 0x3e"});
  EXPECT_TRUE(mouse->SendCommand(ReportVibrate, VibrationSoft, 0, 0));
  want.push_back({BuildReport(ReportVibrate, 2, 0, 0), "vibrate type 2"});

  const auto got = Reports();
  ASSERT_EQ(got.size(), before + want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[before + i].hex, Hex(want[i].first)) << i;
    EXPECT_EQ(got[before + i].meaning, want[i].second) << i;
    EXPECT_TRUE(got[before + i].ok) << i;
  }
  // The engine and the application each hold their own connection.
  EXPECT_NE(got[before].conn, got[before + want.size() - 1].conn);
}

TEST_F(SimMouse, RoundTripFigures) {
  auto mouse = CreateSystemMouseDevice();
  ASSERT_TRUE(mouse->IsOpen());
  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    const double t0 = NowMs();
    ASSERT_TRUE(mouse->SendCommand(ReportVibrate, VibrationNormal, 0, 0));
    ms.push_back(NowMs() - t0);
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  std::printf("report round trip to the simulator: mean %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms\n",
              sum / ms.size(), ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
  RecordProperty("round_trip_median_ms", std::to_string(ms[ms.size() / 2]));
}

TEST_F(SimMouse, WatcherBringsBackAnUnpluggedMouse) {
  auto link = CreateSystemMouseLink();
  ASSERT_TRUE(link->IsOpen());
  const StrengthBytes sb = EncodeStrength(40);
  auto send = [&] { return link->SendCommand(ReportStrength, kStrengthMarker, sb.a, sb.b); };
  ASSERT_TRUE(send());
  Sleep(25);

  ASSERT_EQ(Control("vanish"), "ok");
  const double vanished = NowMs();
  double firstFailure = -1, back = -1, longestSend = 0;
  bool returned = false;
  while (NowMs() - vanished < 10000) {
    const double t0 = NowMs();
    const bool ok = send();
    longestSend = std::max(longestSend, NowMs() - t0);
    if (!ok && firstFailure < 0 && !returned) firstFailure = NowMs();
    if (ok && returned) {
      back = NowMs();
      break;
    }
    if (!returned && NowMs() - vanished > 500) {
      ASSERT_EQ(Control("return"), "ok");
      returned = true;
    }
    Sleep(25);
  }
  ASSERT_GE(firstFailure, 0) << "writes to a vanished mouse must fail";
  ASSERT_GE(back, 0) << "no report reached the mouse within 10 s of its return";
  std::printf("mouse back after %.0f ms from the first failed write (%.0f ms after it returned); longest send %.1f ms\n",
              back - firstFailure, back - vanished - 500, longestSend);
  // Up to 3 s until the watcher drops the stale handle, 3 s more to re-open;
  // some room for Wine's scheduling on a loaded machine.
  EXPECT_LE(back - firstFailure, 7000);
  EXPECT_LT(longestSend, 1500) << "a send must not hang while the mouse is gone";
  const auto got = Reports();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().meaning, "strength 40");
}

TEST_F(SimMouse, RefusedWriteIsRetriedOnceOnAFreshHandle) {
  auto mouse = CreateSystemMouseDevice();
  ASSERT_TRUE(mouse->IsOpen());

  ASSERT_EQ(Control("refuse next 1"), "ok");
  std::size_t before = Reports().size();
  EXPECT_TRUE(mouse->SendCommand(ReportVibrate, VibrationHard, 0, 0));
  auto got = Reports();
  ASSERT_EQ(got.size(), before + 2);
  EXPECT_FALSE(got[before].ok);
  EXPECT_TRUE(got[before + 1].ok);
  EXPECT_EQ(got[before].hex, "0092000000");
  EXPECT_EQ(got[before + 1].hex, "0092000000");
  EXPECT_NE(got[before].conn, got[before + 1].conn) << "the retry goes over a re-opened handle";

  ASSERT_EQ(Control("refuse on"), "ok");
  before = got.size();
  EXPECT_FALSE(mouse->SendCommand(ReportVibrate, VibrationHard, 0, 0));
  got = Reports();
  ASSERT_EQ(got.size(), before + 2) << "one retry, never more";
  EXPECT_FALSE(got[before].ok);
  EXPECT_FALSE(got[before + 1].ok);

  ASSERT_EQ(Control("refuse off"), "ok");
  EXPECT_TRUE(mouse->SendCommand(ReportVibrate, VibrationHard, 0, 0));
  EXPECT_EQ(Reports().size(), before + 3);
}

TEST(SystemHid, WithoutTheSimulatorNoMouseIsFoundAndNothingCrashes) {
  // Wine has hid.dll and SetupAPI but no such mouse: the real backend runs
  // its whole discovery and finds nothing.
  const std::string saved = Env("VELMORA_MOUSE_SIM");
  SetEnvironmentVariableA("VELMORA_MOUSE_SIM", nullptr);
  auto hid = CreateSystemHidApi();
  EXPECT_TRUE(hid->HasGetHidGuid());
  EXPECT_TRUE(hid->HasSetFeature());
  const HidGuid guid = hid->GetHidGuid();
  EXPECT_EQ(guid.data1, 0x4D1E55B2u);
  int listed = 0;
  EXPECT_TRUE(hid->EnumerateInterfaces(guid, [&](const std::wstring& path) {
    ++listed;
    EXPECT_FALSE(IsMousePath(path));
    return true;
  }));
  auto mouse = CreateSystemMouseDevice();
  EXPECT_FALSE(mouse->IsOpen());
  EXPECT_FALSE(mouse->SendCommand(ReportVibrate, 0, 0, 0));
  {
    auto link = CreateSystemMouseLink();
    EXPECT_FALSE(link->IsOpen());
    EXPECT_FALSE(link->SendCommand(ReportStrength, kStrengthMarker, 0x80, 0));
    const double t0 = NowMs();
    link.reset();
    EXPECT_LT(NowMs() - t0, 1000) << "teardown must not wait out the watcher's sleep";
  }
  if (!saved.empty()) SetEnvironmentVariableA("VELMORA_MOUSE_SIM", saved.c_str());
}

}  // namespace
}  // namespace velmora::mouse
