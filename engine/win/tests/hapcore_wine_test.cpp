// hapcore.dll under Wine, linked the way the control application links it.
// run_wine_tests.sh starts the mouse simulator, installs the repeater fixture
// at the MME repeater's fixed path and runs this program in phases.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "contracts/messages.h"
#include "contracts/names.h"
#include "engine/core/hapcore.h"

namespace {

using namespace velmora::contracts;

// ---- in-process stand-ins for the repeater windows ---------------------------

struct Received {
  std::string window;
  UINT msg;
  WPARAM wParam;
};

std::mutex g_mu;
std::vector<Received> g_received;

struct FixtureWindow {
  std::string name;
  std::atomic<bool> ignoreClose;
};

LRESULT CALLBACK FixtureProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* fw = reinterpret_cast<FixtureWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (fw && (msg == WM_CLOSE || msg == WM_SYSCOMMAND || (msg >= kRmEngineInit && msg <= kRmVibrationWork))) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_received.push_back({fw->name, msg, msg == WM_SYSCOMMAND ? (wp & 0xFFF0) : wp});
  }
  if (msg == WM_CLOSE && fw && fw->ignoreClose) return 0;
  if (msg == WM_NCDESTROY) PostQuitMessage(0);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A window on its own thread with its own message loop, as in another program.
class WindowThread {
 public:
  WindowThread(const wchar_t* title, std::string name, bool ignoreClose)
      : fw_{std::move(name), ignoreClose} {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, title, ready] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = FixtureProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"VelmoraEngineTestWindow";
      RegisterClassW(&wc);
      hwnd_ = CreateWindowExW(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                              nullptr, nullptr, wc.hInstance, nullptr);
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&fw_));
      ShowWindow(hwnd_, SW_SHOW);
      SetEvent(ready);
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    });
    WaitForSingleObject(ready, 5000);
    CloseHandle(ready);
  }
  ~WindowThread() {
    if (IsWindow(hwnd_)) {
      fw_.ignoreClose = false;
      PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    }
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }
  bool alive() const { return IsWindow(hwnd_) != FALSE; }

 private:
  FixtureWindow fw_;
  HWND hwnd_ = nullptr;
  std::thread thread_;
};

std::vector<std::string> MessagesFor(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mu);
  std::vector<std::string> out;
  for (const auto& r : g_received)
    if (r.window == name) out.push_back(std::to_string(r.msg) + ":" + std::to_string(r.wParam));
  return out;
}

// Posted messages arrive asynchronously: wait until the list has n entries
// (at most about 10 s, a bound for a fault rather than a guess at the time).
std::vector<std::string> WaitForMessages(const std::string& name, size_t n) {
  for (int i = 0; i < 1000 && MessagesFor(name).size() < n; ++i) Sleep(10);
  return MessagesFor(name);
}

void ClearMessages() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_received.clear();
}

using Msgs = std::vector<std::string>;
// One received message as WaitForMessages lists it: "<msg>:<wParam>".
std::string M(UINT msg, WPARAM wp) { return std::to_string(msg) + ":" + std::to_string(wp); }
// One message line of the repeater fixture's log.
std::string LogMsg(UINT msg, WPARAM wp) {
  return "msg=" + std::to_string(msg) + " wParam=" + std::to_string(wp);
}

// ---- exports that need no repeater --------------------------------------------

TEST(HapcoreValues, DefaultsClampsAndRoundTrips) {
  EXPECT_EQ(HC_GetDelay(), 0);
  EXPECT_EQ(HC_GetVibStage(), 9);
  EXPECT_EQ(HC_GetVibMode(), 0);
  EXPECT_EQ(HC_GetLowPassFreq(), 18000);
  EXPECT_EQ(HC_GetHighPassFreq(), 100);
  HC_SetDelay(25);
  EXPECT_EQ(HC_GetDelay(), 20);
  HC_SetDelay(5000);
  EXPECT_EQ(HC_GetDelay(), 1970);
  HC_SetVibStage(6);
  EXPECT_EQ(HC_GetVibStage(), 6);
  HC_SetVibMode(1);
  EXPECT_EQ(HC_GetVibMode(), 1);
  EXPECT_EQ(HC_GetLowPassFreq(), 18000);
  EXPECT_EQ(HC_GetHighPassFreq(), 100);
  HC_SetLowPassFreq(99999);  // out of range: stored as given, filter clamped
  EXPECT_EQ(HC_GetLowPassFreq(), 99999);
  HC_SetLowPassFreq(18000);
  EXPECT_EQ(HC_OutSoundDeviceCount(), 0);
  EXPECT_EQ(HC_GetSoundDeviceName(), 0);
  HC_SetDelay(0);
  HC_SetVibStage(9);
  HC_SetVibMode(0);
}

TEST(HapcoreValues, PreferredPlaybackDeviceInTheRegistry) {
  const wchar_t* key = kSoundMapperKey;
  RegDeleteKeyW(HKEY_CURRENT_USER, key);
  EXPECT_EQ(HC_GetDefaultSoundDevice(), nullptr);  // missing key
  HC_SetDefaultSoundDevice(nullptr);               // writes nothing
  EXPECT_EQ(HC_GetDefaultSoundDevice(), nullptr);
  HC_SetDefaultSoundDevice(L"Velmora Virtual Audio");  // creates the key
  const wchar_t* got = HC_GetDefaultSoundDevice();
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, L"Velmora Virtual Audio");

  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_WRITE, &k), ERROR_SUCCESS);
  const DWORD number = 7;
  RegSetValueExW(k, kSoundMapperPlayback, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  EXPECT_EQ(HC_GetDefaultSoundDevice(), nullptr);
  const wchar_t odd[] = L"Speakers";
  RegSetValueExW(k, kSoundMapperPlayback, 0, REG_SZ, reinterpret_cast<const BYTE*>(odd), 17);
  EXPECT_EQ(HC_GetDefaultSoundDevice(), nullptr);
  RegSetValueExW(k, kSoundMapperPlayback, 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), 0);
  EXPECT_EQ(HC_GetDefaultSoundDevice(), nullptr);  // empty
  RegCloseKey(k);
}

// Whether hid.dll was in the process once hapcore.dll's DllMain had run (the
// program's own globals are made after its libraries are initialised).
const bool g_hidAtLoad = GetModuleHandleW(L"hid.dll") != nullptr;

// The mouse link loads hid.dll at the first engine call, never at library
// load (under the loader lock), unless the simulator stands in for it; the
// driver script says which it expects, so a run "without hid.dll" is known to
// have really gone without it.
TEST(HapcoreValues, HidLibraryAsTheScriptExpects) {
  const char* want = std::getenv("VELMORA_EXPECT_HID");
  if (!want) GTEST_SKIP() << "run through run_wine_tests.sh";
  EXPECT_FALSE(g_hidAtLoad) << "hid.dll was loaded while the library loaded";
  HC_GetVibStage();
  EXPECT_EQ(GetModuleHandleW(L"hid.dll") != nullptr, std::string(want) == "loaded") << want;
}

// ---- the repeater messages ---------------------------------------------------

TEST(HapcoreRepeaters, InitAndEndWithRunningRepeaters) {
  ClearMessages();
  WindowThread ks(kKsRepeaterTitle, "KS", false);
  WindowThread mme(kMmeRepeaterTitle, "MME", /*ignoreClose=*/true);
  HC_SetAudioCapture(1);  // no repeater known yet: nothing posted
  HC_SetAudioCapture(0);

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(HC_Init(0));
  const auto initMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(initMs, 490);  // the fixed wait after WM_CLOSE
  EXPECT_LT(initMs, 3000);
  EXPECT_EQ(WaitForMessages("KS", 1), (Msgs{M(kWmClose, 0)}));
  for (int i = 0; i < 1000 && ks.alive(); ++i) Sleep(10);
  EXPECT_FALSE(ks.alive());
  // The MME window ignored WM_CLOSE, so it is kept: no launch, no minimise.
  EXPECT_EQ(WaitForMessages("MME", 2), (Msgs{M(kWmClose, 0), M(kRmEngineInit, 0)}));

  HC_SetAudioCapture(1);
  HC_SetVibrationWork(7);
  HC_SetAudioCapture(0);
  EXPECT_EQ(WaitForMessages("MME", 5), (Msgs{M(kWmClose, 0), M(kRmEngineInit, 0), M(kRmAudioCapture, 1),
                                               M(kRmVibrationWork, 7), M(kRmAudioCapture, 0)}));

  ClearMessages();
  HC_End();
  EXPECT_EQ(WaitForMessages("MME", 2), (Msgs{M(kWmClose, 0), M(kRmEngineEnd, 0)}));
}

// The repeater fixture is installed at the fixed path by the driver script.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(HapcoreRepeaters, InitLaunchesAMinimisedRepeaterAndEndClosesIt) {
  const char* log = std::getenv("VELMORA_REPEATER_LOG");
  if (!log) GTEST_SKIP() << "the repeater fixture is not installed (run through run_wine_tests.sh)";
  ASSERT_EQ(FindWindowW(nullptr, kMmeRepeaterTitle), nullptr);
  // Wine may take longer than the fixed 500 ms to start a process on a busy
  // machine; the engine then (correctly) reports false. Once the window
  // exists, the next HC_Init closes it and starts another copy.
  bool launched = HC_Init(0);
  for (int attempt = 0; attempt < 3 && !launched; ++attempt) {
    for (int i = 0; i < 300 && !FindWindowW(nullptr, kMmeRepeaterTitle); ++i) Sleep(10);
    launched = HC_Init(0);
  }
  ASSERT_TRUE(launched);
  HWND w = FindWindowW(nullptr, kMmeRepeaterTitle);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 1000 && Occurrences(ReadFile(log), "msg=" + std::to_string(kRmEngineInit) + " ") == 0; ++i) Sleep(10);
  std::string text = ReadFile(log);
  EXPECT_NE(text.find("event=start"), std::string::npos);
  EXPECT_NE(text.find(LogMsg(kWmSysCommand, kScMinimize)), std::string::npos) << text;
  EXPECT_NE(text.find(LogMsg(kRmEngineInit, 0)), std::string::npos) << text;
  EXPECT_TRUE(IsIconic(w));

  HC_AdvancedMenu();
  for (int i = 0; i < 1000 && IsIconic(w); ++i) Sleep(10);
  EXPECT_FALSE(IsIconic(w));  // restored: the repeater's own window is back

  HC_SetAudioCapture(1);
  for (int i = 0; i < 1000 && Occurrences(ReadFile(log), LogMsg(kRmAudioCapture, 1)) == 0; ++i) Sleep(10);
  EXPECT_EQ(Occurrences(ReadFile(log), LogMsg(kRmAudioCapture, 1)), 1u);

  HC_End();
  for (int i = 0; i < 1000 && IsWindow(w); ++i) Sleep(10);
  EXPECT_FALSE(IsWindow(w));
  text = ReadFile(log);
  EXPECT_GE(Occurrences(text, "msg=" + std::to_string(kWmClose) + " "), 1u);
  EXPECT_NE(text.find("event=exit"), std::string::npos);
}

// ---- sound into the loopback sink becomes strength reports ---------------------
// The driver script plays a tone after this phase signals readiness and checks
// the simulator's log; this side only runs the engine as the application does.

TEST(HapcoreSound, RunEngineWhileTheScriptPlays) {
  const char* ready = std::getenv("VELMORA_ENGINE_READY_FILE");
  const char* done = std::getenv("VELMORA_ENGINE_DONE_FILE");
  if (!ready || !done) GTEST_SKIP() << "run through run_wine_tests.sh";
  HC_Init(0);
  const char* delay = std::getenv("VELMORA_ENGINE_DELAY_MS");  // for measurements by hand
  HC_SetDelay(delay ? std::atoi(delay) : 0);
  HC_SetVibStage(9);
  HC_SetVibMode(1);
  HC_SetAudioCapture(1);
  { std::ofstream(ready) << "ready\n"; }
  bool finished = false;
  for (int i = 0; i < 3000 && !finished; ++i) {  // at most 30 s
    Sleep(10);
    finished = GetFileAttributesA(done) != INVALID_FILE_ATTRIBUTES;
  }
  EXPECT_TRUE(finished);
  HC_End();
  // The script may keep the sound playing after the end, to see that the
  // ended engine sends nothing more.
  if (const char* linger = std::getenv("VELMORA_ENGINE_LINGER_MS")) Sleep(std::atoi(linger));
}

}  // namespace
