#include "driver/core/parameters.h"

namespace velmora::driver {
namespace {

// Appends src at *at, keeping room for the terminator; false when it does not fit.
bool Append(char16_t* buf, uint32_t cap, uint32_t* at, const char16_t* src) {
  for (uint32_t i = 0; src[i]; ++i) {
    if (*at + 1 >= cap) return false;
    buf[(*at)++] = src[i];
  }
  buf[*at] = 0;
  return true;
}

// base, or base\subkey, into a buffer of kKeyPathChars; false when it does not fit.
constexpr uint32_t kKeyPathChars = 512 + 24;
bool KeyPath(char16_t* path, uint32_t* at, const char16_t* base, const char16_t* subkey) {
  *at = 0;
  path[0] = 0;
  if (!Append(path, kKeyPathChars, at, base)) return false;
  return !subkey || (Append(path, kKeyPathChars, at, u"\\") && Append(path, kKeyPathChars, at, subkey));
}

// "Cable %u" of a 1-based cable number.
void CableSubkey(uint32_t number, char16_t out[24]) {
  const char16_t prefix[] = u"Cable ";
  uint32_t n = 0;
  for (; prefix[n]; ++n) out[n] = prefix[n];
  char16_t digits[12];
  uint32_t d = 0;
  do {
    digits[d++] = static_cast<char16_t>(u'0' + number % 10);
    number /= 10;
  } while (number);
  while (d) out[n++] = digits[--d];
  out[n] = 0;
}

uint32_t LittleEndian(const uint8_t v[4]) {
  return static_cast<uint32_t>(v[0]) | static_cast<uint32_t>(v[1]) << 8 | static_cast<uint32_t>(v[2]) << 16 |
         static_cast<uint32_t>(v[3]) << 24;
}

}  // namespace

NtStatus DriverParameters::Init(KernelRegistry* registry, const char16_t* registryPath, uint32_t chars) {
  registry_ = registry;
  restartNeeded_ = false;
  parametersPath_[0] = 0;
  // Room for "\Parameters" and a "\Cable NNN" subkey after it.
  if (chars + 11 + 11 + 1 > kPathChars) return kStatusInsufficientResources;
  for (uint32_t i = 0; i < chars; ++i) parametersPath_[i] = registryPath[i];
  uint32_t at = chars;
  parametersPath_[at] = 0;
  Append(parametersPath_, kPathChars, &at, u"\\Parameters");
  return kStatusSuccess;
}

NtStatus DriverParameters::ReadAt(const char16_t* base, const char16_t* subkey, const char16_t* name, uint32_t* type,
                                  uint8_t value[4]) {
  static_assert(kKeyPathChars == kPathChars + 24, "a key path holds a base path and a cable subkey");
  char16_t path[kKeyPathChars];
  uint32_t at = 0;
  if (!KeyPath(path, &at, base, subkey)) return kStatusInsufficientResources;
  KeyHandle key = nullptr;
  NtStatus s = registry_->OpenKey(path, kKeyRead, &key);
  if (!NtSuccess(s)) return s;
  uint32_t info[528 / 4];
  MemZero(info, sizeof info);
  uint32_t got = 0;
  s = registry_->QueryValuePartial(key, name, info, sizeof info, &got);
  registry_->CloseKey(key);
  // A value longer than the buffer still brings its first bytes, and a value
  // of the wrong length is read as its first bytes.
  if (s == kStatusBufferOverflow) {
    s = kStatusSuccess;
    if (got > sizeof info) got = sizeof info;
  }
  if (!NtSuccess(s)) return s;
  // KEY_VALUE_PARTIAL_INFORMATION: TitleIndex, Type, DataLength, Data.
  *type = info[1];
  uint32_t length = info[2];
  if (got < kPartialInfoHeader) length = 0;
  else if (length > got - kPartialInfoHeader) length = got - kPartialInfoHeader;
  if (length > 4) length = 4;
  MemCopy(value, reinterpret_cast<const uint8_t*>(info) + kPartialInfoHeader, length);
  return kStatusSuccess;
}

NtStatus DriverParameters::ReadValue(const char16_t* subkey, const char16_t* name, uint32_t* type, uint8_t value[4]) {
  MemZero(value, 4);
  *type = 0;
  NtStatus s = ReadAt(kProductKeyPath, subkey, name, type, value);
  if (s == kStatusObjectNameNotFound) {
    MemZero(value, 4);
    s = ReadAt(parametersPath_, subkey, name, type, value);
  }
  return s;
}

NtStatus DriverParameters::CreateRecursive(char16_t* path, uint32_t length, KeyHandle* key, uint32_t depth) {
  NtStatus s = registry_->CreateKey(path, kKeyAllAccess, key);
  if (s != kStatusObjectNameNotFound || depth > 32) return s;
  uint32_t cut = length;
  while (cut > 0 && path[cut - 1] != u'\\') --cut;
  if (cut <= 1) return s;  // no parent left to create
  --cut;
  path[cut] = 0;
  KeyHandle parent = nullptr;
  const NtStatus ps = CreateRecursive(path, cut, &parent, depth + 1);
  path[cut] = u'\\';
  if (!NtSuccess(ps)) return ps;
  registry_->CloseKey(parent);
  return registry_->CreateKey(path, kKeyAllAccess, key);
}

NtStatus DriverParameters::WriteAt(const char16_t* base, const char16_t* subkey, const char16_t* name,
                                   uint32_t value) {
  char16_t path[kKeyPathChars];
  uint32_t at = 0;
  if (!KeyPath(path, &at, base, subkey)) return kStatusInsufficientResources;
  KeyHandle key = nullptr;
  NtStatus s = CreateRecursive(path, at, &key, 0);
  if (!NtSuccess(s)) return s;
  const uint8_t data[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  s = registry_->SetValue(key, name, kRegDword, data, 4);
  registry_->CloseKey(key);
  return s;
}

NtStatus DriverParameters::WriteValue(const char16_t* subkey, const char16_t* name, uint32_t value) {
  WriteAt(kProductKeyPath, subkey, name, value);
  return WriteAt(parametersPath_, subkey, name, value);
}

NtStatus DriverParameters::ReadCableValue(uint32_t cableIndex, const char16_t* name, uint32_t* type,
                                          uint8_t value[4]) {
  char16_t subkey[24];
  CableSubkey(cableIndex + 1, subkey);
  return ReadValue(subkey, name, type, value);
}

NtStatus DriverParameters::WriteCableValue(uint32_t cableIndex, const char16_t* name, uint32_t value) {
  char16_t subkey[24];
  CableSubkey(cableIndex + 1, subkey);
  return WriteValue(subkey, name, value);
}

NtStatus DriverParameters::LoadGlobal(uint32_t* cableCount) {
  *cableCount = kDefaultCableCount;
  uint32_t type = 0;
  uint8_t raw[4];
  const NtStatus s = ReadValue(nullptr, kValueNumberOfCables, &type, raw);
  if (s == kStatusObjectNameNotFound) return kStatusSuccess;
  if (!NtSuccess(s)) return s;
  const uint32_t v = LittleEndian(raw);
  if (ValidNumberOfCables(v)) {
    *cableCount = v;
    WriteValue(nullptr, kValueNumberOfCables, v);
  }
  return kStatusSuccess;
}

bool DriverParameters::ReadDword(uint32_t cableIndex, const char16_t* name, uint32_t* out) {
  uint32_t type = 0;
  uint8_t raw[4];
  if (!NtSuccess(ReadCableValue(cableIndex, name, &type, raw))) return false;
  *out = LittleEndian(raw);
  return true;
}

void DriverParameters::LoadCable(uint32_t cableIndex, CableSettings* s) {
  uint32_t v = 0;
  if (ReadDword(cableIndex, kValueMaximumInstances, &v) && ValidMaximumInstances(v)) {
    s->maximumInstances = v;
    WriteCableValue(cableIndex, kValueMaximumInstances, v);
  }
  if (ReadDword(cableIndex, kValueMsPerInterrupt, &v) && ValidMsPerInterrupt(v)) {
    s->msPerInterrupt = v;
    WriteCableValue(cableIndex, kValueMsPerInterrupt, v);
  }

  // The six format values are taken as read, then judged as one set.
  struct FormatValue {
    const char16_t* name;
    uint32_t FormatRange::*field;
  };
  const FormatValue formatValues[6] = {
      {kValueMinimumRate, &FormatRange::minRate},         {kValueMaximumRate, &FormatRange::maxRate},
      {kValueMinimumBits, &FormatRange::minBits},         {kValueMaximumBits, &FormatRange::maxBits},
      {kValueMinimumChannels, &FormatRange::minChannels}, {kValueMaximumChannels, &FormatRange::maxChannels},
  };
  FormatRange r = kDefaultConfiguredRange;
  for (const FormatValue& f : formatValues) {
    if (ReadDword(cableIndex, f.name, &v)) {
      r.*(f.field) = v;
      WriteCableValue(cableIndex, f.name, v);
    }
  }
  s->range = ValidFormatRange(r) ? r : kBuiltInRange;

  if (ReadDword(cableIndex, kValueFormatLimiting, &v) && ValidFormatLimiting(v)) {
    s->formatLimiting = v;
    WriteCableValue(cableIndex, kValueFormatLimiting, v);
  }
  if (ReadDword(cableIndex, kValueVolumeControl, &v)) {
    s->volumeControl = v != 0;
    WriteCableValue(cableIndex, kValueVolumeControl, v != 0 ? 1u : 0u);
  }
  if (ReadDword(cableIndex, kValueSourceLineTypes, &v) && ValidSourceLineTypes(v)) {
    s->sourceLineTypes = v;
    WriteCableValue(cableIndex, kValueSourceLineTypes, v);
  }
  if (ReadDword(cableIndex, kValueConnectedSourceLines, &v) && ValidConnectedSourceLines(v, s->sourceLineTypes)) {
    s->connectedSourceLines = v & s->sourceLineTypes;
    WriteCableValue(cableIndex, kValueConnectedSourceLines, s->connectedSourceLines);
  }
  if (ReadDword(cableIndex, kValueClockCorrection, &v) && ValidClockCorrection(v)) {
    s->clockCorrection = v;
    WriteCableValue(cableIndex, kValueClockCorrection, v);
  }
}

}  // namespace velmora::driver
