// The adapter of the loopback driver and its cables, free of kernel headers:
// the cable list, the control clients (one per open of the control
// interface), the adapter mutex, the power state and the driver-wide counts
// the control interface reports. The kernel glue creates one Adapter at
// StartDevice, wraps each cable's CableWave and CableTopology in its wave and
// topology miniports, and routes control opens, closes and requests here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "contracts/names.h"
#include "driver/core/atomics.h"
#include "driver/core/cable_wave.h"
#include "driver/core/cable_sync.h"
#include "driver/core/parameters.h"
#include "driver/core/topology_tables.h"

namespace velmora::driver {

class Adapter;
struct Cable;

// The WDM version the driver runs on, asked from the newest down: 6.0 ->
// 0x600 (Vista or later), 1.30 -> 0x502, 1.20 -> 0x501, 1.10 -> 0x500; 0
// when none answers (the driver then refuses to load).
using WdmVersionAvailable = bool (*)(uint8_t major, uint8_t minor);
uint32_t DetectWdmVersion(WdmVersionAvailable available);
inline bool IsVistaOrLater(uint32_t wdmVersion) { return wdmVersion >= 0x600; }

// The file name of an open of the control interface: "\" and the control
// reference string, compared case-sensitively. `bytes` is the counted
// UTF-16 length.
inline constexpr auto& kControlReference = velmora::contracts::kControlReferenceU16;
bool IsControlFileName(const char16_t* name, uint32_t bytes);

// What the adapter needs of the device beyond the kernel host's seams: the
// topology filter's audio interface of one cable disabled and enabled again
// so that the system reads its jack states anew.
class DeviceServices {
 public:
  virtual NtStatus RenewTopologyInterface(const char16_t* topologyName) = 0;

 protected:
  ~DeviceServices() = default;
};

// A second adapter (or a second start of a started one) is refused.
inline constexpr NtStatus kStatusAdapterExists = static_cast<NtStatus>(0xC000010Eu);

// What StartDevice needs of the port class driver: the adapter's power
// management registered, and one cable's ports, miniports, subdevices and
// physical connections.
class DeviceStarter {
 public:
  virtual NtStatus RegisterPowerManagement() = 0;
  virtual NtStatus StartCable(Cable* cable) = 0;

 protected:
  ~DeviceStarter() = default;
};

struct Cable : ListLink {
  uint32_t index;  // 0-based; the registry's "Cable N" is index + 1
  Adapter* adapter;
  CableWave wave;
  CableTopology topology;
  uint32_t maximumInstances;  // as loaded; a run-time change waits for a restart
  char16_t waveName[kSubdeviceNameChars];
  RecursiveSpinLock lock;
  CountedMutex mutex;
};

struct ControlClient : ListLink {
  uint32_t type;  // always 1
  Adapter* adapter;
  const void* fileObject;
  bool mayChange;  // administrator or local system: may change parameters
  NamedList irps;
};

class Adapter {
 public:
  // `host` serves the adapter's lists, clients and cables; `params` is the
  // driver's parameters (already loaded for the cable count); `devices` may
  // be null (tests without a device).
  void Init(const CableHost& host, DriverParameters* params, DeviceServices* devices, uint32_t cableCount,
            bool vistaOrLater);
  // Frees every client and cable; streams must be gone.
  void Shutdown();

  // StartDevice: power management, then every cable with its subdevices.
  // Refused with kStatusAdapterExists once started; after a failure the
  // adapter is unstarted again and a later call tries anew.
  NtStatus StartDevice(MediaCategoryStore* names, DeviceStarter& starter);
  bool Started() const { return started_; }

  // Creates the cable of `index` with its parameters and both tables (the
  // topology names registered in `names`, which may be null before Vista).
  NtStatus CreateCable(uint32_t index, MediaCategoryStore* names, Cable** out);
  Cable* FindCable(uint32_t index);
  uint32_t CableCount() const { return cableCount_; }
  uint32_t CablesCreated() const { return cables_.Count(); }

  // A wave stream of `cable`; the adapter counts it while it lives.
  NtStatus NewStream(Cable* cable, bool capture, const WaveFormatExtensible& format, PortStream* port,
                     uint32_t processId, CableStream** stream);
  void DestroyStream(Cable* cable, CableStream* stream);
  uint32_t ActiveStreams() const { return AtomicLoad(&activeStreams_); }

  // Open handles on the driver (kernel-streaming and control opens).
  void HandleOpened() { AtomicIncrement(&openHandles_); }
  void HandleClosed() { AtomicDecrement(&openHandles_); }
  uint32_t OpenHandles() const { return AtomicLoad(&openHandles_); }

  // Control clients, by the file object of their open.
  NtStatus AddClient(const void* fileObject, bool mayChange);
  ControlClient* FindClient(const void* fileObject);
  bool RemoveClient(const void* fileObject);
  uint32_t ClientCount() const { return clients_.Count(); }

  // IAdapterPowerManagement: a state in 1..4 other than the current one is kept.
  void PowerChangeState(uint32_t state) {
    if (state >= 1 && state <= 4) powerState_ = state;
  }
  uint32_t PowerState() const { return powerState_; }

  bool RestartNeeded() const { return params_->RestartNeeded(); }
  bool VistaOrLater() const { return vista_; }
  DriverParameters* Parameters() const { return params_; }
  DeviceServices* Devices() const { return devices_; }
  CountedMutex& Mutex() { return mutex_; }

 private:
  CableHost host_;
  DriverParameters* params_;
  DeviceServices* devices_;
  NamedList cables_;
  NamedList retired_;  // cables of failed starts, freed at Shutdown
  NamedList clients_;
  NamedList doneIrps_;
  CountedMutex mutex_;
  uint32_t powerState_;
  volatile uint32_t activeStreams_;
  volatile uint32_t openHandles_;
  uint32_t cableCount_;
  bool vista_;
  bool started_;
};

}  // namespace velmora::driver
