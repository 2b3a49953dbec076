#include "driver/kernel/host_kernel.h"

namespace velmora::driver::kernel {
namespace {

// What lives in a TimerStorage: the timer, its DPC and the core's routine.
struct TimerBlock {
  KTIMER timer;
  KDPC dpc;
  velmora::driver::DpcRoutine routine;
  void* context;
};
static_assert(sizeof(KSPIN_LOCK) <= sizeof(velmora::driver::SpinLockStorage), "spin lock fits");
static_assert(sizeof(KMUTEX) <= sizeof(velmora::driver::MutexStorage), "mutex fits");
static_assert(sizeof(TimerBlock) <= sizeof(velmora::driver::TimerStorage), "timer and DPC fit");

KSPIN_LOCK* AsLock(velmora::driver::SpinLockStorage* s) { return reinterpret_cast<KSPIN_LOCK*>(s->bytes); }
KMUTEX* AsMutex(velmora::driver::MutexStorage* s) { return reinterpret_cast<KMUTEX*>(s->bytes); }
TimerBlock* AsTimer(velmora::driver::TimerStorage* s) { return reinterpret_cast<TimerBlock*>(s->bytes); }

void NTAPI TimerDpc(PKDPC, PVOID context, PVOID, PVOID) {
  TimerBlock* t = static_cast<TimerBlock*>(context);
  t->routine(t->context);
}

NTSTATUS OpenOrCreate(const char16_t* path, uint32_t access, velmora::driver::KeyHandle* key, bool create) {
  UNICODE_STRING name = Unicode(path);
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE h = nullptr;
  NTSTATUS s;
  if (create) {
    ULONG disposition = 0;
    s = ZwCreateKey(&h, access, &oa, 0, nullptr, REG_OPTION_NON_VOLATILE, &disposition);
  } else {
    s = ZwOpenKey(&h, access, &oa);
  }
  *key = NT_SUCCESS(s) ? h : nullptr;
  return s;
}

}  // namespace

uint64_t KernelHostKernel::InterruptTime() { return KeQueryInterruptTime(); }
uintptr_t KernelHostKernel::CurrentThread() { return reinterpret_cast<uintptr_t>(PsGetCurrentThread()); }

void KernelHostKernel::InitSpinLock(velmora::driver::SpinLockStorage* lock) { KeInitializeSpinLock(AsLock(lock)); }
uint8_t KernelHostKernel::AcquireSpinLock(velmora::driver::SpinLockStorage* lock) {
  KIRQL old;
  KeAcquireSpinLock(AsLock(lock), &old);
  return old;
}
void KernelHostKernel::ReleaseSpinLock(velmora::driver::SpinLockStorage* lock, uint8_t oldIrql) {
  KeReleaseSpinLock(AsLock(lock), oldIrql);
}

void KernelHostKernel::InitMutex(velmora::driver::MutexStorage* mutex) { KeInitializeMutex(AsMutex(mutex), 0); }
void KernelHostKernel::WaitMutex(velmora::driver::MutexStorage* mutex) {
  KeWaitForSingleObject(AsMutex(mutex), Executive, KernelMode, FALSE, nullptr);
}
void KernelHostKernel::ReleaseMutex(velmora::driver::MutexStorage* mutex) { KeReleaseMutex(AsMutex(mutex), FALSE); }

void KernelHostKernel::InitTimer(velmora::driver::TimerStorage* timer, velmora::driver::DpcRoutine routine, void* context) {
  TimerBlock* t = AsTimer(timer);
  t->routine = routine;
  t->context = context;
  KeInitializeTimerEx(&t->timer, NotificationTimer);
  KeInitializeDpc(&t->dpc, TimerDpc, t);
}
void KernelHostKernel::SetTimer(velmora::driver::TimerStorage* timer, int64_t due100ns, uint32_t periodMs) {
  TimerBlock* t = AsTimer(timer);
  LARGE_INTEGER due;
  due.QuadPart = due100ns;
  KeSetTimerEx(&t->timer, due, static_cast<LONG>(periodMs), &t->dpc);
}
bool KernelHostKernel::CancelTimer(velmora::driver::TimerStorage* timer) { return KeCancelTimer(&AsTimer(timer)->timer) != FALSE; }
uint32_t KernelHostKernel::SetTimerResolution(uint32_t desired100ns, bool set) {
  return ExSetTimerResolution(desired100ns, set ? TRUE : FALSE);
}

void* KernelHostKernel::AllocatePool(size_t bytes, uint32_t tag) {
  return ExAllocatePoolWithTag(NonPagedPool, bytes, tag);
}
void KernelHostKernel::FreePool(void* p) { ExFreePool(p); }

velmora::driver::NtStatus KernelHostKernel::OpenKey(const char16_t* path, uint32_t access, velmora::driver::KeyHandle* key) {
  return OpenOrCreate(path, access, key, false);
}
velmora::driver::NtStatus KernelHostKernel::CreateKey(const char16_t* path, uint32_t access, velmora::driver::KeyHandle* key) {
  return OpenOrCreate(path, access, key, true);
}
velmora::driver::NtStatus KernelHostKernel::QueryValuePartial(velmora::driver::KeyHandle key, const char16_t* name, void* buffer,
                                                   uint32_t length, uint32_t* resultLength) {
  UNICODE_STRING n = Unicode(name);
  ULONG got = 0;
  const NTSTATUS s = ZwQueryValueKey(static_cast<HANDLE>(key), &n, KeyValuePartialInformation, buffer, length, &got);
  if (resultLength != nullptr) *resultLength = got;
  return s;
}
velmora::driver::NtStatus KernelHostKernel::SetValue(velmora::driver::KeyHandle key, const char16_t* name, uint32_t type, const void* data,
                                          uint32_t length) {
  UNICODE_STRING n = Unicode(name);
  return ZwSetValueKey(static_cast<HANDLE>(key), &n, 0, type, const_cast<void*>(data), length);
}
void KernelHostKernel::CloseKey(velmora::driver::KeyHandle key) { ZwClose(static_cast<HANDLE>(key)); }

}  // namespace velmora::driver::kernel

// A call through an unset slot of an interface: the core's seams are pure
// virtual classes. Stop here rather than run on into garbage.
extern "C" void __cxa_pure_virtual() { KeBugCheckEx(0xDEADDEAD, 0, 0, 0, 0); }
