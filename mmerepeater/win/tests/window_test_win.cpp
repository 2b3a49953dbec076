// The repeater window as its callers meet it: found by its title soon after
// the start, minimised and restored by WM_SYSCOMMAND, reporting the engine
// messages, closed by WM_CLOSE.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "contracts/messages.h"
#include "mmerepeater/win/tests/repeater_process_win.h"
#include "mmerepeater/win/ids.h"

using namespace velmora::mmerepeater::test;

namespace {

DWORD StoredIndex() {
  DWORD v = 0xFFFFFFFF, size = sizeof(v);
  RegGetValueW(HKEY_CURRENT_USER, velmora::contracts::kRepeaterKey, velmora::contracts::kValueMmeAudioIdx, RRF_RT_REG_DWORD, nullptr, &v, &size);
  return v;
}

// Picks an entry of the window's output list as the user would.
LRESULT ChooseInList(HWND wnd, const wchar_t* entry) {
  HWND list = GetDlgItem(wnd, IDC_OUTPUT_LIST);
  LRESULT sel = SendMessageW(list, CB_SELECTSTRING, WPARAM(-1), LPARAM(entry));
  SendMessageW(wnd, WM_COMMAND, MAKEWPARAM(IDC_OUTPUT_LIST, CBN_SELCHANGE), LPARAM(list));
  return sel;
}

TEST(RepeaterWindow, AnswersTheMessagesOfTheEngineAndTheWizard) {
  ASSERT_EQ(FindWindowW(nullptr, kRepeaterTitle), nullptr) << "a repeater is left over from an earlier run";
  // Play to the "Speakers" sink, never back into the loopback.
  ASSERT_TRUE(WarmUpDeviceList());
  ASSERT_NE(SelectOutput(L"Speakers"), 0u) << "Wine lists no wave-out device called Speakers";
  RepeaterProcess proc;
  DWORD t0 = GetTickCount();
  ASSERT_TRUE(proc.Start(BuiltRepeaterPath(), SW_SHOWMINIMIZED));  // as the engine starts it
  HWND wnd = WaitForWindow(5000);
  ASSERT_NE(wnd, nullptr);
  // Callers look once, 500 ms after the start.
  RecordProperty("window_ms", int(GetTickCount() - t0));
  EXPECT_LE(GetTickCount() - t0, 500u) << "callers give up after 500 ms";

  // Started minimised, like the engine's ShellExecuteW(SW_SHOWMINIMIZED).
  DWORD w0 = GetTickCount();
  while (!IsIconic(wnd) && GetTickCount() - w0 < 2000) Sleep(10);
  EXPECT_TRUE(IsIconic(wnd));

  SendMessageW(wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(wnd));
  EXPECT_TRUE(IsWindowVisible(wnd));
  SendMessageW(wnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(wnd));
  SendMessageW(wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(wnd));

  EXPECT_EQ(ControlText(wnd, IDC_ENGINE_TEXT), L"Engine: not connected");
  EXPECT_EQ(ControlText(wnd, IDC_INPUT_TEXT), L"Recording from: Monitor of Velmora Virtual Audi");
  EXPECT_EQ(ControlText(wnd, IDC_PLAYING_TEXT), L"Playing to: Speakers");

  struct Step {
    UINT msg;
    WPARAM wp;
    const wchar_t* text;
  } steps[] = {
      {velmora::contracts::kRmEngineInit, 0, L"Engine: running, sound capture off"},
      {velmora::contracts::kRmAudioCapture, 1, L"Engine: running, sound capture on"},
      {velmora::contracts::kRmVibrationWork, 2, L"Engine: running, sound capture on, vibration work 2"},
      {velmora::contracts::kRmAudioCapture, 0, L"Engine: running, sound capture off, vibration work 2"},
      {velmora::contracts::kRmEngineEnd, 0, L"Engine: ended, vibration work 2"},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(PostMessageW(wnd, s.msg, s.wp, 0));
    EXPECT_EQ(WaitForText(wnd, IDC_ENGINE_TEXT, s.text), s.text) << s.msg;
  }
  // Whatever the engine said, the repeater keeps recording and playing
  // (once it has opened the devices and checked the output for an echo).
  std::wstring latency;
  for (DWORD t = GetTickCount(); GetTickCount() - t < 3000; Sleep(20)) {
    latency = ControlText(wnd, IDC_LATENCY_TEXT);
    if (latency.rfind(L"Buffered: ", 0) == 0) break;
  }
  EXPECT_EQ(latency.rfind(L"Buffered: ", 0), 0u) << std::string(latency.begin(), latency.end());

  // The output list: entry i is "MMEAudioIdx" i; the loopback's own
  // playback side is not played into.
  const DWORD speakers = StoredIndex();
  EXPECT_EQ(SendMessageW(GetDlgItem(wnd, IDC_OUTPUT_LIST), CB_GETCURSEL, 0, 0), LRESULT(speakers));
  LRESULT loop = ChooseInList(wnd, L"Velmora Virtual Audio");
  ASSERT_GT(loop, 0);
  EXPECT_EQ(StoredIndex(), DWORD(loop));
  // Heard, not read from the name: the repeater listens for its own probe.
  std::wstring playing;
  for (DWORD t = GetTickCount(); GetTickCount() - t < 5000; Sleep(20)) {
    playing = ControlText(wnd, IDC_PLAYING_TEXT);
    if (playing.find(L"(the chosen device is the loopback itself)") != std::wstring::npos) break;
  }
  EXPECT_NE(playing.find(L"(the chosen device is the loopback itself)"), std::wstring::npos)
      << std::string(playing.begin(), playing.end());
  EXPECT_EQ(ChooseInList(wnd, L"Speakers"), LRESULT(speakers));
  EXPECT_EQ(StoredIndex(), speakers);
  EXPECT_EQ(WaitForText(wnd, IDC_PLAYING_TEXT, L"Playing to: Speakers"), L"Playing to: Speakers");

  SendMessageW(wnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(wnd)) << "the window is gone when SendMessage returns";
  EXPECT_EQ(proc.WaitExit(10000), 0);
}

}  // namespace
