// The states of the two device pages. OutputDevicePage plays the test sound
// through the MME repeater on each device of MmeDeviceList in turn, one step
// every 8 seconds; KsModePage walks the user through choosing, hearing and
// answering for a kernel-streaming device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "installer/core/device_lists.h"

namespace velmora::installer {

inline constexpr uint32_t kTestStepMs = 8000;

enum OutputPageState : int32_t { kOutputWaiting = 1, kOutputTesting = 2, kOutputTested = 3 };
enum KsPageState : int32_t { kKsChoose = 1, kKsWorks = 2, kKsTested = 3 };

class OutputTestCycle {
 public:
  // Test: the first step tests entry 0.
  size_t Start();
  // One timer tick: the entry to test now, or nothing when every entry of
  // the `count` has had its step (the cycle ends: state 3).
  std::optional<size_t> Tick(size_t count);
  // The page is shown anew: back to waiting for Test.
  void Reset() { state_ = kOutputWaiting; }
  int32_t State() const { return state_; }

 private:
  int32_t state_ = kOutputWaiting;
  size_t next_ = 0;
};

// An MmeDeviceList entry that is the loopback device itself (its name holds
// "Virtual", as in the DirectSound scan): the repeater records the loopback
// and must never play into it, or the sound goes round in a circle.
bool IsLoopbackOutput(const DeviceEntry& entry);

// Where the list stands when a test cycle ends (the cycle leaves it on the
// last entry tested, which may be the loopback): on the entry the user chose
// while the cycle ran when that is a real output, else on the first real
// waveOut device, else on the wave mapper, else where it is (`last`).
size_t SelectionAfterTest(const DeviceList& list, std::optional<size_t> userChoice, size_t last);

// The page's status text for its state (empty: none drawn).
std::wstring OutputStatusText(int32_t state, const std::wstring& nameUnderTest);

}  // namespace velmora::installer
