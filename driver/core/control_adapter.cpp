#include "driver/core/control_adapter.h"

namespace velmora::driver {

uint32_t DetectWdmVersion(WdmVersionAvailable available) {
  static const struct {
    uint8_t major, minor;
    uint32_t version;
  } kVersions[] = {{6, 0, 0x600}, {1, 0x30, 0x502}, {1, 0x20, 0x501}, {1, 0x10, 0x500}};
  for (const auto& v : kVersions)
    if (available(v.major, v.minor)) return v.version;
  return 0;
}

bool IsControlFileName(const char16_t* name, uint32_t bytes) {
  constexpr uint32_t kChars = sizeof(kControlReference) / sizeof(char16_t) - 1;
  if (name == nullptr || bytes != (kChars + 1) * sizeof(char16_t) || name[0] != u'\\') return false;
  for (uint32_t i = 0; i < kChars; ++i)
    if (name[i + 1] != kControlReference[i]) return false;
  return true;
}

void Adapter::Init(const CableHost& host, DriverParameters* params, DeviceServices* devices, uint32_t cableCount,
                   bool vistaOrLater) {
  MemZero(this, sizeof(*this));
  host_ = host;
  params_ = params;
  devices_ = devices;
  cableCount_ = cableCount;
  vista_ = vistaOrLater;
  powerState_ = 1;
  mutex_.Init(host.locks);
  cables_.Init(host.locks, "Cables");
  retired_.Init(host.locks, "RetiredCables");
  clients_.Init(host.locks, "Clients");
  doneIrps_.Init(host.locks, "DoneIrps");
}

void Adapter::Shutdown() {
  while (ListLink* l = clients_.PopHead()) host_.pool->FreePool(l);
  NamedList* const lists[] = {&cables_, &retired_};
  for (NamedList* list : lists) {
    while (ListLink* l = list->PopHead()) {
      Cable* c = static_cast<Cable*>(l);
      c->wave.Shutdown();
      host_.pool->FreePool(c);
    }
  }
  started_ = false;
}

NtStatus Adapter::CreateCable(uint32_t index, MediaCategoryStore* names, Cable** out) {
  *out = nullptr;
  Cable* c = static_cast<Cable*>(host_.pool->AllocatePool(sizeof(Cable), kPoolTag));
  if (c == nullptr) return kStatusInsufficientResources;
  MemZero(c, sizeof(*c));
  c->index = index;
  c->adapter = this;
  c->lock.Init(host_.locks);
  c->mutex.Init(host_.locks);
  c->wave.Init(host_, &c->lock, &c->mutex, nullptr);
  c->topology.Init(index);
  FormatSubdeviceName("wave", index + 1, c->waveName);
  cables_.Append(c);

  // The cable's values are read under its mutex before its subdevices exist.
  CableSettings s = DefaultCableSettings();
  {
    Held<CountedMutex> hold(c->mutex);
    params_->LoadCable(index, &s);
    c->wave.ApplySettings(s);
    c->maximumInstances = s.maximumInstances;
    c->topology.SetTypesMask(s.sourceLineTypes);
    c->topology.SetConnectedMask(s.connectedSourceLines);
  }
  const NtStatus built = c->topology.Build(vista_, names);
  if (!NtSuccess(built)) {
    cables_.Unlink(c);
    c->wave.Shutdown();
    host_.pool->FreePool(c);
    return built;
  }
  TopologyLine* out0 = c->topology.Line(0);
  c->wave.SetOutputLine(out0->gains, out0->mutes);
  *out = c;
  return kStatusSuccess;
}

NtStatus Adapter::StartDevice(MediaCategoryStore* names, DeviceStarter& starter) {
  if (started_) return kStatusAdapterExists;
  NtStatus s = starter.RegisterPowerManagement();
  for (uint32_t i = 0; NtSuccess(s) && i < cableCount_; ++i) {
    Cable* cable = nullptr;
    s = CreateCable(i, names, &cable);
    if (NtSuccess(s)) s = starter.StartCable(cable);
  }
  if (!NtSuccess(s)) {
    // The port may still hold miniports of this attempt that point at their
    // cables: those stay in memory until Shutdown, out of the cable list, and
    // their media names go now. The next StartDevice builds anew.
    while (ListLink* l = cables_.PopHead()) {
      Cable* c = static_cast<Cable*>(l);
      c->topology.RemoveNames(names);
      retired_.Append(c);
    }
    return s;
  }
  started_ = true;
  return kStatusSuccess;
}

Cable* Adapter::FindCable(uint32_t index) {
  Held<RecursiveSpinLock> hold(*cables_.Lock());
  for (ListLink* l = cables_.First(); l != nullptr; l = NamedList::Next(l)) {
    Cable* c = static_cast<Cable*>(l);
    if (c->index == index) return c;
  }
  return nullptr;
}

NtStatus Adapter::NewStream(Cable* cable, bool capture, const WaveFormatExtensible& format, PortStream* port,
                            uint32_t processId, CableStream** stream) {
  const NtStatus s = cable->wave.NewStream(capture, format, port, processId, stream);
  if (NtSuccess(s)) AtomicIncrement(&activeStreams_);
  return s;
}

void Adapter::DestroyStream(Cable* cable, CableStream* stream) {
  cable->wave.DestroyStream(stream);
  AtomicDecrement(&activeStreams_);
}

NtStatus Adapter::AddClient(const void* fileObject, bool mayChange) {
  ControlClient* c = static_cast<ControlClient*>(host_.pool->AllocatePool(sizeof(ControlClient), kPoolTag));
  if (c == nullptr) return kStatusInsufficientResources;
  MemZero(c, sizeof(*c));
  c->type = 1;
  c->adapter = this;
  c->fileObject = fileObject;
  c->mayChange = mayChange;
  c->irps.Init(host_.locks, "Irps");
  Held<CountedMutex> hold(mutex_);
  clients_.Append(c);
  return kStatusSuccess;
}

ControlClient* Adapter::FindClient(const void* fileObject) {
  Held<CountedMutex> hold(mutex_);
  Held<RecursiveSpinLock> list(*clients_.Lock());
  for (ListLink* l = clients_.First(); l != nullptr; l = NamedList::Next(l)) {
    ControlClient* c = static_cast<ControlClient*>(l);
    if (c->fileObject == fileObject) return c;
  }
  return nullptr;
}

bool Adapter::RemoveClient(const void* fileObject) {
  Held<CountedMutex> hold(mutex_);
  ControlClient* c = FindClient(fileObject);
  if (c == nullptr) return false;
  clients_.Unlink(c);
  host_.pool->FreePool(c);
  return true;
}

}  // namespace velmora::driver
