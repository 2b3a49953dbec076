// PlaybackCapture: the engine's source when the device scan finds no
// loopback capture device. Records what the default playback endpoint plays
// (the shared-mode audio client's loopback), converts it to the analysis'
// 44100 Hz 16-bit mono and hands it to the LevelAnalyzer in whole blocks as
// packets arrive; time without packets is fed as digital zero on the clock.
// It follows the user's output by itself: a changed default endpoint, an
// invalidated stream (unplugged, format changed, audio service restarted)
// or no endpoint at all are noticed within about half a second and the new
// default is opened; while there is none, one stop report goes out and then
// nothing.
//
// "Vibrate for": with a stored choice of programs the worker reads the
// default output's sessions (at once when the choice or the endpoints
// change, else every second), plans what to capture (vibrate_for.h) and
// opens one per-process loopback capture per entry of the plan, mixed to
// one sound; nothing chosen playing is silence on the clock. A plan whose
// captures cannot be opened falls back to the whole output until the plan
// changes.
//
// "Auto" delay: while the delay is automatic the delay units follow the
// output stream's reported latency (read when a stream opens and with every
// check of the default endpoint); this path has no lag of its own.
//
// The worker is woken by a timer, which also gives the silence clock its
// wakes while nothing plays; where loopback streams signal their packets
// (Windows 10 1703 on) a packet wakes it at once too.
//
// A stream that delivered nothing for a while is asked whether it still
// runs: a lost audio service can leave the packet calls answering "nothing
// waits" for ever, so without the question a stream that died between two
// packets would never be opened again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/engine_values.h"
#include "engine/core/level_analyzer.h"
#include "engine/core/mix_to_mono.h"
#include "engine/core/playback_seams.h"
#include "engine/core/registry_watch.h"
#include "engine/core/capture/block_feeder.h"
#include "engine/core/capture/silence_clock.h"
#include "engine/core/capture/stream_mix.h"

namespace velmora::engine {

// Loopback streams signal each packet from Windows 10 1703 (build 15063);
// before it the worker reads them on its timer only.
bool LoopbackSignalsPackets(const WindowsVersion& v);

class PlaybackCapture : private SampleSink {
 public:
  static constexpr int kWakeMs = 10;        // the read timer while capture is on
  static constexpr int kIdleWakeMs = 100;   // while capture is off
  static constexpr uint64_t kRetryUs = 250000;         // no endpoint: look again
  static constexpr uint64_t kDefaultCheckUs = 500000;  // is the default still ours?
  static constexpr int kMaxPacketsPerWake = 64;
  // Samples gathered before they go to the analysis in one chunk: packets
  // are analysed as they arrive, this only bounds a long burst.
  static constexpr size_t kFeedSamples = 40 * LevelAnalyzer::kBlockLength;

  static constexpr uint64_t kSessionCheckUs = 1000000;  // the sessions of a choice
  // The output's stream that delivered nothing for this long is asked
  // whether it still runs, and again as often while it stays quiet.
  static constexpr uint64_t kQuietCheckUs = 100000;

  // values, when given, carries the automatic delay (EngineValues::autoDelay).
  PlaybackCapture(const PlaybackSeams& seams, LevelAnalyzer& analyzer, VibrateHook& hook,
                  EngineValues* values = nullptr)
      : stream_(seams.stream), output_(seams.output), workerClock_(seams.clock),
        sessions_(seams.sessions), programCaptures_(seams.programs), choiceWatch_(seams.choiceKey), analyzer_(analyzer), hook_(hook), values_(values) {}
  ~PlaybackCapture();

  // Starts the worker once; true when it runs.
  bool Start();
  // HC_SetAudioCapture: records while on; the worker closes the stream
  // when it is switched off.
  void SetCapture(bool on);
  bool captureOn() const { return captureOn_.load(); }

  // One wake of the worker (the tests drive it directly).
  void RunOnce();
  void WorkerMain();
  // Runs on the worker after each wake (the engine looks at the devices).
  void SetAfterWake(std::function<void()> f) { afterWake_ = std::move(f); }
  // The engine records the loopback device from now on: nothing of this
  // source reaches the analysis any more, and the next wake closes its
  // streams. Safe from any thread; waits for a wake in progress.
  void Retire();
  bool retired() const { return retired_.load(); }
  // Device notifications the worker has taken so far.
  uint32_t deviceChanges() const { return deviceChanges_.load(); }

  bool streamOpen() const { return open_; }
  const std::wstring& endpoint() const { return id_; }
  int opens() const { return opens_; }
  uint64_t samplesAnalysed() const { return analysed_; }
  bool workerStarted() const { return workerStarted_; }
  // What is recorded now (WholeOutput also while nothing is open).
  const CapturePlan& plan() const { return plan_; }
  int processCapturesOpen() const;

 private:
  void Take(const int16_t* samples, size_t count) override;
  void FeedZeros(uint32_t samples);
  void Flush();
  // The feeder's chunks to the analysis.
  struct Analyse {
    PlaybackCapture& c;
    void operator()(const uint8_t* chunk, size_t bytes) const {
      c.analyzer_.AnalyzeChunk(chunk, bytes);
      c.analysed_ += bytes / sizeof(int16_t);
    }
  };
  void TryOpen(uint64_t now);
  void CloseStream();
  void LostDevice();
  // Reads every waiting packet; false when the stream is lost.
  bool Drain(bool& gotAudio);
  // True when the stream, quiet for kQuietCheckUs, says it no longer runs.
  bool QuietStreamLost(uint64_t now, bool gotAudio);

  // One per-process capture: its own conversion into its lane of the mix.
  struct Slot : SampleSink {
    Slot(PlaybackCapture& o, uint32_t i) : owner(o), index(i) {}
    void Take(const int16_t* samples, size_t count) override;
    PlaybackCapture& owner;
    uint32_t index;
    MixToMono mix;
    bool open = false;
    uint64_t lastAudioUs = 0;  // its last packet
    uint64_t checkUs = 0;      // last asked whether it still runs
  };
  void Replan(uint64_t now, bool changed);
  void RunWholeOutput(uint64_t now, bool changed);
  void RunProcesses(uint64_t now);
  void RunSilence(uint64_t now);
  bool OpenProcesses(uint64_t now);
  void CloseProcesses();
  void CloseAll();
  // The mix's sound to the analysis: what every capture has for the same
  // time (Pull), or everything waiting (Drain).
  void PullMix(uint64_t now);
  void DrainMix();
  void FollowLatency();

  LoopbackStream& stream_;
  DefaultOutput& output_;
  WorkerClock& workerClock_;
  OutputSessions& sessions_;
  ProgramCaptures& programCaptures_;
  RegistryWatch choiceWatch_;  // the stored "Vibrate for"
  LevelAnalyzer& analyzer_;
  VibrateHook& hook_;
  EngineValues* values_;
  MixToMono mix_;
  SilenceClock clock_;
  std::atomic<bool> captureOn_{false};
  std::function<void()> afterWake_;
  std::mutex run_;  // a wake, and Retire
  std::atomic<bool> retired_{false};
  std::atomic<uint32_t> deviceChanges_{0};
  bool workerStarted_ = false;
  bool open_ = false;
  bool noDeviceReported_ = false;
  std::wstring id_;
  uint64_t nextTryUs_ = 0;
  uint64_t lastCheckUs_ = 0;
  uint64_t lastPacketUs_ = 0;
  uint64_t quietCheckUs_ = 0;
  bool packetEventChosen_ = false;
  int opens_ = 0;
  uint64_t analysed_ = 0;
  BlockFeeder feeder_{kFeedSamples, LevelAnalyzer::kBlockLength};

  VibrateFor choice_;
  CapturePlan plan_;
  CapturePlan failedPlan_;   // captures that could not be opened
  bool haveFailedPlan_ = false;
  uint64_t sessionsCheckUs_ = 0;
  bool processesOpen_ = false;
  bool silenceRunning_ = false;
  uint64_t mixNowUs_ = 0;
  // The programs' captures on one time line; the silence clock, not the
  // mix, gives the time nothing arrives.
  StreamMix programs_{kSampleRate, false};
  std::unique_ptr<Slot> slots_[kMaxProcessCaptures];
};

}  // namespace velmora::engine
