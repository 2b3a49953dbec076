// Compatibility prelude of the loopback driver's kernel glue. mingw-w64's
// WDM headers give the kernel proper; what they lack or what does not build
// in C++ (the port class driver, kernel-streaming property records and the
// COM-style interfaces of the audio port drivers) is declared here, shaped
// only by what this driver uses. Interfaces are abstract classes whose
// virtual functions follow the slot order the port class driver expects;
// on x86 every method and entry point is __stdcall.
#pragma once

#define POOL_TAGGING 1
// mingw's intrinsics header already defines these two; wdm.h would again.
#define __INTRINSIC_DEFINED_InterlockedBitTestAndSet
#define __INTRINSIC_DEFINED_InterlockedBitTestAndReset

#include <ntddk.h>
#include <wdmguid.h>

#include "contracts/names.h"
#include "driver/core/filter_types.h"

// ---- language support the kernel lacks -----------------------------------
inline void* operator new(size_t, void* where) noexcept { return where; }

#define LOOM_STD __stdcall

// ---- kernel routines mingw's ntddk.h does not declare ---------------------
extern "C" {
NTKERNELAPI BOOLEAN NTAPI SeTokenIsAdmin(PACCESS_TOKEN Token);
}

// ---- kernel-streaming records ----------------------------------------------
struct KsIdentifier {  // KSIDENTIFIER / KSPROPERTY
  GUID Set;
  ULONG Id;
  ULONG Flags;
};
using KSPROPERTY_ = KsIdentifier;

struct KsPinDescriptor {  // KSPIN_DESCRIPTOR
  ULONG InterfacesCount;
  const void* Interfaces;
  ULONG MediumsCount;
  const void* Mediums;
  ULONG DataRangesCount;
  const velmora::driver::KsDataRange* const* DataRanges;
  ULONG DataFlow;
  ULONG Communication;
  const GUID* Category;
  const GUID* Name;
  union {
    LONGLONG Reserved;
    struct {
      ULONG ConstrainedDataRangesCount;
      velmora::driver::KsDataRange** ConstrainedDataRanges;
    } c;
  } u;
};

// ---- port class records ------------------------------------------------------
struct PcPropertyRequest;
using PcPropertyHandler = NTSTATUS(NTAPI*)(PcPropertyRequest* request);

struct PcPropertyItem {  // PCPROPERTY_ITEM
  const GUID* Set;
  ULONG Id;
  ULONG Flags;
  PcPropertyHandler Handler;
};

struct PcAutomationTable {  // PCAUTOMATION_TABLE
  ULONG PropertyItemSize;
  ULONG PropertyCount;
  const PcPropertyItem* Properties;
  ULONG MethodItemSize;
  ULONG MethodCount;
  const void* Methods;
  ULONG EventItemSize;
  ULONG EventCount;
  const void* Events;
  ULONG Reserved;
};

struct PcPinDescriptor {  // PCPIN_DESCRIPTOR
  ULONG MaxGlobalInstanceCount;
  ULONG MaxFilterInstanceCount;
  ULONG MinFilterInstanceCount;
  const PcAutomationTable* AutomationTable;
  KsPinDescriptor KsPinDescriptor;
};

struct PcNodeDescriptor {  // PCNODE_DESCRIPTOR
  ULONG Flags;
  const PcAutomationTable* AutomationTable;
  const GUID* Type;
  const GUID* Name;
};

struct PcConnectionDescriptor {  // PCCONNECTION_DESCRIPTOR
  ULONG FromNode;
  ULONG FromNodePin;
  ULONG ToNode;
  ULONG ToNodePin;
};

struct PcFilterDescriptor {  // PCFILTER_DESCRIPTOR
  ULONG Version;
  const PcAutomationTable* AutomationTable;
  ULONG PinSize;
  ULONG PinCount;
  const PcPinDescriptor* Pins;
  ULONG NodeSize;
  ULONG NodeCount;
  const PcNodeDescriptor* Nodes;
  ULONG ConnectionCount;
  const PcConnectionDescriptor* Connections;
  ULONG CategoryCount;
  const GUID* Categories;
};

struct IUnknownK;
struct PcPropertyRequest {  // PCPROPERTY_REQUEST
  IUnknownK* MajorTarget;
  IUnknownK* MinorTarget;
  ULONG Node;
  const PcPropertyItem* PropertyItem;
  ULONG Verb;
  ULONG InstanceSize;
  PVOID Instance;
  ULONG ValueSize;
  PVOID Value;
  PIRP Irp;
};

inline constexpr ULONG kPcFilterNode = 0xFFFFFFFFu;

// ---- interfaces ----------------------------------------------------------------
struct IUnknownK {
  virtual NTSTATUS LOOM_STD QueryInterface(REFGUID iid, PVOID* object) = 0;
  virtual ULONG LOOM_STD AddRef() = 0;
  virtual ULONG LOOM_STD Release() = 0;
};

struct IResourceListK : IUnknownK {};  // passed through only
struct IDmaChannelK : IUnknownK {};    // passed through only

struct IServiceSinkK : IUnknownK {
  virtual void LOOM_STD RequestService() = 0;
};
struct IServiceGroupK : IServiceSinkK {
  virtual NTSTATUS LOOM_STD AddMember(IServiceSinkK* sink) = 0;
  virtual void LOOM_STD RemoveMember(IServiceSinkK* sink) = 0;
  virtual void LOOM_STD SupportDelayedService() = 0;
  virtual void LOOM_STD RequestDelayedService(ULONGLONG delay) = 0;
  virtual void LOOM_STD CancelDelayedService() = 0;
};

struct IPortK : IUnknownK {
  virtual NTSTATUS LOOM_STD Init(PDEVICE_OBJECT device, PIRP irp, IUnknownK* miniport, IUnknownK* adapter,
                                 IResourceListK* resources) = 0;
  virtual NTSTATUS LOOM_STD GetDeviceProperty(DEVICE_REGISTRY_PROPERTY property, ULONG length, PVOID buffer,
                                              PULONG resultLength) = 0;
  virtual NTSTATUS LOOM_STD NewRegistryKey(PVOID* key, IUnknownK* outer, ULONG type, ACCESS_MASK access,
                                           PVOID attributes, ULONG createOptions, PULONG disposition) = 0;
};

struct IPortTopologyK : IPortK {};

struct IPortWavePciK : IPortK {
  virtual void LOOM_STD Notify(IServiceGroupK* group) = 0;
  virtual NTSTATUS LOOM_STD NewMasterDmaChannel(IDmaChannelK** channel, IUnknownK* outer, POOL_TYPE pool,
                                                IResourceListK* resources, BOOLEAN scatterGather,
                                                BOOLEAN dma32, BOOLEAN dma64, BOOLEAN ignoreCount,
                                                DMA_WIDTH width, DMA_SPEED speed, ULONG maximumLength,
                                                ULONG dmaPort) = 0;
};

struct IPortWavePciStreamK : IUnknownK {
  virtual NTSTATUS LOOM_STD GetMapping(PVOID tag, PPHYSICAL_ADDRESS physical, PVOID* virtualAddress,
                                       PULONG byteCount, PULONG flags) = 0;
  virtual NTSTATUS LOOM_STD ReleaseMapping(PVOID tag) = 0;
  virtual NTSTATUS LOOM_STD TerminatePacket() = 0;
};

struct IMiniportK : IUnknownK {
  virtual NTSTATUS LOOM_STD GetDescription(const PcFilterDescriptor** description) = 0;
  virtual NTSTATUS LOOM_STD DataRangeIntersection(ULONG pin, velmora::driver::KsDataRange* clientRange,
                                                  velmora::driver::KsDataRange* myRange, ULONG outputLength,
                                                  PVOID result, PULONG resultLength) = 0;
};

struct IMiniportTopologyK : IMiniportK {
  virtual NTSTATUS LOOM_STD Init(IUnknownK* adapter, IResourceListK* resources, IPortTopologyK* port) = 0;
};

struct IMiniportWavePciStreamK : IUnknownK {
  virtual NTSTATUS LOOM_STD SetFormat(velmora::driver::KsDataFormat* format) = 0;
  virtual NTSTATUS LOOM_STD SetState(ULONG state) = 0;
  virtual NTSTATUS LOOM_STD GetPosition(PULONGLONG position) = 0;
  virtual NTSTATUS LOOM_STD NormalizePhysicalPosition(PLONGLONG position) = 0;
  virtual NTSTATUS LOOM_STD GetAllocatorFraming(velmora::driver::AllocatorFraming* framing) = 0;
  virtual NTSTATUS LOOM_STD RevokeMappings(PVOID firstTag, PVOID lastTag, PULONG revoked) = 0;
  virtual void LOOM_STD MappingAvailable() = 0;
  virtual void LOOM_STD Service() = 0;
};

struct IMiniportWavePciK : IMiniportK {
  virtual NTSTATUS LOOM_STD Init(IUnknownK* adapter, IResourceListK* resources, IPortWavePciK* port,
                                 IServiceGroupK** serviceGroup) = 0;
  virtual NTSTATUS LOOM_STD NewStream(IMiniportWavePciStreamK** stream, IUnknownK* outer, POOL_TYPE pool,
                                      IPortWavePciStreamK* portStream, ULONG pin, BOOLEAN capture,
                                      velmora::driver::KsDataFormat* format, IDmaChannelK** dma,
                                      IServiceGroupK** serviceGroup) = 0;
  virtual void LOOM_STD Service() = 0;
};

struct IAdapterPowerManagementK : IUnknownK {
  virtual void LOOM_STD PowerChangeState(POWER_STATE state) = 0;
  virtual NTSTATUS LOOM_STD QueryPowerChangeState(POWER_STATE state) = 0;
  virtual NTSTATUS LOOM_STD QueryDeviceCapabilities(PDEVICE_CAPABILITIES capabilities) = 0;
};

// ---- port class entry points (portcls.sys) ---------------------------------------
using PcStartDevice = NTSTATUS(NTAPI*)(PDEVICE_OBJECT device, PIRP irp, IResourceListK* resources);

extern "C" {
NTSTATUS NTAPI PcInitializeAdapterDriver(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath,
                                         PDRIVER_ADD_DEVICE addDevice);
NTSTATUS NTAPI PcAddAdapterDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo, PcStartDevice start, ULONG maxObjects,
                                  ULONG extensionSize);
NTSTATUS NTAPI PcNewPort(IPortK** port, REFGUID classId);
NTSTATUS NTAPI PcRegisterSubdevice(PDEVICE_OBJECT device, PWSTR name, IUnknownK* unknown);
NTSTATUS NTAPI PcRegisterPhysicalConnection(PDEVICE_OBJECT device, IUnknownK* from, ULONG fromPin, IUnknownK* to,
                                            ULONG toPin);
NTSTATUS NTAPI PcNewServiceGroup(IServiceGroupK** group, IUnknownK* outer);
NTSTATUS NTAPI PcRegisterAdapterPowerManagement(IUnknownK* unknown, PVOID deviceObject);
NTSTATUS NTAPI PcDispatchIrp(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS NTAPI PcForwardIrpSynchronous(PDEVICE_OBJECT device, PIRP irp);
}

// ---- GUIDs (values of the Windows interfaces and property sets) -------------------
namespace kguid {
inline constexpr GUID IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IMiniport = {0xB4C90A24, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
inline constexpr GUID IPort = {0xB4C90A25, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
inline constexpr GUID IMiniportTopology = {0xB4C90A31, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
inline constexpr GUID PortTopology = {0xB4C90A32, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
inline constexpr GUID IMiniportWavePci = {0xB4C90A52, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
inline constexpr GUID IMiniportWavePciStream = {0xB4C90A53, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
inline constexpr GUID PortWavePci = {0xB4C90A54, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
inline constexpr GUID IAdapterPowerManagement = {0x793417D0, 0x35FE, 0x11D1, {0xAD, 0x08, 0x00, 0xA0, 0xC9, 0x0A, 0xB1, 0xB0}};
// The control interface class, laid out as a GUID from the shared record.
inline constexpr GUID ControlInterface = [] {
  constexpr auto& c = velmora::contracts::kControlInterfaceClass;
  return GUID{c.data1, c.data2, c.data3,
              {c.data4[0], c.data4[1], c.data4[2], c.data4[3], c.data4[4], c.data4[5], c.data4[6], c.data4[7]}};
}();
}  // namespace kguid

// Our GUID type and the kernel's share their layout.
inline const GUID& AsGuid(const velmora::driver::Guid& g) { return *reinterpret_cast<const GUID*>(&g); }
inline bool SameGuid(const GUID& a, const GUID& b) {
  return velmora::driver::GuidEqual(*reinterpret_cast<const velmora::driver::Guid*>(&a), *reinterpret_cast<const velmora::driver::Guid*>(&b));
}
static_assert(sizeof(GUID) == sizeof(velmora::driver::Guid), "GUID layout");
