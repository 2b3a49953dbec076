#include "driver/core/intersection_format.h"

#include "driver/core/filter_wave.h"

namespace loom {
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
  if (resultSize == 0) {
    if (resultLength != nullptr) *resultLength = kIntersectionSize;
    return kStatusBufferOverflow;
  }
  if (result == nullptr || resultSize < kIntersectionSize) return kStatusBufferTooSmall;
  if (clientRange == nullptr || clientRangeSize < sizeof(KsDataRangeAudio)) return kStatusNoMatch;
  KsDataRangeAudio range;
  MemCopy(&range, clientRange, sizeof(range));
  const KsDataRange& head = range.DataRange;
  if (!IsAudioPcm(head)) return kStatusNoMatch;
  if (!GuidEqual(head.Specifier, kSpecifierWaveFormatEx) && !GuidEqual(head.Specifier, kSpecifierDsound))
    return kStatusNoMatch;

  const uint32_t rate = Min(range.MaximumSampleFrequency, offered.maxRate);
  const uint32_t bits = Min(range.MaximumBitsPerSample, offered.maxBits);
  const uint32_t channels = Min(range.MaximumChannels, offered.maxChannels);
  // The best format must lie inside both ranges; otherwise they do not meet.
  if (rate < Max(range.MinimumSampleFrequency, offered.minRate) ||
      bits < Max(range.MinimumBitsPerSample, offered.minBits) || channels < offered.minChannels || channels == 0)
    return kStatusNoMatch;

  KsDataFormatWaveExt out;
  MemZero(&out, sizeof(out));
  out.WaveFormat = MakeCableFormat(rate, bits, channels);
  out.DataFormat.FormatSize = sizeof(out);
  out.DataFormat.Flags = 0;
  out.DataFormat.SampleSize = out.WaveFormat.nBlockAlign;
  out.DataFormat.Reserved = 0;
  out.DataFormat.MajorFormat = kFormatTypeAudio;
  out.DataFormat.SubFormat = kSubtypePcm;
  out.DataFormat.Specifier = head.Specifier;
  MemCopy(result, &out, sizeof(out));
  if (resultLength != nullptr) *resultLength = kIntersectionSize;
  return kStatusSuccess;
}

NtStatus ParseStreamFormat(const void* dataFormat, uint32_t size, WaveFormatExt* out) {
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

  WaveFormatExt f;
  MemZero(&f, sizeof(f));
  MemCopy(&f, bytes + at, kWaveFormatExSize);
  if (f.cbSize == kExtensibleCbSize) {
    // The extension must really be there before it is read.
    if (size < at + sizeof(WaveFormatExt)) return kStatusInvalidParameter;
    MemCopy(&f, bytes + at, sizeof(WaveFormatExt));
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
  WaveFormatExt f;
  const NtStatus s = ParseStreamFormat(r.value, r.valueSize, &f);
  if (!NtSuccess(s)) return s;
  if (accept == nullptr || !accept(context, f)) return kStatusNoMatch;
  return kStatusSuccess;
}

}  // namespace loom
