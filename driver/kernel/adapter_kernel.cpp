// Driver entry, AddDevice, StartDevice, the IRP dispatch that separates
// control clients from kernel-streaming requests, the bus interface stand-in
// that lets portcls run without hardware, media category names and unload.
#include "contracts/win/com_ptr_win.h"
#include "driver/core/control_requests.h"
#include "driver/core/device_dispatch.h"
#include "driver/core/filter_wave.h"
#include "driver/kernel/host_kernel.h"
#include "driver/kernel/miniports_kernel.h"

namespace velmora::driver::kernel {
namespace {

constexpr NTSTATUS kStatusAlreadyAttached = static_cast<NTSTATUS>(0xC0000038u);

// ---- media category names -------------------------------------------------------
class MediaNames final : public velmora::driver::MediaCategoryStore {
 public:
  velmora::driver::NtStatus Register(const velmora::driver::Guid& guid, const char16_t* displayName) override {
    char16_t path[128];
    if (!velmora::driver::FormatMediaCategoryPath(guid, path, 128)) return STATUS_BUFFER_TOO_SMALL;
    UNICODE_STRING p = Unicode(path);
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &p, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    HANDLE key = nullptr;
    ULONG disposition = 0;
    NTSTATUS s = ZwCreateKey(&key, KEY_ALL_ACCESS, &oa, 0, nullptr, REG_OPTION_NON_VOLATILE, &disposition);
    if (!NT_SUCCESS(s)) return s;
    ULONG chars = 0;
    while (displayName[chars] != 0) ++chars;
    UNICODE_STRING name = Unicode(u"Name");
    s = ZwSetValueKey(key, &name, 0, REG_SZ, const_cast<char16_t*>(displayName), (chars + 1) * sizeof(char16_t));
    if (NT_SUCCESS(s)) {
      UNICODE_STRING display = Unicode(u"Display");
      ULONG zero = 0;
      s = ZwSetValueKey(key, &display, 0, REG_BINARY, &zero, sizeof(zero));
    }
    if (!NT_SUCCESS(s)) ZwDeleteKey(key);
    ZwClose(key);
    return s;
  }
  void Remove(const velmora::driver::Guid& guid) override {
    char16_t path[128];
    if (!velmora::driver::FormatMediaCategoryPath(guid, path, 128)) return;
    UNICODE_STRING p = Unicode(path);
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &p, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    HANDLE key = nullptr;
    if (NT_SUCCESS(ZwOpenKey(&key, DELETE, &oa))) {
      ZwDeleteKey(key);
      ZwClose(key);
    }
  }
};

// ---- the topology interface renewed after a jack change -------------------------------
class DeviceServicesKernel final : public velmora::driver::DeviceServices {
 public:
  velmora::driver::NtStatus RenewTopologyInterface(const char16_t* topologyName) override;
  PDEVICE_OBJECT pdo = nullptr;
};

// Driver-wide state, in pool memory from DriverEntry to unload.
struct DriverState {
  KernelHostKernel host;
  velmora::driver::DriverParameters params;
  MediaNames names;
  DeviceServicesKernel devices;
  MiniportContext context;
  velmora::driver::FixedLevelTarget driverLevels;
  velmora::driver::Adapter* adapter;
  PDRIVER_OBJECT driver;
  PDRIVER_UNLOAD portUnload;
  PDEVICE_OBJECT fdo;
  bool deviceAdded;
  ULONG wdmVersion;
  uint32_t cableCount;
  UNICODE_STRING controlName;
  PVOID isAddressValid;
  PVOID currentThreadId;
  PVOID mapLockedPages;
};
DriverState* g_state;

velmora::driver::NtStatus DeviceServicesKernel::RenewTopologyInterface(const char16_t* topologyName) {
  if (pdo == nullptr) return STATUS_UNSUCCESSFUL;
  PWSTR list = nullptr;
  NTSTATUS s = IoGetDeviceInterfaces(&AsGuid(velmora::driver::kKsCategoryAudio), pdo, 0, &list);
  if (!NT_SUCCESS(s) || list == nullptr) return NT_SUCCESS(s) ? STATUS_OBJECT_NAME_NOT_FOUND : s;
  UNICODE_STRING want = Unicode(topologyName);
  s = STATUS_OBJECT_NAME_NOT_FOUND;
  for (PWSTR link = list; *link != 0;) {
    ULONG len = 0, lastSlash = 0;
    while (link[len] != 0) {
      if (link[len] == L'\\') lastSlash = len + 1;
      ++len;
    }
    UNICODE_STRING tail;
    tail.Buffer = link + lastSlash;
    tail.Length = tail.MaximumLength = static_cast<USHORT>((len - lastSlash) * sizeof(WCHAR));
    if (RtlCompareUnicodeString(&tail, &want, TRUE) == 0) {
      UNICODE_STRING whole;
      whole.Buffer = link;
      whole.Length = whole.MaximumLength = static_cast<USHORT>(len * sizeof(WCHAR));
      IoSetDeviceInterfaceState(&whole, FALSE);
      s = IoSetDeviceInterfaceState(&whole, TRUE);
      break;
    }
    link += len + 1;
  }
  ExFreePool(list);
  return s;
}

// ---- adapter power management ---------------------------------------------------------
class PowerManagement final : public IAdapterPowerManagementK {
 public:
  explicit PowerManagement(velmora::driver::Adapter* adapter) : adapter_(adapter) {}
  NTSTATUS LOOM_STD QueryInterface(REFGUID iid, PVOID* object) override {
    if (SameGuid(iid, kguid::IUnknown) || SameGuid(iid, kguid::IAdapterPowerManagement)) {
      *object = this;
      AddRef();
      return STATUS_SUCCESS;
    }
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  ULONG LOOM_STD AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG LOOM_STD Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) PoolFree(this);
    return static_cast<ULONG>(left);
  }
  void LOOM_STD PowerChangeState(POWER_STATE state) override {
    adapter_->PowerChangeState(static_cast<uint32_t>(state.DeviceState));
  }
  NTSTATUS LOOM_STD QueryPowerChangeState(POWER_STATE) override { return STATUS_SUCCESS; }
  NTSTATUS LOOM_STD QueryDeviceCapabilities(PDEVICE_CAPABILITIES) override { return STATUS_SUCCESS; }

 private:
  velmora::driver::Adapter* adapter_;
  volatile LONG refs_ = 1;
};

// ---- the DMA stand-in: what portcls asks of a bus without hardware -----------------------
struct StandInDma {
  DMA_ADAPTER adapter;
  DMA_OPERATIONS operations;
  volatile LONG refs;
};
StandInDma* g_dma;

VOID NTAPI PutDmaAdapter(PDMA_ADAPTER) {}
PVOID NTAPI AllocateCommonBuffer(PDMA_ADAPTER, ULONG, PPHYSICAL_ADDRESS, BOOLEAN) { return nullptr; }
VOID NTAPI FreeCommonBuffer(PDMA_ADAPTER, ULONG, PHYSICAL_ADDRESS, PVOID, BOOLEAN) {}
NTSTATUS NTAPI AllocateAdapterChannel(PDMA_ADAPTER, PDEVICE_OBJECT device, ULONG, PDRIVER_CONTROL routine,
                                      PVOID context) {
  routine(device, device != nullptr ? device->CurrentIrp : nullptr, nullptr, context);
  return STATUS_SUCCESS;
}
BOOLEAN NTAPI FlushAdapterBuffers(PDMA_ADAPTER, PMDL, PVOID, PVOID, ULONG, BOOLEAN) { return TRUE; }
VOID NTAPI FreeAdapterChannel(PDMA_ADAPTER) {}
VOID NTAPI FreeMapRegisters(PDMA_ADAPTER, PVOID, ULONG) {}
PHYSICAL_ADDRESS NTAPI MapTransfer(PDMA_ADAPTER, PMDL, PVOID, PVOID currentVa, PULONG, BOOLEAN) {
  return MmGetPhysicalAddress(currentVa);
}
ULONG NTAPI GetDmaAlignment(PDMA_ADAPTER) { return 4; }
ULONG NTAPI ReadDmaCounter(PDMA_ADAPTER) { return 0; }
NTSTATUS NTAPI GetScatterGatherList(PDMA_ADAPTER, PDEVICE_OBJECT device, PMDL, PVOID currentVa, ULONG length,
                                    PDRIVER_LIST_CONTROL routine, PVOID context, BOOLEAN) {
  // One element covering the whole piece: the loopback never does real DMA.
  const ULONG bytes = sizeof(SCATTER_GATHER_LIST) + sizeof(SCATTER_GATHER_ELEMENT);
  SCATTER_GATHER_LIST* list = static_cast<SCATTER_GATHER_LIST*>(PoolAlloc(bytes));
  if (list == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  RtlZeroMemory(list, bytes);
  list->NumberOfElements = 1;
  list->Elements[0].Address = MmGetPhysicalAddress(currentVa);
  list->Elements[0].Length = length;
  routine(device, device != nullptr ? device->CurrentIrp : nullptr, list, context);
  return STATUS_SUCCESS;
}
VOID NTAPI PutScatterGatherList(PDMA_ADAPTER, PSCATTER_GATHER_LIST list, BOOLEAN) {
  if (list != nullptr) PoolFree(list);
}

StandInDma* DmaStandIn() {
  if (g_dma != nullptr) return g_dma;
  StandInDma* d = static_cast<StandInDma*>(PoolAlloc(sizeof(StandInDma)));
  if (d == nullptr) return nullptr;
  RtlZeroMemory(d, sizeof(*d));
  d->operations.Size = sizeof(DMA_OPERATIONS);
  d->operations.PutDmaAdapter = PutDmaAdapter;
  d->operations.AllocateCommonBuffer = AllocateCommonBuffer;
  d->operations.FreeCommonBuffer = FreeCommonBuffer;
  d->operations.AllocateAdapterChannel = AllocateAdapterChannel;
  d->operations.FlushAdapterBuffers = FlushAdapterBuffers;
  d->operations.FreeAdapterChannel = FreeAdapterChannel;
  d->operations.FreeMapRegisters = FreeMapRegisters;
  d->operations.MapTransfer = MapTransfer;
  d->operations.GetDmaAlignment = GetDmaAlignment;
  d->operations.ReadDmaCounter = ReadDmaCounter;
  d->operations.GetScatterGatherList = GetScatterGatherList;
  d->operations.PutScatterGatherList = PutScatterGatherList;
  d->adapter.Version = 1;
  d->adapter.Size = sizeof(DMA_ADAPTER);
  d->adapter.DmaOperations = &d->operations;
  g_dma = d;
  return d;
}

// ---- the bus interface stand-in ---------------------------------------------------------------
volatile LONG g_busRefs;
VOID NTAPI BusReference(PVOID) { InterlockedIncrement(&g_busRefs); }
VOID NTAPI BusDereference(PVOID) { InterlockedDecrement(&g_busRefs); }
BOOLEAN NTAPI BusTranslate(PVOID, PHYSICAL_ADDRESS, ULONG, PULONG, PPHYSICAL_ADDRESS) { return FALSE; }
PDMA_ADAPTER NTAPI BusGetDmaAdapter(PVOID, PDEVICE_DESCRIPTION, PULONG mapRegisters) {
  StandInDma* d = DmaStandIn();
  if (d == nullptr) return nullptr;
  if (mapRegisters != nullptr) *mapRegisters = 16;
  return &d->adapter;
}
ULONG NTAPI BusSetData(PVOID, ULONG, PVOID, ULONG, ULONG) { return 0; }
ULONG NTAPI BusGetData(PVOID, ULONG, PVOID, ULONG, ULONG) { return 0; }

void SupplyBusInterface(PIO_STACK_LOCATION stack) {
  BUS_INTERFACE_STANDARD* bus = reinterpret_cast<BUS_INTERFACE_STANDARD*>(stack->Parameters.QueryInterface.Interface);
  RtlZeroMemory(bus, sizeof(*bus));
  bus->Size = sizeof(BUS_INTERFACE_STANDARD);
  bus->Version = 1;
  bus->Context = const_cast<LONG*>(&g_busRefs);
  bus->InterfaceReference = BusReference;
  bus->InterfaceDereference = BusDereference;
  bus->TranslateBusAddress = BusTranslate;
  bus->GetDmaAdapter = BusGetDmaAdapter;
  bus->SetBusData = BusSetData;
  bus->GetBusData = BusGetData;
  BusReference(bus->Context);
}

// ---- IRP dispatch ------------------------------------------------------------------------------
// The core decides where each request goes; this completes what it keeps.
class IrpPlatformKernel final : public velmora::driver::IrpPlatform {
 public:
  IrpPlatformKernel(PDEVICE_OBJECT device, PIRP irp) : device_(device), irp_(irp) {}
  velmora::driver::NtStatus ForwardToPort() override { return PcDispatchIrp(device_, irp_); }
  // Changes go to machine-wide parameters: only an administrator's (or the
  // local system's) token may make them.
  bool CallerMayChange() override {
    PIO_SECURITY_CONTEXT sc = IoGetCurrentIrpStackLocation(irp_)->Parameters.Create.SecurityContext;
    if (sc == nullptr || sc->AccessState == nullptr) return false;
    SECURITY_SUBJECT_CONTEXT& subject = sc->AccessState->SubjectSecurityContext;
    PACCESS_TOKEN token = subject.ClientToken != nullptr ? subject.ClientToken : subject.PrimaryToken;
    return token != nullptr && SeTokenIsAdmin(token) != FALSE;
  }

 private:
  PDEVICE_OBJECT device_;
  PIRP irp_;
};

NTSTATUS Finish(PIRP irp, const velmora::driver::IrpOutcome& o) {
  if (!o.completeHere) return o.status;  // the port completed it
  irp->IoStatus.Status = o.status;
  irp->IoStatus.Information = o.information;
  IoCompleteRequest(irp, o.boost);
  return o.status;
}

velmora::driver::Adapter* AdapterOrNull() { return g_state != nullptr ? g_state->adapter : nullptr; }

NTSTATUS NTAPI DispatchCreate(PDEVICE_OBJECT device, PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  IrpPlatformKernel platform(device, irp);
  const char16_t* name = file != nullptr ? reinterpret_cast<const char16_t*>(file->FileName.Buffer) : nullptr;
  const uint32_t bytes = file != nullptr ? file->FileName.Length : 0;
  return Finish(irp, velmora::driver::DispatchCreate(AdapterOrNull(), file, name, bytes, platform));
}

NTSTATUS NTAPI DispatchClose(PDEVICE_OBJECT device, PIRP irp) {
  IrpPlatformKernel platform(device, irp);
  return Finish(irp, velmora::driver::DispatchClose(AdapterOrNull(), IoGetCurrentIrpStackLocation(irp)->FileObject, platform));
}

NTSTATUS NTAPI DispatchCleanup(PDEVICE_OBJECT device, PIRP irp) {
  IrpPlatformKernel platform(device, irp);
  return Finish(irp, velmora::driver::DispatchCleanup(AdapterOrNull(), IoGetCurrentIrpStackLocation(irp)->FileObject, platform));
}

NTSTATUS NTAPI DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  IrpPlatformKernel platform(device, irp);
  return Finish(irp, velmora::driver::DispatchDeviceControl(AdapterOrNull(), stack->FileObject,
                                                 stack->Parameters.DeviceIoControl.IoControlCode,
                                                 static_cast<uint8_t*>(irp->AssociatedIrp.SystemBuffer),
                                                 stack->Parameters.DeviceIoControl.InputBufferLength,
                                                 stack->Parameters.DeviceIoControl.OutputBufferLength, platform));
}

NTSTATUS NTAPI DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const auto& q = stack->Parameters.QueryInterface;
  if (!velmora::driver::IsBusInterfaceQuery(stack->MinorFunction, reinterpret_cast<const velmora::driver::Guid*>(q.InterfaceType)))
    return PcDispatchIrp(device, irp);
  const NTSTATUS lower = PcForwardIrpSynchronous(device, irp);
  const velmora::driver::BusInterfaceDecision d =
      velmora::driver::DecideBusInterface(lower, q.Interface != nullptr, q.Size, sizeof(BUS_INTERFACE_STANDARD));
  if (d.supplyOwn) SupplyBusInterface(stack);
  return Finish(irp, velmora::driver::IrpOutcome{true, d.status, static_cast<uint32_t>(irp->IoStatus.Information),
                                      velmora::driver::CompletionBoost(d.status)});
}

// ---- start, add, unload -----------------------------------------------------------------------
NTSTATUS StartCable(PDEVICE_OBJECT device, PIRP irp, IResourceListK* resources, velmora::driver::Cable* cable) {
  velmora::contracts::ComPtr<IPortK> topoPort;
  velmora::contracts::ComPtr<IPortK> wavePort;
  velmora::contracts::ComPtr<IMiniportTopologyK> topo;
  velmora::contracts::ComPtr<IMiniportWavePciK> wave;
  NTSTATUS s = PcNewPort(topoPort.out(), kguid::PortTopology);
  if (NT_SUCCESS(s)) s = NewTopologyMiniport(cable, &g_state->context, topo.out());
  if (NT_SUCCESS(s)) s = topoPort->Init(device, irp, topo.get(), nullptr, resources);
  if (NT_SUCCESS(s))
    s = PcRegisterSubdevice(device, reinterpret_cast<PWSTR>(const_cast<char16_t*>(cable->topology.SubdeviceName())),
                            topoPort.get());
  if (NT_SUCCESS(s)) s = PcNewPort(wavePort.out(), kguid::PortWavePci);
  if (NT_SUCCESS(s)) s = NewWaveMiniport(cable, &g_state->context, wave.out());
  if (NT_SUCCESS(s)) s = wavePort->Init(device, irp, wave.get(), nullptr, resources);
  if (NT_SUCCESS(s)) s = PcRegisterSubdevice(device, reinterpret_cast<PWSTR>(cable->waveName), wavePort.get());
  for (const velmora::driver::PhysicalConnection& c : velmora::driver::kCablePhysicalConnections) {
    if (!NT_SUCCESS(s)) break;
    IPortK* from = c.from == velmora::driver::CableFilter::kWave ? wavePort.get() : topoPort.get();
    IPortK* to = c.to == velmora::driver::CableFilter::kWave ? wavePort.get() : topoPort.get();
    s = PcRegisterPhysicalConnection(device, from, c.fromPin, to, c.toPin);
  }
  // The miniports first, then the ports (each port holds its miniport from Init on).
  topo.reset();
  wave.reset();
  topoPort.reset();
  wavePort.reset();
  return s;
}

// What the core's StartDevice asks of portcls.
class StarterKernel final : public velmora::driver::DeviceStarter {
 public:
  StarterKernel(PDEVICE_OBJECT device, PIRP irp, IResourceListK* resources, velmora::driver::Adapter* adapter)
      : device_(device), irp_(irp), resources_(resources), adapter_(adapter) {}
  velmora::driver::NtStatus RegisterPowerManagement() override {
    void* pm = PoolAlloc(sizeof(PowerManagement));
    if (pm == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    PowerManagement* power = new (pm) PowerManagement(adapter_);
    const NTSTATUS s = PcRegisterAdapterPowerManagement(power, device_);
    power->Release();
    return s;
  }
  velmora::driver::NtStatus StartCable(velmora::driver::Cable* cable) override { return velmora::driver::kernel::StartCable(device_, irp_, resources_, cable); }

 private:
  PDEVICE_OBJECT device_;
  PIRP irp_;
  IResourceListK* resources_;
  velmora::driver::Adapter* adapter_;
};

NTSTATUS NTAPI StartDevice(PDEVICE_OBJECT device, PIRP irp, IResourceListK* resources) {
  DriverState* st = g_state;
  if (st->adapter == nullptr) {
    // One adapter for the driver's life; a failed start leaves it unstarted
    // and a later StartDevice tries again.
    void* memory = PoolAlloc(sizeof(velmora::driver::Adapter));
    if (memory == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    velmora::driver::Adapter* adapter = static_cast<velmora::driver::Adapter*>(memory);
    adapter->Init({&st->host, &st->host, &st->host}, &st->params, &st->devices, st->cableCount,
                  velmora::driver::IsVistaOrLater(st->wdmVersion));
    st->adapter = adapter;
    st->context.adapter = adapter;
  }
  st->fdo = device;
  StarterKernel starter(device, irp, resources, st->adapter);
  const NTSTATUS s = st->adapter->StartDevice(&st->names, starter);
  if (!NT_SUCCESS(s)) return s;
  if (st->controlName.Buffer != nullptr) IoSetDeviceInterfaceState(&st->controlName, TRUE);
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  DriverState* st = g_state;
  if (st->deviceAdded) return kStatusAlreadyAttached;
  NTSTATUS s = IoRegisterDeviceInterface(pdo, &kguid::ControlInterface, nullptr, &st->controlName);
  if (!NT_SUCCESS(s)) return s;
  s = PcAddAdapterDevice(driver, pdo, StartDevice, 2 * st->cableCount, 0);
  if (!NT_SUCCESS(s)) return s;
  st->deviceAdded = true;
  st->devices.pdo = pdo;
  return STATUS_SUCCESS;
}

void FreeState() {
  DriverState* st = g_state;
  if (st == nullptr) return;
  if (st->controlName.Buffer != nullptr) {
    IoSetDeviceInterfaceState(&st->controlName, FALSE);
    RtlFreeUnicodeString(&st->controlName);
  }
  if (st->adapter != nullptr) {
    st->adapter->Shutdown();
    PoolFree(st->adapter);
  }
  if (g_dma != nullptr) PoolFree(g_dma);
  g_dma = nullptr;
  g_state = nullptr;
  PoolFree(st);
}

VOID NTAPI DriverUnload(PDRIVER_OBJECT driver) {
  if (g_state != nullptr && g_state->portUnload != nullptr) g_state->portUnload(driver);
  FreeState();
}

bool WdmAvailable(uint8_t major, uint8_t minor) { return IoIsWdmVersionAvailable(major, minor) != FALSE; }

PVOID Routine(const char16_t* name) {
  UNICODE_STRING n = Unicode(name);
  return MmGetSystemRoutineAddress(&n);
}

}  // namespace
}  // namespace velmora::driver::kernel

using namespace velmora::driver::kernel;

extern "C" NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  if (g_state != nullptr) return velmora::driver::kStatusAdapterExists;
  void* memory = PoolAlloc(sizeof(DriverState));
  if (memory == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  RtlZeroMemory(memory, sizeof(DriverState));
  DriverState* st = static_cast<DriverState*>(memory);
  new (&st->host) KernelHostKernel();
  new (&st->names) MediaNames();
  new (&st->devices) DeviceServicesKernel();
  new (&st->driverLevels) velmora::driver::FixedLevelTarget();
  st->context.driverLevels = &st->driverLevels;
  st->driver = driver;
  st->cableCount = velmora::driver::kDefaultCableCount;
  g_state = st;

  NTSTATUS s = st->params.Init(&st->host, reinterpret_cast<const char16_t*>(registryPath->Buffer),
                               registryPath->Length / sizeof(WCHAR));
  if (NT_SUCCESS(s)) {
    st->wdmVersion = velmora::driver::DetectWdmVersion(WdmAvailable);
    if (st->wdmVersion == 0) s = STATUS_UNSUCCESSFUL;
  }
  if (NT_SUCCESS(s)) {
    st->isAddressValid = Routine(u"MmIsAddressValid");
    st->currentThreadId = Routine(u"PsGetCurrentThreadId");
    st->mapLockedPages = Routine(u"MmMapLockedPagesSpecifyCache");
    st->context.currentProcessId = reinterpret_cast<HANDLE(NTAPI*)()>(Routine(u"PsGetCurrentProcessId"));
    st->context.names = &st->names;
    s = st->params.LoadGlobal(&st->cableCount);
  }
  if (NT_SUCCESS(s)) s = PcInitializeAdapterDriver(driver, registryPath, AddDevice);
  if (!NT_SUCCESS(s)) {
    FreeState();
    return s;
  }
  driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
  driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
  driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  st->portUnload = driver->DriverUnload;
  driver->DriverUnload = DriverUnload;
  return STATUS_SUCCESS;
}
