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

// The records shared with the repeater: contracts/wave_layout.h.
using contracts::Guid;
using contracts::GuidEqual;
using contracts::kSubtypePcm;
using contracts::WaveFormatExtensible;

inline constexpr uint16_t kWaveFormatPcm = 1;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
inline constexpr uint16_t kExtensibleCbSize = 22;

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
WaveFormatExtensible MakeCableFormat(uint32_t rate, uint32_t validBits, uint32_t channels);

// Bytes of m milliseconds of a format: at least one frame when m > 0.
uint32_t BytesOfMilliseconds(const WaveFormatExtensible& f, uint32_t ms);

// Structural check shared by the engine and the converter: extensible PCM
// inside the built-in range with a block align and byte rate that agree with
// the bits, channels and rate (so nothing downstream divides by zero, overruns
// or scales positions wrongly).
bool IsUsablePcm(const WaveFormatExtensible& f);

// Freestanding helpers (the kernel has its own memcpy/memset; these keep the
// core free of <string.h>).
void MemZero(void* p, size_t n);
void MemCopy(void* dst, const void* src, size_t n);
void MemFill(void* p, uint8_t v, size_t n);

}  // namespace velmora::driver
