// The wave filter's data-format work: the answer to a client's data range
// (DataRangeIntersection), the parsing of the data format a client asks a new
// stream for (NewStream) and of a proposed format. All input comes from an
// outside process as (pointer, size); nothing past `size` is read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/filter_types.h"
#include "driver/core/property_answers.h"
#include "driver/core/wave_format.h"

namespace velmora::driver {

inline constexpr uint32_t kIntersectionSize = sizeof(KsDataFormatWaveExt);  // 104
// With the DSOUND specifier the wave format follows an 8-byte buffer
// description (flags, control), as a client parses it.
inline constexpr uint32_t kIntersectionSizeDsound = kIntersectionSize + 8;  // 112

// Fills `result` (resultSize bytes) with the best format of the client range
// inside `offered`, laid out for the client's specifier. A resultSize of 0
// asks for the size: *resultLength = 104 (112 for DSOUND) with 0x80000005.
// A smaller buffer gives 0xC0000023; a range that is not audio PCM with the
// WAVEFORMATEX or DSOUND specifier, or that does not meet the offered range,
// gives 0xC0000272.
NtStatus DataRangeIntersection(const void* clientRange, uint32_t clientRangeSize, const FormatRange& offered,
                               void* result, uint32_t resultSize, uint32_t* resultLength);

// The wave format of a client data format as an extensible PCM format: an
// extensible one is taken as it is (tag forced to 0xFFFE), plain PCM is
// widened (valid bits = bits, default channel mask). Refused with
// 0xC000000D: shorter than the layout of its specifier, not audio PCM, an
// unknown specifier, or a wave format that is neither.
NtStatus ParseStreamFormat(const void* dataFormat, uint32_t size, WaveFormatExtensible* out);

// KSPROPERTY_PIN_PROPOSEDATAFORMAT set on a streaming pin: `accept` decides
// (the cable's stream format check against its offered range).
using FormatCheckFn = bool (*)(void* context, const WaveFormatExtensible& f);
NtStatus AnswerProposedFormat(PropertyRequest& r, uint32_t pin, FormatCheckFn accept, void* context);

}  // namespace velmora::driver
