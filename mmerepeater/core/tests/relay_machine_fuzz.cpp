// The relay machine under any sequence of what its devices can do: opens
// that work or fail, capture packets of any length and samples, any backlog,
// any padding an output reports (more than was written too), failures at
// any moment, the user choosing another output, a clock that jumps. Each
// write carries samples and fits the output's buffer, and the report stays
// within its ranges.
//
// Input: a script; each step an event byte and its values. The shell's
// order is kept: the machine hears of an open only after it asked for it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mmerepeater/core/device_choice.h"
#include "mmerepeater/core/relay_machine.h"
#include "testing/fuzz_input.h"

using velmora::testing::Check;
using namespace velmora::mmerepeater;

namespace {

const std::vector<std::wstring> kOutputs = {L"Default Sink", L"Velmora Virtual Audio", L"Speakers"};

struct Shell {
  RelayMachine& m;
  velmora::testing::FuzzInput& in;
  uint32_t now = 0;
  bool capOpen = false, outOpen = false;
  uint32_t buffer = 0;

  void Carry(const RelayMachine::Actions& actions) {
    for (const RelayAction& a : actions) {
      switch (a.kind) {
        case RelayAction::Kind::kOpenCapture:
          capOpen = in.Byte() % 4 != 0;
          m.CaptureOpened(capOpen, now);
          break;
        case RelayAction::Kind::kCloseCapture:
          capOpen = false;
          break;
        case RelayAction::Kind::kOpenOutput:
          Check(a.device >= kWaveMapper && a.device < static_cast<int>(kOutputs.size()));
          outOpen = in.Byte() % 4 != 0;
          buffer = 441 + in.Below(44100);
          m.OutputOpened(outOpen, buffer, in.Below(8820), now);
          break;
        case RelayAction::Kind::kCloseOutput:
          outOpen = false;
          break;
        case RelayAction::Kind::kResetOutput:
          break;
        case RelayAction::Kind::kWrite:
          Check(outOpen);
          Check(a.samples != nullptr && a.frames > 0 && a.frames <= buffer);
          break;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::testing::FuzzInput in(data, size);
  const int chosen = static_cast<int>(in.Byte() % 4) - 1;  // the mapper or a device
  RelayMachine m(RelayConfig{}, 0, kOutputs, chosen);
  Shell shell{m, in};
  std::vector<int16_t> packet;
  while (!in.done()) {
    const uint8_t op = in.Byte();
    switch (op % 8) {
      case 0:
        shell.Carry(m.Tick(shell.now));
        break;
      case 1: {  // a capture packet: the bytes that follow, as stereo frames
        if (!shell.capOpen) break;
        const size_t frames = in.Below(2048);
        packet.assign(frames * 2, 0);
        for (int16_t& s : packet) s = static_cast<int16_t>(in.U16());
        m.Captured(packet.data(), frames);
        break;
      }
      case 2:
        if (shell.capOpen) shell.Carry(m.CaptureChecked(in.Below(44100), shell.now));
        break;
      case 3:
        if (shell.capOpen) shell.Carry(m.CaptureFailed(shell.now));
        break;
      case 4:
        if (shell.outOpen) shell.Carry(m.OutputPadding(in.Below(2 * shell.buffer), shell.now));
        break;
      case 5:
        if (shell.outOpen) shell.Carry(m.OutputFailed(shell.now));
        break;
      case 6:
        shell.Carry(m.Choose(static_cast<int>(in.Byte() % 4) - 1));
        break;
      default:
        shell.now += op & 0x80 ? in.U32() % 600000 : 10;
        break;
    }
    const RelayReport r = m.Report();
    Check(std::isfinite(r.bufferedMs) && r.bufferedMs >= 0.0);
    Check(std::isfinite(r.fifoMs) && std::isfinite(r.outputMs));
    for (int c = 0; c < 2; ++c) Check(std::isfinite(r.bar[c]) && std::isfinite(r.peakDb[c]));
  }
  return 0;
}
