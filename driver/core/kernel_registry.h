// The kernel's registry as the driver parameters use it: keys opened or
// created by their full kernel path, DWORD values read and written.
#pragma once

#include <stdint.h>

#include "driver/core/wave_format.h"

namespace velmora::driver {

using KeyHandle = void*;

// Registry access rights and value types as the kernel spells them.
inline constexpr uint32_t kKeyRead = 0x20019u;
inline constexpr uint32_t kKeyAllAccess = 0xF003Fu;
inline constexpr uint32_t kRegDword = 4;

// KEY_VALUE_PARTIAL_INFORMATION head: TitleIndex, Type, DataLength, Data[].
inline constexpr uint32_t kPartialInfoHeader = 12;

class KernelRegistry {
 public:
  // ZwOpenKey / ZwCreateKey (a missing parent gives
  // kStatusObjectNameNotFound) / ZwQueryValueKey(KeyValuePartialInformation)
  // / ZwSetValueKey / ZwClose. Paths are full kernel paths, NUL-terminated.
  virtual NtStatus OpenKey(const char16_t* path, uint32_t access, KeyHandle* key) = 0;
  virtual NtStatus CreateKey(const char16_t* path, uint32_t access, KeyHandle* key) = 0;
  virtual NtStatus QueryValuePartial(KeyHandle key, const char16_t* name, void* buffer, uint32_t length,
                                     uint32_t* resultLength) = 0;
  virtual NtStatus SetValue(KeyHandle key, const char16_t* name, uint32_t type, const void* data,
                            uint32_t length) = 0;
  virtual void CloseKey(KeyHandle key) = 0;

 protected:
  ~KernelRegistry() = default;
};

}  // namespace velmora::driver
