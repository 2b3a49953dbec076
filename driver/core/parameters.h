// Driver parameters in the registry: the global cable count and eleven
// values per cable. Read from the product key first and, when it or the
// value is missing, from the service key's "Parameters"; written to both,
// creating keys (and their parents) as needed. Every value is validated;
// refused values are never written back. Defaults and the rule for each
// value: cable_settings.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/cable_settings.h"
#include "driver/core/kernel_registry.h"
#include "driver/core/wave_format.h"

namespace velmora::driver {

inline constexpr const char16_t* kProductKeyPath = u"\\Registry\\Machine\\Software\\Tarnwell\\Loomline\\4";

inline constexpr const char16_t* kValueNumberOfCables = u"Number of cables";
inline constexpr const char16_t* kValueMaximumInstances = u"Maximum instances";
inline constexpr const char16_t* kValueMsPerInterrupt = u"Milliseconds per interrupt";
inline constexpr const char16_t* kValueMinimumRate = u"Minimum sampling rate";
inline constexpr const char16_t* kValueMaximumRate = u"Maximum sampling rate";
inline constexpr const char16_t* kValueMinimumBits = u"Minimum bits per sample";
inline constexpr const char16_t* kValueMaximumBits = u"Maximum bits per sample";
inline constexpr const char16_t* kValueMinimumChannels = u"Minimum number of channels";
inline constexpr const char16_t* kValueMaximumChannels = u"Maximum number of channels";
inline constexpr const char16_t* kValueFormatLimiting = u"Stream format limiting";
inline constexpr const char16_t* kValueVolumeControl = u"Volume control";
inline constexpr const char16_t* kValueSourceLineTypes = u"Source line types mask";
inline constexpr const char16_t* kValueConnectedSourceLines = u"Connected source lines mask";
inline constexpr const char16_t* kValueClockCorrection = u"Clock correction";

class DriverParameters {
 public:
  // registryPath: the service key the driver received at load (not
  // NUL-terminated, `chars` UTF-16 units). Fails with
  // kStatusInsufficientResources when the path does not fit.
  NtStatus Init(KernelRegistry* registry, const char16_t* registryPath, uint32_t chars);

  // One value: status, type and up to 4 bytes over a zeroed buffer.
  // subkey null = the location key itself.
  NtStatus ReadValue(const char16_t* subkey, const char16_t* name, uint32_t* type, uint8_t value[4]);
  // REG_DWORD to both locations; the second location's result.
  NtStatus WriteValue(const char16_t* subkey, const char16_t* name, uint32_t value);

  // The same for the subkey "Cable N" of a 0-based cable index.
  NtStatus ReadCableValue(uint32_t cableIndex, const char16_t* name, uint32_t* type, uint8_t value[4]);
  NtStatus WriteCableValue(uint32_t cableIndex, const char16_t* name, uint32_t value);

  // "Number of cables" at driver load: a valid value is taken and written
  // back; not found anywhere keeps the default; any other read failure is
  // returned (the driver load fails with it).
  NtStatus LoadGlobal(uint32_t* cableCount);
  // One cable's values over `s` (which should hold the defaults); never fails.
  void LoadCable(uint32_t cableIndex, CableSettings* s);

  // Set after a run-time change that needs the driver to start again.
  void SetRestartNeeded() { restartNeeded_ = true; }
  bool RestartNeeded() const { return restartNeeded_; }

  const char16_t* ParametersPath() const { return parametersPath_; }

 private:
  static constexpr uint32_t kPathChars = 512;

  NtStatus ReadAt(const char16_t* base, const char16_t* subkey, const char16_t* name, uint32_t* type,
                  uint8_t value[4]);
  NtStatus WriteAt(const char16_t* base, const char16_t* subkey, const char16_t* name, uint32_t value);
  NtStatus CreateRecursive(char16_t* path, uint32_t length, KeyHandle* key, uint32_t depth);
  bool ReadDword(uint32_t cableIndex, const char16_t* name, uint32_t* out);

  KernelRegistry* registry_;
  char16_t parametersPath_[kPathChars];
  bool restartNeeded_;
};

}  // namespace velmora::driver
