// The driverless capture's packet path under anything the audio client can
// hand it: any mix format (read or refused), packets of any length and
// bytes, packets marked silent, lost streams, a default output that comes,
// goes and changes, and "Vibrate for" choices with their programs' own
// captures. The analysis only ever gets whole samples, every level it
// hands on is a number of 0 or more, and the count analysed never goes back.
//
// Input: a script; each step takes an event byte and its values, then one
// wake of the worker and a step of the clock.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/level_analyzer.h"
#include "engine/core/playback_capture.h"
#include "engine/core/tests/playback_fakes.h"
#include "testing/fuzz_input.h"

using velmora::testing::Check;
using namespace velmora::engine;
using velmora::engine::testing::FakePlayback;

namespace {

class CheckingHook : public VibrateHook {
 public:
  void Vibrate(float level, int live) override {
    Check(std::isfinite(level) && level >= 0.0f);
    Check(live == 0 || live == 1);
  }
  bool StopReport() override {
    Vibrate(0.0f, 0);
    return true;
  }
};

const std::wstring kIds[] = {L"speakers", L"headset", L"hdmi"};

MixFormat FormatFrom(velmora::testing::FuzzInput& in) {
  const uint8_t pick = in.Byte();
  if (pick < 0xC0) {  // mostly formats an endpoint reports
    MixFormat f = FakePlayback::Float48kStereo();
    const uint32_t rates[] = {8000, 22050, 44100, 48000, 96000, 192000};
    f.rate = rates[pick % 6];
    f.channels = static_cast<uint16_t>(1 + (pick >> 3) % 8);
    if (pick & 0x40) {
      f.sample = MixFormat::Sample::kInteger;
      f.containerBits = (pick & 0x80) ? 16 : 24;
      f.validBits = f.containerBits;
    }
    f.blockAlign = static_cast<uint16_t>(f.channels * f.containerBits / 8);
    return f;
  }
  MixFormat f;  // and anything at all
  f.sample = in.Byte() & 1 ? MixFormat::Sample::kFloat : MixFormat::Sample::kInteger;
  f.rate = in.U32();
  f.channels = in.U16();
  f.containerBits = in.U16();
  f.validBits = in.U16();
  f.blockAlign = in.U16();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::testing::FuzzInput in(data, size);
  EngineValues values;
  values.LoadHighPass(kDefaultHighPassHz);
  values.LoadLowPass(kDefaultLowPassHz);
  CheckingHook hook;
  LevelAnalyzer analyzer(values, &hook);
  FakePlayback system;
  for (const std::wstring& id : kIds) system.endpoints[id].format = FormatFrom(in);
  system.defaultId = kIds[0];
  PlaybackCapture capture(system.seams(), analyzer, hook, &values);
  capture.SetCapture(true);
  uint64_t analysed = 0;
  for (int steps = 0; !in.done() && steps < 4000; ++steps) {
    const uint8_t op = in.Byte();
    const std::wstring& id = system.openId.empty() ? system.defaultId : system.openId;
    const uint16_t align = system.endpoints[id].format.blockAlign;
    switch (op % 10) {
      case 0:
      case 1:
      case 2: {  // a packet: whole frames of the bytes that follow
        if (align == 0 || align > 64) break;  // no stream opens with it (8 channels of 64 bits at most)
        const uint32_t frames = in.Below(2048);
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * align);
        const std::string given = in.Bytes(bytes.size());
        std::copy(given.begin(), given.end(), bytes.begin());
        if (!bytes.empty()) system.endpoints[id].packets.push_back(std::move(bytes));
        break;
      }
      case 3:
        system.QueueSilent(id, in.Below(4096));
        break;
      case 4:
        system.nextError = kFail;
        break;
      case 5: {  // the default output changes, or goes away
        const uint8_t which = in.Byte() % 4;
        system.defaultId = which == 3 ? L"" : kIds[which];
        system.deviceChange = true;
        if (in.Byte() & 1) system.endpoints[kIds[which % 3]].opens = !system.endpoints[kIds[which % 3]].opens;
        break;
      }
      case 6: {  // a choice and the sessions playing
        VibrateFor c;
        c.kind = static_cast<ProgramsKind>(in.Byte() % 3);
        if (c.kind != ProgramsKind::All) c.programs = {L"game.exe"};
        system.Choose(c);
        system.sessions.clear();
        for (int n = in.Byte() % 4; n > 0; --n) {
          AudioSession s;
          s.processId = 10 + in.Byte() % 4;
          s.parentProcessId = 10 + in.Byte() % 5;
          s.program = in.Byte() & 1 ? L"game.exe" : L"chat.exe";
          s.active = true;
          system.sessions.push_back(s);
          system.processes[{s.processId, false}];
          system.processes[{s.processId, true}];
        }
        system.version.build = in.Byte() & 1 ? 19045 : 18363;
        break;
      }
      case 7: {  // a program's packet (its captures are 48 kHz float stereo)
        const uint32_t pid = 10 + in.Byte() % 4;
        std::vector<uint8_t> bytes(8 * static_cast<size_t>(in.Below(1024)));
        const std::string given = in.Bytes(bytes.size());
        std::copy(given.begin(), given.end(), bytes.begin());
        if (!bytes.empty()) system.processes[{pid, (op & 0x80) != 0}].packets.push_back(std::move(bytes));
        break;
      }
      case 8:
        capture.SetCapture((op & 0x80) == 0);
        break;
      default:
        system.latencyUs = in.U32();
        break;
    }
    capture.RunOnce();
    Check(capture.samplesAnalysed() >= analysed);
    analysed = capture.samplesAnalysed();
    system.now += op & 0x40 ? in.Below(2000000) : PlaybackCapture::kWakeMs * 1000;
    system.log.clear();
  }
  capture.SetCapture(false);
  capture.RunOnce();
  return 0;
}
