// Plain kernel-streaming records the loopback core works with, laid out as
// Windows lays them out so the kernel glue can copy them over unchanged.
// Freestanding: no standard library beyond the fixed-width integer types.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "contracts/wave_layout.h"

namespace velmora::driver {

// NTSTATUS-style 32-bit result codes returned up the driver's call chains.
using NtStatus = int32_t;
inline constexpr NtStatus kStatusSuccess = 0;
inline constexpr NtStatus kStatusBufferOverflow = static_cast<NtStatus>(0x80000005u);
inline constexpr NtStatus kStatusUnsuccessful = static_cast<NtStatus>(0xC0000001u);
inline constexpr NtStatus kStatusNotImplemented = static_cast<NtStatus>(0xC0000002u);
inline constexpr NtStatus kStatusInvalidParameter = static_cast<NtStatus>(0xC000000Du);
inline constexpr NtStatus kStatusInvalidDeviceRequest = static_cast<NtStatus>(0xC0000010u);
inline constexpr NtStatus kStatusBufferTooSmall = static_cast<NtStatus>(0xC0000023u);
inline constexpr NtStatus kStatusObjectNameNotFound = static_cast<NtStatus>(0xC0000034u);
inline constexpr NtStatus kStatusInsufficientResources = static_cast<NtStatus>(0xC000009Au);
inline constexpr NtStatus kStatusNotSupported = static_cast<NtStatus>(0xC00000BBu);
inline constexpr NtStatus kStatusStreamsActive = static_cast<NtStatus>(0xC0000108u);
inline constexpr NtStatus kStatusNoMatch = static_cast<NtStatus>(0xC0000272u);

inline constexpr bool NtSuccess(NtStatus s) { return s >= 0; }

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

inline bool GuidEqual(const Guid& a, const Guid& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}

// KSDATAFORMAT_SUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71}
inline constexpr Guid kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
inline constexpr uint16_t kExtensibleCbSize = 22;

// WAVEFORMATEXTENSIBLE, 40 bytes. wFormatTag 0 marks "no format".
struct WaveFormatExt {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
  uint16_t wValidBitsPerSample;
  uint32_t dwChannelMask;
  Guid SubFormat;
};
static_assert(sizeof(WaveFormatExt) == 40, "WAVEFORMATEXTENSIBLE is 40 bytes");
static_assert(offsetof(WaveFormatExt, wValidBitsPerSample) == 18, "layout");
static_assert(offsetof(WaveFormatExt, SubFormat) == 24, "layout");

// The six values of a cable's format range (rates in Hz, valid bits, channels).
struct FormatRange {
  uint32_t minRate;
  uint32_t maxRate;
  uint32_t minBits;
  uint32_t maxBits;
  uint32_t minChannels;
  uint32_t maxChannels;
};

// What any cable and converter can take at all.
inline constexpr FormatRange kBuiltInRange = {200, 1000000, 8, 32, 1, 8};

// KSALLOCATOR_FRAMING, 24 bytes.
struct AllocatorFraming {
  uint32_t RequirementsFlags;
  uint32_t PoolType;
  uint32_t Frames;
  uint32_t FrameSize;
  uint32_t FileAlignment;
  uint32_t Reserved;
};
static_assert(sizeof(AllocatorFraming) == 24, "KSALLOCATOR_FRAMING is 24 bytes");

// Kernel-streaming states.
enum KsState : uint32_t { kKsStop = 0, kKsAcquire = 1, kKsPause = 2, kKsRun = 3 };

// A gain pair (numerator, denominator); (1, 1) is unity.
struct GainPair {
  int32_t num;
  int32_t den;
};

inline constexpr uint32_t kMaxChannels = 8;

// Default speaker mask of a channel count, the same as the KS repeater's.
inline constexpr uint32_t ChannelMaskFor(uint32_t channels) {
  return velmora::contracts::DefaultChannelMask(channels);
}

// Builds an extensible PCM format the way a cable format is built:
// container bits = valid bits rounded up to a byte, mask from the count.
WaveFormatExt MakeCableFormat(uint32_t rate, uint32_t validBits, uint32_t channels);

// Bytes of m milliseconds of a format: at least one frame when m > 0.
uint32_t BytesOfMilliseconds(const WaveFormatExt& f, uint32_t ms);

// Structural check shared by the engine and the converter: extensible PCM
// inside the built-in range with a block align and byte rate that agree with
// the bits, channels and rate (so nothing downstream divides by zero, overruns
// or scales positions wrongly).
bool IsUsablePcm(const WaveFormatExt& f);

// Freestanding helpers (the kernel has its own memcpy/memset; these keep the
// core free of <string.h>).
void MemZero(void* p, size_t n);
void MemCopy(void* dst, const void* src, size_t n);
void MemFill(void* p, uint8_t v, size_t n);

}  // namespace velmora::driver
