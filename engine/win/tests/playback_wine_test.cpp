// The playback-endpoint shell under Wine. Wine has no loopback capture of
// its own, so the tests register the loopback fixture
// (testing/fixtures/playback_loopback) for the endpoint enumerator's class;
// what the fixture records is the default sink's monitor. The sound comes
// from a render stream this test plays on the same endpoint.
#include <windows.h>
#include <mmdeviceapi.h>
#include <audioclient.h>
#include <audiopolicy.h>
#include <mmsystem.h>
#include <dsound.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "contracts/names.h"
#include "contracts/win/audio_ids_win.h"
#include "contracts/win/com_ptr_win.h"
#include "engine/core/playback_capture.h"
#include "engine/win/audio_sessions_win.h"
#include "engine/win/playback_win.h"
#include "testing/fixtures/playback_loopback/playback_loopback_fixture.h"

namespace velmora::engine {
namespace {

using contracts::ComPtr;
using contracts::kClsidEnumerator;
using contracts::kIidAudioClient;
using contracts::kIidEnumerator;
using contracts::kIidRenderClient;

bool SetValue(const std::wstring& sub, const wchar_t* name, const std::wstring& value) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// The fixture's class and the enumerator's TreatAs, for one test.
class FixtureRegistration {
 public:
  FixtureRegistration() {
    const std::wstring clsid = std::wstring(L"Software\\Classes\\CLSID\\") + PLAYBACK_FIXTURE_CLSID_TEXT;
    ok_ = SetValue(clsid + L"\\InprocServer32", nullptr, PLAYBACK_FIXTURE_DLL) &&
          SetValue(clsid + L"\\InprocServer32", L"ThreadingModel", L"Both") &&
          SetValue(TreatAs(), nullptr, PLAYBACK_FIXTURE_CLSID_TEXT);
  }
  ~FixtureRegistration() { Remove(); }
  // Also what a run that was killed left behind.
  static void Remove() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, TreatAs().c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                   (std::wstring(L"Software\\Classes\\CLSID\\") + PLAYBACK_FIXTURE_CLSID_TEXT).c_str());
  }
  bool ok() const { return ok_; }

 private:
  // The enumerator's class in its registry form, "{XXXXXXXX-...}".
  static std::wstring TreatAs() {
    wchar_t clsid[40] = {};
    StringFromGUID2(kClsidEnumerator, clsid, 40);
    return std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\TreatAs";
  }
  bool ok_ = false;
};

// A 1 kHz tone played on the default endpoint by a render stream of our
// own, for as long as the object lives.
class TonePlayer {
 public:
  explicit TonePlayer(float amplitude) : amplitude_(amplitude) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TonePlayer() {
    stop_ = true;
    thread_.join();
  }
  bool started() const { return started_; }

 private:
  void Run() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Play();
    CoUninitialize();
  }
  void Play() {
    ComPtr<IMMDeviceEnumerator> e;
    ComPtr<IMMDevice> d;
    ComPtr<IAudioClient> c;
    ComPtr<IAudioRenderClient> r;
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    if (SUCCEEDED(CoCreateInstance(kClsidEnumerator, nullptr, CLSCTX_ALL, kIidEnumerator,
                                   e.out())) &&
        SUCCEEDED(e->GetDefaultAudioEndpoint(eRender, eConsole, d.out())) &&
        SUCCEEDED(d->Activate(kIidAudioClient, CLSCTX_ALL, nullptr, c.out())) &&
        SUCCEEDED(c->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 1000000, 0, &f, nullptr)) &&
        SUCCEEDED(c->GetService(kIidRenderClient, r.out())) && SUCCEEDED(c->Start())) {
      started_ = true;
      UINT32 size = 0;
      c->GetBufferSize(&size);
      uint64_t n = 0;
      while (!stop_) {
        UINT32 padding = 0;
        c->GetCurrentPadding(&padding);
        const UINT32 room = size - padding;
        BYTE* p = nullptr;
        if (room > 0 && SUCCEEDED(r->GetBuffer(room, &p))) {
          auto* s = reinterpret_cast<int16_t*>(p);
          for (UINT32 i = 0; i < room; ++i, ++n)
            s[i] = static_cast<int16_t>(amplitude_ * 32767 * std::sin(2 * 3.14159265358979 * 1000.0 * n / 44100));
          r->ReleaseBuffer(room, 0);
        }
        Sleep(10);
      }
      c->Stop();
    }
  }
  float amplitude_;
  std::atomic<bool> stop_{false}, started_{false};
  std::thread thread_;
};

struct ComApartment {
  ComApartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComApartment() { CoUninitialize(); }
};

// The largest sample magnitude in what the loopback delivers within ms.
int LoudestWithin(WasapiPlayback& p, const MixFormat& f, int ms) {
  int loudest = 0;
  const uint64_t end = p.NowUs() + static_cast<uint64_t>(ms) * 1000;
  while (p.NowUs() < end) {
    LoopbackPacket packet;
    if (p.NextPacket(packet) < 0) return -1;
    if (packet.frames == 0) {
      Sleep(10);
      continue;
    }
    if (!packet.silent && f.sample == MixFormat::Sample::kFloat && f.containerBits == 32) {
      const float* s = reinterpret_cast<const float*>(packet.data);
      for (uint32_t i = 0; i < packet.frames * f.channels; ++i)
        loudest = std::max(loudest, static_cast<int>(std::fabs(s[i]) * 32767));
    } else if (!packet.silent && f.containerBits == 16) {
      const int16_t* s = reinterpret_cast<const int16_t*>(packet.data);
      for (uint32_t i = 0; i < packet.frames * f.channels; ++i) loudest = std::max(loudest, std::abs(int{s[i]}));
    }
    p.ReleasePacket(packet.frames);
  }
  return loudest;
}

TEST(PlaybackShell, WithoutTheFixtureWineOffersNoLoopbackAndOpenFailsCleanly) {
  FixtureRegistration::Remove();
  ComApartment com;
  WasapiPlayback p;
  std::wstring id;
  MixFormat f;
  EXPECT_FALSE(p.Open(id, f));
  LoopbackPacket packet;
  EXPECT_LT(p.NextPacket(packet), 0);  // nothing open
  EXPECT_FALSE(p.DefaultEndpointId().empty());
}

TEST(PlaybackShell, RecordsWhatTheDefaultEndpointPlays) {
  FixtureRegistration reg;
  ASSERT_TRUE(reg.ok());
  ComApartment com;
  WasapiPlayback p;
  std::wstring id;
  MixFormat f;
  ASSERT_TRUE(p.Open(id, f));
  EXPECT_EQ(id, p.DefaultEndpointId());
  EXPECT_GE(f.channels, 1);
  EXPECT_GT(f.rate, 0u);
  EXPECT_TRUE(MixToMono().SetUp(f)) << "a mix format the engine cannot read";
  EXPECT_LT(LoudestWithin(p, f, 300), 100) << "sound before anything plays";
  {
    TonePlayer tone(0.5f);
    int loudest = 0;
    for (int i = 0; i < 30 && loudest < 8000; ++i) loudest = std::max(loudest, LoudestWithin(p, f, 100));
    ASSERT_TRUE(tone.started());
    EXPECT_GT(loudest, 12000);  // half scale, give or take the mix
    EXPECT_LT(loudest, 20000);
  }
  p.Close();
  LoopbackPacket packet;
  EXPECT_LT(p.NextPacket(packet), 0);
}


// The fixture is seen by every program of the prefix: the ones that ask for
// no loopback (the multimedia library's wave output, DirectSound: the
// wizard's test sound, the application's Haptic Test) must work with it as
// without it.
std::vector<int16_t> Tone(float amplitude, int ms) {
  std::vector<int16_t> s(44100 * ms / 1000);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(amplitude * 32767 * std::sin(2 * 3.14159265358979 * 1000.0 * i / 44100));
  return s;
}

TEST(PlaybackFixture, OtherClientsPlayAsWithoutIt) {
  FixtureRegistration reg;
  ASSERT_TRUE(reg.ok());
  ComApartment com;
  WasapiPlayback loopback;
  std::wstring id;
  MixFormat f;
  ASSERT_TRUE(loopback.Open(id, f));
  const WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
  const std::vector<int16_t> tone = Tone(0.5f, 1500);

  // Wave output: the devices and the mapper describe themselves and play.
  const UINT devices = waveOutGetNumDevs();
  EXPECT_GE(devices, 1u);
  for (UINT i = 0; i < devices; ++i) {
    WAVEOUTCAPSW caps{};
    EXPECT_EQ(waveOutGetDevCapsW(i, &caps, sizeof caps), MMSYSERR_NOERROR) << "device " << i;
    EXPECT_GT(wcslen(caps.szPname), 0u);
  }
  WAVEOUTCAPSW mapper{};
  EXPECT_EQ(waveOutGetDevCapsW(WAVE_MAPPER, &mapper, sizeof mapper), MMSYSERR_NOERROR);
  EXPECT_LT(LoudestWithin(loopback, f, 300), 100) << "sound before anything plays";
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &wfx, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(tone.data()));
  header.dwBufferLength = static_cast<DWORD>(tone.size() * sizeof(int16_t));
  ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
  int loudest = 0;
  for (int i = 0; i < 10 && loudest < 8000; ++i) loudest = std::max(loudest, LoudestWithin(loopback, f, 100));
  EXPECT_GT(loudest, 8000) << "the wave output's tone did not play";
  waveOutReset(out);
  waveOutUnprepareHeader(out, &header, sizeof header);
  waveOutClose(out);
  Sleep(300);
  LoudestWithin(loopback, f, 200);

  // DirectSound: the default device plays a buffer.
  ComPtr<IDirectSound> ds;
  ASSERT_EQ(DirectSoundCreate(nullptr, ds.out(), nullptr), DS_OK);
  ASSERT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = static_cast<DWORD>(tone.size() * sizeof(int16_t));
  desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(&wfx);
  ComPtr<IDirectSoundBuffer> buffer;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, buffer.out(), nullptr), DS_OK);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  ASSERT_EQ(buffer->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
  std::memcpy(p1, tone.data(), n1);
  buffer->Unlock(p1, n1, p2, n2);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  loudest = 0;
  for (int i = 0; i < 10 && loudest < 8000; ++i) loudest = std::max(loudest, LoudestWithin(loopback, f, 100));
  EXPECT_GT(loudest, 8000) << "the DirectSound buffer did not play";
  buffer->Stop();
  buffer.reset();
  ds.reset();
  loopback.Close();
}

class LevelLog : public VibrateHook {
 public:
  void Vibrate(float level, int live) override {
    if (live == 1 && level > 0.0f) ++loud;
    if (live != 1) ++stops;
  }
  std::atomic<int> loud{0}, stops{0};
};

// The engine's source on its own worker, capture on. The worker runs until
// the process ends, as in the library: what it uses lives as long.
template <class Log>
struct Source {
  EngineValues values;
  Log log;
  LevelAnalyzer analyzer{values, &log};
  WasapiPlayback playback;
  PlaybackCapture capture{playback.seams(), analyzer, log, &values};
};

template <class Log>
Source<Log>& StartSource(bool autoDelay = false) {
  auto& s = *new Source<Log>;
  s.values.LoadHighPass(kDefaultHighPassHz);
  s.values.LoadLowPass(kDefaultLowPassHz);
  if (autoDelay) {
    s.values.autoDelay.store(true);
    s.values.delayUnits.store(50);
  }
  EXPECT_TRUE(s.capture.Start());
  s.capture.SetCapture(true);
  return s;
}

TEST(PlaybackShell, TheEngineSourceVibratesToTheToneOnItsWorker) {
  FixtureRegistration reg;
  ASSERT_TRUE(reg.ok());
  auto& s = StartSource<LevelLog>();
  Sleep(500);
  EXPECT_EQ(s.log.loud.load(), 0);
  {
    TonePlayer tone(0.5f);
    for (int i = 0; i < 300 && s.log.loud.load() < 10; ++i) Sleep(10);
    EXPECT_GE(s.log.loud.load(), 10);
  }
  // Quiet again: the silence rules end in the stop report.
  for (int i = 0; i < 400 && s.log.stops.load() == 0; ++i) Sleep(10);
  EXPECT_EQ(s.log.stops.load(), 1);
  s.capture.SetCapture(false);
}


// "Vibrate for" as the application stores it for this program.
constexpr wchar_t kChoiceKey[] = L"Software\\Orvalis\\engine.wine_playback\\Haptic";

void StoreChoice(const wchar_t* text) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kChoiceKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, contracts::kValueVibrateFor, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

TEST(PlaybackShell, ReadsTheChoiceTheSessionsTheVersionAndTheLatency) {
  FixtureRegistration reg;
  ASSERT_TRUE(reg.ok());
  ComApartment com;
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  EXPECT_EQ(ChoiceKeyPath(path), kChoiceKey);
  WasapiPlayback p;
  // The stored choice: read at the first call, again only when it changes
  // (the key's notification also wakes the worker's wait).
  StoreChoice(L"only:game.exe");
  PlaybackSeams seams = p.seams();
  RegistryWatch watch(seams.choiceKey);
  std::wstring text;
  ASSERT_TRUE(watch.Take(p.NowUs(), text));
  EXPECT_EQ(text, L"only:game.exe");
  EXPECT_FALSE(watch.Take(p.NowUs(), text));
  StoreChoice(L"except:chat.exe");
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    p.WaitMs(10);
    seen = watch.Take(p.NowUs(), text);
  }
  ASSERT_TRUE(seen);
  EXPECT_EQ(text, L"except:chat.exe");
  // The wait that took the notification leaves it to the watch, once: the
  // next waits sleep their time.
  StoreChoice(L"broken");
  const uint64_t waitFrom = p.NowUs();
  for (int i = 0; i < 3; ++i) p.WaitMs(50);
  EXPECT_GE(p.NowUs() - waitFrom, 90000u) << "a taken notification kept waking the wait";
  ASSERT_TRUE(watch.Take(p.NowUs(), text));
  VibrateFor c;
  ParseRegistryText(text, c);
  EXPECT_EQ(c, VibrateFor{}) << "a damaged value is All sound";

  // The real version, not the one the program's compatibility shims report.
  const WindowsVersion v = p.Version();
  printf("windows %u.%u.%u\n", v.major, v.minor, v.build);
  EXPECT_GE(v.major, 6u);
  EXPECT_GT(v.build, 0u);
  {
    // Our own render stream is a session of the default output.
    // Wine 8 cannot list sessions (its enumerator is not implemented): the
    // read fails cleanly there; where it can, our session is among them.
    TonePlayer tone(0.2f);
    bool listed = false, found = false;
    std::vector<AudioSession> sessions;
    for (int i = 0; i < 100 && !found; ++i) {
      Sleep(20);
      if (!p.ReadSessions(sessions)) {
        EXPECT_TRUE(sessions.empty());
        continue;
      }
      listed = true;
      for (const AudioSession& s : sessions)
        found |= s.processId == GetCurrentProcessId() && s.program == L"engine.wine_playback.exe" && s.active;
    }
    printf("sessions: %s\n", listed ? "listed" : "cannot be listed here");
    EXPECT_EQ(found, listed) << sessions.size() << " sessions";
  }
  // Wine has no per-process loopback: asking fails, and fails at once.
  MixFormat f;
  const uint64_t before = p.NowUs();
  EXPECT_FALSE(p.OpenProcess(0, ProcessCapture{GetCurrentProcessId(), false}, f));
  EXPECT_LT(p.NowUs() - before, 4000000u);
  LoopbackPacket packet;
  EXPECT_LT(p.NextProcessPacket(0, packet), 0);
  // The output's stream latency, from the open stream and without one.
  const int64_t idle = p.StreamLatencyUs();
  std::wstring id;
  ASSERT_TRUE(p.Open(id, f));
  const int64_t open = p.StreamLatencyUs();
  printf("stream latency: %lld us (open), %lld us (endpoint)\n", static_cast<long long>(open),
         static_cast<long long>(idle));
  EXPECT_GT(open, 0);
  EXPECT_LT(open, 1000000);
  EXPECT_GT(idle, 0);
  p.Close();
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orvalis\\engine.wine_playback");
}

// Wine 8 reports at most Windows 10 version 1903 (its "win10"), below the
// per-process loopback: under Wine the choice takes the older systems' path.
TEST(PlaybackShell, AChoiceOfProgramsAndTheAutoDelayOnTheWorker) {
  FixtureRegistration reg;
  ASSERT_TRUE(reg.ok());
  // A program that is not playing: the tone this test plays is not its sound.
  StoreChoice(L"only:game.exe");
  auto& s = StartSource<LevelLog>(true);
  const bool perProcess = ProcessLoopbackAvailable(s.playback.Version());
  printf("windows %u.%u.%u: %s\n", s.playback.Version().major, s.playback.Version().minor,
         s.playback.Version().build, perProcess ? "programs can be chosen" : "all sound only");
  {
    TonePlayer tone(0.5f);
    if (perProcess) {
      // Not chosen: no vibration, the analysis on the silence clock.
      Sleep(1500);
      EXPECT_EQ(s.log.loud.load(), 0) << "vibrated for a program not chosen";
      EXPECT_EQ(s.capture.plan().kind, CaptureKind::Silence);
    } else {
      // An older Windows records the whole output whatever is stored.
      for (int i = 0; i < 300 && s.log.loud.load() < 10; ++i) Sleep(10);
      EXPECT_GE(s.log.loud.load(), 10);
      EXPECT_TRUE(s.capture.plan().perProcessMissing);
    }
    EXPECT_EQ(s.capture.processCapturesOpen(), 0);
    // "All sound" from the menu: the worker records the output at once.
    StoreChoice(L"all");
    const int before = s.log.loud.load();
    for (int i = 0; i < 300 && s.log.loud.load() < before + 10; ++i) Sleep(10);
    EXPECT_GE(s.log.loud.load(), before + 10);
  }
  EXPECT_EQ(s.capture.plan().kind, CaptureKind::WholeOutput);
  // "Auto": the delay units follow the stream latency the shell reports.
  ComApartment com;
  WasapiPlayback probe;
  std::wstring id;
  MixFormat f;
  ASSERT_TRUE(probe.Open(id, f));
  EXPECT_EQ(s.values.delayUnits.load(), AutoDelayUnits(probe.StreamLatencyUs(), 0));
  probe.Close();
  s.capture.SetCapture(false);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orvalis\\engine.wine_playback");
}


// The sound server killed and started again while sound plays, round after
// round (run_recovery.sh does the killing): after each restart the engine
// records again within 2 s. The script names a folder in
// VELMORA_RECOVERY_DIR; it writes "back-N" once the server of round N runs
// and plays again, this test answers "seen-N" with the time it took.
class RecoveryLog : public VibrateHook {
 public:
  void Vibrate(float level, int live) override {
    if (live == 1 && level > 0.0f) lastLoudMs.store(GetTickCount64());
  }
  std::atomic<uint64_t> lastLoudMs{0};
};

bool FileThere(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteFileText(const std::wstring& path, const std::string& text) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

TEST(PlaybackRecovery, RecordsAgainAfterTheSoundServerRestarts) {
  const wchar_t* dir = _wgetenv(L"VELMORA_RECOVERY_DIR");
  const wchar_t* roundsText = _wgetenv(L"VELMORA_RECOVERY_ROUNDS");
  if (!dir || !roundsText) GTEST_SKIP() << "run by run_recovery.sh";
  const int rounds = _wtoi(roundsText);
  FixtureRegistration reg;
  ASSERT_TRUE(reg.ok());
  auto& s = StartSource<RecoveryLog>();
  const std::wstring folder = std::wstring(dir) + L"\\";
  for (int i = 0; i < 1000 && s.log.lastLoudMs.load() == 0; ++i) Sleep(10);
  ASSERT_NE(s.log.lastLoudMs.load(), 0u) << "the first sound did not vibrate";
  WriteFileText(folder + L"ready", "");
  int late = 0;
  for (int round = 1; round <= rounds; ++round) {
    const std::wstring back = folder + L"back-" + std::to_wstring(round);
    for (int i = 0; i < 6000 && !FileThere(back); ++i) Sleep(10);
    ASSERT_TRUE(FileThere(back)) << "round " << round << ": the script did not restart the server";
    const uint64_t since = GetTickCount64();
    const int opensBefore = s.capture.opens();
    uint64_t reopened = 0;
    while (s.log.lastLoudMs.load() <= since && GetTickCount64() - since < 5000) {
      if (!reopened && s.capture.opens() != opensBefore) reopened = GetTickCount64() - since;
      Sleep(5);
    }
    const uint64_t took = s.log.lastLoudMs.load() > since ? s.log.lastLoudMs.load() - since : 0;
    printf("round %d: %s %llu ms after the server came back (stream opened again after %llu ms)\n", round,
           took ? "vibrating again" : "NOT vibrating",
           static_cast<unsigned long long>(took ? took : GetTickCount64() - since),
           static_cast<unsigned long long>(reopened));
    fflush(stdout);
    if (took == 0 || took > 2000) ++late;
    WriteFileText(folder + L"seen-" + std::to_wstring(round), std::to_string(took));
  }
  EXPECT_EQ(late, 0) << "rounds without vibration within 2 s of the restart, of " << rounds;
  s.capture.SetCapture(false);
}

}  // namespace
}  // namespace velmora::engine
