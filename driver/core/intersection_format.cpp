#include "driver/core/intersection_format.h"

#include "driver/core/filter_wave.h"

namespace velmora::driver {
namespace {

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }
uint32_t Max(uint32_t a, uint32_t b) { return a > b ? a : b; }

bool IsAudioPcm(const KsDataFormat& f) {
  return GuidEqual(f.MajorFormat, kFormatTypeAudio) && GuidEqual(f.SubFormat, kSubtypePcm);
}

}  // namespace

NtStatus DataRangeIntersection(const void* clientRange, uint32_t clientRangeSize, const FormatRange& offered,
                               void* result, uint32_t resultSize, uint32_t* resultLength) {
  if (resultLength != nullptr) *resultLength = 0;
  // The answer's size depends on the specifier, so read that first (without
  // deciding anything yet) when the client range has one.
  KsDataRangeAudio range;
  MemZero(&range, sizeof(range));
  if (clientRange != nullptr && clientRangeSize >= sizeof(KsDataRange))
    MemCopy(&range, clientRange, clientRangeSize < sizeof(range) ? clientRangeSize : sizeof(range));
  const KsDataRange& head = range.DataRange;
  const bool dsound = GuidEqual(head.Specifier, kSpecifierDsound);
  const uint32_t need = dsound ? kIntersectionSizeDsound : kIntersectionSize;
  if (resultSize == 0) {
    if (resultLength != nullptr) *resultLength = need;
    return kStatusBufferOverflow;
  }
  if (result == nullptr || resultSize < need) return kStatusBufferTooSmall;
  if (clientRange == nullptr || clientRangeSize < sizeof(KsDataRangeAudio)) return kStatusNoMatch;
  if (!IsAudioPcm(head)) return kStatusNoMatch;
  if (!GuidEqual(head.Specifier, kSpecifierWaveFormatEx) && !dsound) return kStatusNoMatch;

  const uint32_t rate = Min(range.MaximumSampleFrequency, offered.maxRate);
  const uint32_t bits = Min(range.MaximumBitsPerSample, offered.maxBits);
  const uint32_t channels = Min(range.MaximumChannels, offered.maxChannels);
  // The best format must lie inside both ranges; otherwise they do not meet.
  if (rate < Max(range.MinimumSampleFrequency, offered.minRate) ||
      bits < Max(range.MinimumBitsPerSample, offered.minBits) || channels < offered.minChannels || channels == 0)
    return kStatusNoMatch;

  KsDataFormat out;
  MemZero(&out, sizeof(out));
  WaveFormatExtensible wave = MakeCableFormat(rate, bits, channels);
  // The container is the next whole byte, but the valid bits stay what both
  // ranges allow: the answer must be a format a new stream is accepted with.
  wave.wValidBitsPerSample = static_cast<uint16_t>(bits);
  out.FormatSize = need;
  out.Flags = 0;
  out.SampleSize = wave.nBlockAlign;
  out.Reserved = 0;
  out.MajorFormat = kFormatTypeAudio;
  out.SubFormat = kSubtypePcm;
  out.Specifier = head.Specifier;
  uint8_t* bytes = static_cast<uint8_t*>(result);
  MemCopy(bytes, &out, sizeof(out));
  const uint32_t at = dsound ? kWaveFormatOffsetDsound : kWaveFormatOffsetWfx;
  MemZero(bytes + sizeof(out), at - sizeof(out));  // DSOUND: buffer flags and control 0
  MemCopy(bytes + at, &wave, sizeof(wave));
  if (resultLength != nullptr) *resultLength = need;
  return kStatusSuccess;
}

NtStatus ParseStreamFormat(const void* dataFormat, uint32_t size, WaveFormatExtensible* out) {
  if (dataFormat == nullptr || out == nullptr || size < sizeof(KsDataFormat)) return kStatusInvalidParameter;
  const uint8_t* bytes = static_cast<const uint8_t*>(dataFormat);
  KsDataFormat head;
  MemCopy(&head, bytes, sizeof(head));
  if (!IsAudioPcm(head)) return kStatusInvalidParameter;
  uint32_t at;
  if (GuidEqual(head.Specifier, kSpecifierWaveFormatEx)) {
    at = kWaveFormatOffsetWfx;
  } else if (GuidEqual(head.Specifier, kSpecifierDsound)) {
    at = kWaveFormatOffsetDsound;
  } else {
    return kStatusInvalidParameter;
  }
  if (size < at + kWaveFormatExSize) return kStatusInvalidParameter;

  WaveFormatExtensible f;
  MemZero(&f, sizeof(f));
  MemCopy(&f, bytes + at, kWaveFormatExSize);
  if (f.cbSize == kExtensibleCbSize) {
    // The extension must really be there before it is read.
    if (size < at + sizeof(WaveFormatExtensible)) return kStatusInvalidParameter;
    MemCopy(&f, bytes + at, sizeof(WaveFormatExtensible));
    if (!GuidEqual(f.SubFormat, head.SubFormat) || f.wValidBitsPerSample == 0) return kStatusInvalidParameter;
    f.wFormatTag = kWaveFormatExtensible;
  } else if (f.wFormatTag == kWaveFormatPcm && f.cbSize == 0) {
    f.wFormatTag = kWaveFormatExtensible;
    f.cbSize = kExtensibleCbSize;
    f.wValidBitsPerSample = f.wBitsPerSample;
    f.dwChannelMask = ChannelMaskFor(f.nChannels);
    f.SubFormat = kSubtypePcm;
  } else {
    return kStatusInvalidParameter;
  }
  *out = f;
  return kStatusSuccess;
}

NtStatus AnswerProposedFormat(PropertyRequest& r, uint32_t pin, FormatCheckFn accept, void* context) {
  if (r.verb == kPropBasicSupport) return AnswerBasicSupport(r, kPropSet | kPropBasicSupport, kVtUi4);
  if (r.verb != kPropSet) return kStatusInvalidDeviceRequest;
  if (!IsStreamingPin(pin)) return kStatusInvalidParameter;
  if (r.value == nullptr || r.valueSize < sizeof(KsDataFormat)) return kStatusBufferTooSmall;
  WaveFormatExtensible f;
  const NtStatus s = ParseStreamFormat(r.value, r.valueSize, &f);
  if (!NtSuccess(s)) return s;
  if (accept == nullptr || !accept(context, f)) return kStatusNoMatch;
  return kStatusSuccess;
}

}  // namespace velmora::driver
