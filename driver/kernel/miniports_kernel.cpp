#include "driver/kernel/miniports_kernel.h"

#include "driver/core/filter_wave.h"
#include "driver/core/intersection_format.h"
#include "driver/core/property_answers.h"
#include "driver/core/property_filters.h"
#include "driver/core/property_tables.h"

namespace velmora::driver::kernel {
namespace {

using velmora::driver::Cable;
using velmora::driver::CableStream;
using velmora::driver::PropertyRequest;

PropertyRequest Plain(PcPropertyRequest* r) {
  return PropertyRequest{r->Verb & (velmora::driver::kPropGet | velmora::driver::kPropSet | velmora::driver::kPropBasicSupport),
                         static_cast<const uint8_t*>(r->Instance), r->InstanceSize,
                         static_cast<uint8_t*>(r->Value), r->ValueSize};
}

NTSTATUS Finish(PcPropertyRequest* r, const PropertyRequest& p, NTSTATUS s) {
  // portcls completes the request with ValueSize bytes (or the needed size
  // for an overflow answer).
  r->ValueSize = (NT_SUCCESS(s) || s == static_cast<NTSTATUS>(velmora::driver::kStatusBufferOverflow)) ? p.valueSize : 0;
  return s;
}

const velmora::driver::KsDataRange* const kStreamRanges[] = {&velmora::driver::kWaveStreamRange.DataRange};
const velmora::driver::KsDataRange* const kAnalogRanges[] = {&velmora::driver::kAnalogRange};

void FillPin(PcPinDescriptor* out, const velmora::driver::PinDescriptor& in, const PcAutomationTable* automation) {
  RtlZeroMemory(out, sizeof(*out));
  out->MaxGlobalInstanceCount = in.maxGlobalInstances;
  out->MaxFilterInstanceCount = in.maxFilterInstances;
  out->MinFilterInstanceCount = 0;
  out->AutomationTable = automation;
  KsPinDescriptor& k = out->KsPinDescriptor;
  const bool streaming = in.range == velmora::driver::RangeKind::kStreaming;
  k.DataRangesCount = 1;
  k.DataRanges = streaming ? kStreamRanges : kAnalogRanges;
  k.DataFlow = in.dataFlow;
  k.Communication = in.communication;
  k.Category = &AsGuid(*in.category);
  k.Name = in.name != nullptr ? &AsGuid(*in.name) : nullptr;
}

// ---- reference-counted base --------------------------------------------------
template <class Interface>
class Counted : public Interface {
 public:
  ULONG LOOM_STD AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG LOOM_STD Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) Destroy();
    return static_cast<ULONG>(left);
  }

 protected:
  virtual void Destroy() = 0;
  volatile LONG refs_ = 1;
};

// ---- wave miniport -------------------------------------------------------------
class WaveMiniport;

// The cable's IPortWavePci::Notify for the engine's tick.
class WaveNotifier final : public velmora::driver::WavePort {
 public:
  void Notify() override {
    if (port != nullptr && group != nullptr) port->Notify(group);
  }
  IPortWavePciK* port = nullptr;
  IServiceGroupK* group = nullptr;
};

class WaveStream final : public Counted<IMiniportWavePciStreamK> {
 public:
  // The port stream as the core sees it.
  class Port final : public velmora::driver::PortStream {
   public:
    velmora::driver::NtStatus GetMapping(uint64_t tag, uint64_t* physical, uint8_t** va, uint32_t* bytes,
                              uint32_t* flags) override {
      PHYSICAL_ADDRESS pa;
      PVOID v = nullptr;
      ULONG n = 0, f = 0;
      const NTSTATUS s = stream->GetMapping(reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(tag)), &pa, &v, &n, &f);
      if (!NT_SUCCESS(s)) return s;
      *physical = static_cast<uint64_t>(pa.QuadPart);
      *va = static_cast<uint8_t*>(v);
      *bytes = n;
      *flags = f;
      return s;
    }
    velmora::driver::NtStatus ReleaseMapping(uint64_t tag) override {
      return stream->ReleaseMapping(reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(tag)));
    }
    void Release() override {
      if (stream != nullptr) stream->Release();
      stream = nullptr;
    }
    IPortWavePciStreamK* stream = nullptr;
  };

  WaveStream(Cable* cable, IPortWavePciStreamK* portStream) : cable_(cable) {
    port_.stream = portStream;
    portStream->AddRef();
  }

  NTSTATUS Create(bool capture, const velmora::driver::WaveFormatExtensible& format, uint32_t processId) {
    return cable_->adapter->NewStream(cable_, capture, format, &port_, processId, &stream_);
  }
  CableStream* Core() const { return stream_; }

  NTSTATUS LOOM_STD QueryInterface(REFGUID iid, PVOID* object) override {
    if (SameGuid(iid, kguid::IUnknown) || SameGuid(iid, kguid::IMiniportWavePciStream)) {
      *object = static_cast<IMiniportWavePciStreamK*>(this);
      AddRef();
      return STATUS_SUCCESS;
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  NTSTATUS LOOM_STD SetFormat(velmora::driver::KsDataFormat* format) override {
    velmora::driver::WaveFormatExtensible f;
    const NTSTATUS s = velmora::driver::ParseStreamFormat(format, format != nullptr ? format->FormatSize : 0, &f);
    return NT_SUCCESS(s) ? stream_->SetFormat(f) : s;
  }
  NTSTATUS LOOM_STD SetState(ULONG state) override { return stream_->SetState(state); }
  NTSTATUS LOOM_STD GetPosition(PULONGLONG position) override {
    uint64_t p = 0;
    const NTSTATUS s = stream_->GetPosition(&p);
    *position = p;
    return s;
  }
  NTSTATUS LOOM_STD NormalizePhysicalPosition(PLONGLONG position) override {
    int64_t p = *position;
    const NTSTATUS s = stream_->NormalizePhysicalPosition(&p);
    *position = p;
    return s;
  }
  NTSTATUS LOOM_STD GetAllocatorFraming(velmora::driver::AllocatorFraming* framing) override {
    return stream_->GetAllocatorFraming(framing);
  }
  NTSTATUS LOOM_STD RevokeMappings(PVOID first, PVOID last, PULONG revoked) override {
    *revoked = stream_->RevokeMappings(reinterpret_cast<ULONG_PTR>(first), reinterpret_cast<ULONG_PTR>(last));
    return STATUS_SUCCESS;
  }
  void LOOM_STD MappingAvailable() override { stream_->MappingAvailable(); }
  void LOOM_STD Service() override {}

 private:
  void Destroy() override {
    if (stream_ != nullptr) cable_->adapter->DestroyStream(cable_, stream_);  // releases the port stream
    port_.Release();
    PoolFree(this);
  }

  Cable* cable_;
  Port port_;
  CableStream* stream_ = nullptr;
};

NTSTATUS NTAPI WaveProperty(PcPropertyRequest* r);

// A portcls automation table built from one of the core's property tables.
struct Automation {
  PcPropertyItem items[velmora::driver::kMaxPropertiesPerTable];
  PcAutomationTable table;

  void Build(const velmora::driver::PropertyTable& t, PcPropertyHandler handler) {
    for (ULONG i = 0; i < t.count; ++i) items[i] = {&AsGuid(*t.items[i].set), t.items[i].id, t.items[i].flags, handler};
    table = {sizeof(PcPropertyItem), t.count, items, 0, 0, nullptr, 0, 0, nullptr, 0};
  }
};

class WaveMiniport final : public Counted<IMiniportWavePciK> {
 public:
  WaveMiniport(Cable* cable, const MiniportContext* context) : cable_(cable), context_(context) {
    filterAutomation_.Build(velmora::driver::WaveFilterProperties(), WaveProperty);
    bridgeAutomation_.Build(velmora::driver::WaveBridgePinProperties(), WaveProperty);
    for (ULONG i = 0; i < velmora::driver::kWavePinCount; ++i)
      FillPin(&pins_[i], velmora::driver::kWavePins[i], velmora::driver::IsStreamingPin(i) ? nullptr : &bridgeAutomation_.table);
    for (ULONG i = 0; i < velmora::driver::kWaveNodeCount; ++i) {
      nodeAutomation_[i].Build(velmora::driver::WaveNodeProperties(i), WaveProperty);
      nodes_[i] = {0, &nodeAutomation_[i].table, &AsGuid(*velmora::driver::kWaveNodes[i].type), nullptr};
    }
    for (ULONG i = 0; i < velmora::driver::kWaveConnectionCount; ++i) {
      const velmora::driver::Connection& c = velmora::driver::kWaveConnections[i];
      connections_[i] = {c.fromNode, c.fromPin, c.toNode, c.toPin};
    }
    description_ = {0,
                    &filterAutomation_.table,
                    sizeof(PcPinDescriptor),
                    velmora::driver::kWavePinCount,
                    pins_,
                    sizeof(PcNodeDescriptor),
                    velmora::driver::kWaveNodeCount,
                    nodes_,
                    velmora::driver::kWaveConnectionCount,
                    connections_,
                    0,
                    nullptr};
  }

  Cable* GetCable() const { return cable_; }
  velmora::driver::FixedLevelTarget& DriverLevels() { return *context_->driverLevels; }

  NTSTATUS LOOM_STD QueryInterface(REFGUID iid, PVOID* object) override {
    if (SameGuid(iid, kguid::IUnknown) || SameGuid(iid, kguid::IMiniport) || SameGuid(iid, kguid::IMiniportWavePci)) {
      *object = static_cast<IMiniportWavePciK*>(this);
      AddRef();
      return STATUS_SUCCESS;
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }

  NTSTATUS LOOM_STD GetDescription(const PcFilterDescriptor** description) override {
    *description = &description_;
    return STATUS_SUCCESS;
  }

  NTSTATUS LOOM_STD DataRangeIntersection(ULONG pin, velmora::driver::KsDataRange* client, velmora::driver::KsDataRange*, ULONG outputLength,
                                          PVOID result, PULONG resultLength) override {
    if (!velmora::driver::IsStreamingPin(pin) || client == nullptr) return STATUS_NOT_IMPLEMENTED;
    uint32_t length = 0;
    const NTSTATUS s = velmora::driver::DataRangeIntersection(client, client->FormatSize, cable_->wave.OfferedRange(), result,
                                                   outputLength, &length);
    *resultLength = length;
    return s;
  }

  NTSTATUS LOOM_STD Init(IUnknownK*, IResourceListK*, IPortWavePciK* port, IServiceGroupK** serviceGroup) override {
    *serviceGroup = nullptr;  // the cable notifies its own group after each tick
    port->AddRef();
    notifier_.port = port;
    NTSTATUS s = PcNewServiceGroup(&notifier_.group, nullptr);
    if (!NT_SUCCESS(s)) return s;
    s = port->NewMasterDmaChannel(&dma_, nullptr, NonPagedPool, nullptr, TRUE, TRUE, TRUE, FALSE, Width32Bits,
                                  MaximumDmaSpeed, 0x10000, 0);
    if (!NT_SUCCESS(s)) return s;
    for (ULONG i = 0; i < velmora::driver::kWavePinCount; ++i) {
      if (!velmora::driver::IsStreamingPin(i)) continue;
      pins_[i].MaxGlobalInstanceCount = cable_->maximumInstances;
      pins_[i].MaxFilterInstanceCount = cable_->maximumInstances;
    }
    cable_->wave.SetPort(&notifier_);
    return STATUS_SUCCESS;
  }

  NTSTATUS LOOM_STD NewStream(IMiniportWavePciStreamK** stream, IUnknownK*, POOL_TYPE, IPortWavePciStreamK* portStream,
                              ULONG pin, BOOLEAN capture, velmora::driver::KsDataFormat* format, IDmaChannelK** dma,
                              IServiceGroupK** serviceGroup) override {
    *stream = nullptr;
    if (!velmora::driver::IsStreamingPin(pin) || format == nullptr) return STATUS_INVALID_PARAMETER;
    velmora::driver::WaveFormatExtensible f;
    NTSTATUS s = velmora::driver::ParseStreamFormat(format, format->FormatSize, &f);
    if (!NT_SUCCESS(s)) return s;
    const uint32_t pid = context_->currentProcessId != nullptr
                             ? static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(context_->currentProcessId()))
                             : 0;
    void* memory = PoolAlloc(sizeof(WaveStream));
    if (memory == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    WaveStream* ws = new (memory) WaveStream(cable_, portStream);
    s = ws->Create(capture != FALSE, f, pid);
    if (!NT_SUCCESS(s)) {
      ws->Release();
      return s;
    }
    *stream = ws;
    if (dma_ != nullptr) dma_->AddRef();
    *dma = dma_;
    notifier_.group->AddRef();
    *serviceGroup = notifier_.group;
    return STATUS_SUCCESS;
  }

  void LOOM_STD Service() override {}

 private:
  void Destroy() override {
    cable_->wave.SetPort(nullptr);
    if (dma_ != nullptr) dma_->Release();
    if (notifier_.group != nullptr) notifier_.group->Release();
    if (notifier_.port != nullptr) notifier_.port->Release();
    PoolFree(this);
  }

  Cable* cable_;
  const MiniportContext* context_;
  WaveNotifier notifier_;
  IDmaChannelK* dma_ = nullptr;
  Automation filterAutomation_;
  Automation bridgeAutomation_;
  Automation nodeAutomation_[velmora::driver::kWaveNodeCount];
  PcPinDescriptor pins_[velmora::driver::kWavePinCount];
  PcNodeDescriptor nodes_[velmora::driver::kWaveNodeCount];
  PcConnectionDescriptor connections_[velmora::driver::kWaveConnectionCount];
  PcFilterDescriptor description_;
};

// portcls' (set, id) as the core names the property.
velmora::driver::FilterProperty Which(const PcPropertyItem* item) {
  return velmora::driver::FilterPropertyOf(*reinterpret_cast<const velmora::driver::Guid*>(item->Set), item->Id);
}

NTSTATUS NTAPI WaveProperty(PcPropertyRequest* r) {
  if (r == nullptr || r->MajorTarget == nullptr || r->PropertyItem == nullptr) return STATUS_INVALID_PARAMETER;
  WaveMiniport* m = static_cast<WaveMiniport*>(static_cast<IMiniportWavePciK*>(r->MajorTarget));
  WaveStream* ws =
      r->MinorTarget != nullptr ? static_cast<WaveStream*>(static_cast<IMiniportWavePciStreamK*>(r->MinorTarget))
                                : nullptr;
  PropertyRequest p = Plain(r);
  const NTSTATUS s = velmora::driver::AnswerWaveProperty(Which(r->PropertyItem), p, *m->GetCable(),
                                              ws != nullptr ? ws->Core() : nullptr, m->DriverLevels());
  return Finish(r, p, s);
}

// ---- topology miniport --------------------------------------------------------------
NTSTATUS NTAPI TopologyProperty(PcPropertyRequest* r);

class TopologyMiniport final : public Counted<IMiniportTopologyK> {
 public:
  TopologyMiniport(Cable* cable, const MiniportContext* context) : cable_(cable), context_(context) {}

  Cable* GetCable() const { return cable_; }

  NTSTATUS LOOM_STD QueryInterface(REFGUID iid, PVOID* object) override {
    if (SameGuid(iid, kguid::IUnknown) || SameGuid(iid, kguid::IMiniport) ||
        SameGuid(iid, kguid::IMiniportTopology)) {
      *object = static_cast<IMiniportTopologyK*>(this);
      AddRef();
      return STATUS_SUCCESS;
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  NTSTATUS LOOM_STD GetDescription(const PcFilterDescriptor** description) override {
    *description = &description_;
    return STATUS_SUCCESS;
  }
  NTSTATUS LOOM_STD DataRangeIntersection(ULONG, velmora::driver::KsDataRange*, velmora::driver::KsDataRange*, ULONG, PVOID,
                                          PULONG) override {
    return STATUS_NOT_IMPLEMENTED;  // portcls' default for analog bridges
  }

  // The tables were built with the cable (names registered); copy them.
  NTSTATUS LOOM_STD Init(IUnknownK*, IResourceListK*, IPortTopologyK*) override {
    const velmora::driver::CableTopology& t = cable_->topology;
    filterAutomation_.Build(velmora::driver::TopologyFilterProperties(), TopologyProperty);
    for (ULONG i = 0; i < t.PinCount(); ++i) FillPin(&pins_[i], t.Pins()[i], nullptr);
    for (ULONG i = 0; i < t.NodeCount(); ++i) {
      const velmora::driver::NodeDescriptor& n = t.Nodes()[i];
      nodeAutomation_[i].Build(velmora::driver::TopologyNodeProperties(*n.type), TopologyProperty);
      nodes_[i] = {0, &nodeAutomation_[i].table, &AsGuid(*n.type), n.name != nullptr ? &AsGuid(*n.name) : nullptr};
    }
    for (ULONG i = 0; i < t.ConnectionCount(); ++i) {
      const velmora::driver::Connection& c = t.Connections()[i];
      connections_[i] = {c.fromNode, c.fromPin, c.toNode, c.toPin};
    }
    description_ = {0,
                    &filterAutomation_.table,
                    sizeof(PcPinDescriptor),
                    t.PinCount(),
                    pins_,
                    sizeof(PcNodeDescriptor),
                    t.NodeCount(),
                    nodes_,
                    t.ConnectionCount(),
                    connections_,
                    0,
                    nullptr};
    return STATUS_SUCCESS;
  }

 private:
  void Destroy() override {
    cable_->topology.RemoveNames(context_->names);
    PoolFree(this);
  }

  Cable* cable_;
  const MiniportContext* context_;
  Automation filterAutomation_;
  Automation nodeAutomation_[velmora::driver::kMaxTopologyNodes];
  PcPinDescriptor pins_[velmora::driver::kMaxTopologyPins];
  PcNodeDescriptor nodes_[velmora::driver::kMaxTopologyNodes];
  PcConnectionDescriptor connections_[velmora::driver::kMaxTopologyConnections];
  PcFilterDescriptor description_;
};

NTSTATUS NTAPI TopologyProperty(PcPropertyRequest* r) {
  if (r == nullptr || r->MajorTarget == nullptr || r->PropertyItem == nullptr) return STATUS_INVALID_PARAMETER;
  TopologyMiniport* m = static_cast<TopologyMiniport*>(static_cast<IMiniportTopologyK*>(r->MajorTarget));
  PropertyRequest p = Plain(r);
  const NTSTATUS s = velmora::driver::AnswerTopologyProperty(Which(r->PropertyItem), p, *m->GetCable(), r->Node);
  return Finish(r, p, s);
}

}  // namespace

NTSTATUS NewWaveMiniport(Cable* cable, const MiniportContext* context, IMiniportWavePciK** out) {
  void* memory = PoolAlloc(sizeof(WaveMiniport));
  if (memory == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  *out = new (memory) WaveMiniport(cable, context);
  return STATUS_SUCCESS;
}

NTSTATUS NewTopologyMiniport(Cable* cable, const MiniportContext* context, IMiniportTopologyK** out) {
  void* memory = PoolAlloc(sizeof(TopologyMiniport));
  if (memory == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  *out = new (memory) TopologyMiniport(cable, context);
  return STATUS_SUCCESS;
}

}  // namespace velmora::driver::kernel
