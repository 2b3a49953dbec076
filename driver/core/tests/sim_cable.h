// One cable's wave on the simulated host, set up as the adapter does (lock,
// mutex, wave), for the engine tests, the benchmark and the fuzz target. The
// owner applies its settings and calls wave.Shutdown() when it is done.
#pragma once

#include <cstdint>

#include "driver/core/cable_wave.h"
#include "driver/core/sim/sim_host.h"

namespace velmora::driver::test {

struct SimCable {
  sim::SimHost host;
  sim::SimWavePort port;
  RecursiveSpinLock lock;
  CountedMutex mutex;
  CableWave wave;

  // bootTime: the interrupt time the host starts at.
  explicit SimCable(uint64_t bootTime = 0) {
    host.SetTime(bootTime);
    lock.Init(&host);
    mutex.Init(&host);
    wave.Init({&host, &host, &host}, &lock, &mutex, &port);
  }
};

}  // namespace velmora::driver::test
