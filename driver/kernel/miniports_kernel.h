// The port class objects of one cable: the wave miniport (IMiniportWavePci)
// over the cable's CableWave, its streams (IMiniportWavePciStream) over the
// CableStreams, and the topology miniport (IMiniportTopology) over the
// CableTopology. They translate between portcls' calls and records and the
// portable core; every decision is the core's.
#pragma once

#include "driver/core/control_adapter.h"
#include "driver/core/property_answers.h"
#include "driver/kernel/host_kernel.h"

namespace velmora::driver::kernel {

// Driver-wide values the miniports need.
struct MiniportContext {
  velmora::driver::Adapter* adapter;
  velmora::driver::MediaCategoryStore* names;
  HANDLE (NTAPI* currentProcessId)();  // resolved at load; null when unknown
  // The wave filters' volume for requests without a render stream: one
  // value kept for the whole driver.
  velmora::driver::FixedLevelTarget* driverLevels;
};

// Creates the wave and topology miniports of `cable` with a reference each
// (released by the caller after the ports took theirs).
NTSTATUS NewWaveMiniport(velmora::driver::Cable* cable, const MiniportContext* context, IMiniportWavePciK** out);
NTSTATUS NewTopologyMiniport(velmora::driver::Cable* cable, const MiniportContext* context, IMiniportTopologyK** out);

}  // namespace velmora::driver::kernel
