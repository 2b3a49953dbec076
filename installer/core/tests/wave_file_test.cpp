// "sample.wav": the RIFF rules of the reader and the buffer fill.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/core/wave_file.h"

namespace velmora::installer {
namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
Bytes Chunk(const char* id, const Bytes& body, uint32_t announced = ~0u) {
  Bytes b(id, id + 4);
  Put32(b, announced == ~0u ? static_cast<uint32_t>(body.size()) : announced);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
  return b;
}
Bytes Fmt(uint16_t tag, uint16_t bits, int extraSize = -1, Bytes extra = {}) {
  Bytes f;
  Put16(f, tag);
  Put16(f, 1);
  Put32(f, 44100);
  Put32(f, 44100 * bits / 8);
  Put16(f, bits / 8);
  Put16(f, bits);
  if (extraSize >= 0) Put16(f, static_cast<uint16_t>(extraSize));
  f.insert(f.end(), extra.begin(), extra.end());
  return f;
}
Bytes Riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
  Bytes body(form, form + 4);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return Chunk("RIFF", body);
}

TEST(WaveFile, PcmWithOtherChunks) {
  const Bytes data = {1, 2, 3, 4, 5, 6};
  const Bytes file = Riff({Chunk("LIST", {'x', 'y', 'z'}), Chunk("fmt ", Fmt(1, 16)), Chunk("data", data)});
  const auto sound = ReadWave(file.data(), file.size());
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->formatTag, 1);
  ASSERT_EQ(sound->format.size(), 18u);
  EXPECT_EQ(sound->format[16], 0);  // PCM: no extra bytes
  EXPECT_EQ(sound->dataSize, 6u);
  EXPECT_EQ(sound->dataPresent, 6u);
  Bytes buffer(sound->dataSize);
  FillSoundBuffer(*sound, file.data(), file.size(), buffer.data(), buffer.size());
  EXPECT_EQ(buffer, data);
}

TEST(WaveFile, DataBeforeFmtAndExtraBytes) {
  // "data" is searched from the start of the RIFF data, so it may come first.
  const Bytes file = Riff({Chunk("data", {9, 9}), Chunk("fmt ", Fmt(0xFFFE, 16, 2, {0xAA, 0xBB}))});
  const auto sound = ReadWave(file.data(), file.size());
  ASSERT_TRUE(sound);
  ASSERT_EQ(sound->format.size(), 20u);
  EXPECT_EQ(sound->format[16], 2);
  EXPECT_EQ(sound->format[18], 0xAA);
  EXPECT_EQ(sound->format[19], 0xBB);
  EXPECT_EQ(sound->dataOffset, 20u);
}

TEST(WaveFile, ShortDataIsFilledWithSilence) {
  for (uint16_t bits : {8, 16}) {
    Bytes file = Riff({Chunk("fmt ", Fmt(1, bits)), Chunk("data", {7, 7, 7, 7}, 10)});
    const auto sound = ReadWave(file.data(), file.size());
    ASSERT_TRUE(sound) << bits;
    EXPECT_EQ(sound->dataSize, 10u);
    EXPECT_EQ(sound->dataPresent, 4u);
    Bytes buffer(sound->dataSize, 0x55);
    FillSoundBuffer(*sound, file.data(), file.size(), buffer.data(), buffer.size());
    const uint8_t silence = bits == 8 ? 0x80 : 0;
    EXPECT_EQ(buffer, (Bytes{7, 7, 7, 7, silence, silence, silence, silence, silence, silence})) << bits;
  }
}

TEST(WaveFile, Refused) {
  const Bytes goodFmt = Chunk("fmt ", Fmt(1, 16));
  const Bytes goodData = Chunk("data", {1, 2});
  Bytes truncatedFmt = Riff({Chunk("fmt ", Fmt(1, 16))});
  truncatedFmt.resize(truncatedFmt.size() - 4);
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not RIFF", Chunk("RIFX", {'W', 'A', 'V', 'E'})},
      {"not WAVE", Riff({goodFmt, goodData}, "AVI ")},
      {"no fmt", Riff({goodData})},
      {"no data", Riff({goodFmt})},
      {"fmt shorter than 16", Riff({Chunk("fmt ", Bytes(14, 0)), goodData})},
      {"fmt cut by the file end", truncatedFmt},
      {"extra bytes beyond the chunk", Riff({Chunk("fmt ", Fmt(3, 32, 40)), goodData})},
      {"empty data", Riff({goodFmt, Chunk("data", {})})},
      {"more data than a sound buffer holds", Riff({goodFmt, Chunk("data", {1, 2}, 0x10000000)})},
      {"a chunk size that runs past everything", Riff({Chunk("JUNK", {1}, 0xFFFFFFF0), goodFmt, goodData})},
  };
  for (const Case& c : cases) EXPECT_FALSE(ReadWave(c.file.data(), c.file.size())) << c.what;
}

TEST(WaveFile, SixteenByteNonPcmFmtHasNoExtra) {
  const Bytes file = Riff({Chunk("fmt ", Fmt(3, 32)), Chunk("data", {0, 0, 0, 0})});
  const auto sound = ReadWave(file.data(), file.size());
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->format.size(), 18u);
}

}  // namespace
}  // namespace velmora::installer
