#include "mouse/core/strength_code.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace velmora::mouse {

// (37 * s + 11) mod 101, ten strengths a row. Shared with the firmware.
const std::array<std::uint8_t, 101> StrengthCodeTable = {{
     11,  48,  85,  21,  58,  95,  31,  68,   4,  41,  // 0..9
     78,  14,  51,  88,  24,  61,  98,  34,  71,   7,  // 10..19
     44,  81,  17,  54,  91,  27,  64,   0,  37,  74,  // 20..29
     10,  47,  84,  20,  57,  94,  30,  67,   3,  40,  // 30..39
     77,  13,  50,  87,  23,  60,  97,  33,  70,   6,  // 40..49
     43,  80,  16,  53,  90,  26,  63, 100,  36,  73,  // 50..59
      9,  46,  83,  19,  56,  93,  29,  66,   2,  39,  // 60..69
     76,  12,  49,  86,  22,  59,  96,  32,  69,   5,  // 70..79
     42,  79,  15,  52,  89,  25,  62,  99,  35,  72,  // 80..89
      8,  45,  82,  18,  55,  92,  28,  65,   1,  38,  // 90..99
     75,  // 100..100
}};

namespace {

// Inverse of the table, built once.
struct StrengthDecodeTable {
  std::array<int, 128> strength;
  StrengthDecodeTable() {
    strength.fill(-1);
    for (int s = 0; s <= 100; ++s) strength[StrengthCodeTable[s]] = s;
  }
};

const StrengthDecodeTable& DecodeTable() {
  static const StrengthDecodeTable table;
  return table;
}

inline std::uint8_t Bit(unsigned value, int n) { return static_cast<std::uint8_t>((value >> n) & 1u); }

}  // namespace

StrengthBytes EncodeStrengthWithFillers(int strength, std::uint8_t fillers) {
  if (strength < 0) strength = 0;
  if (strength > 100) strength = 100;
  const unsigned c = StrengthCodeTable[static_cast<std::size_t>(strength)];
  // Filler draws in order: A6, A4, A2, A1, B6, B3, B2, B0.
  const unsigned f = fillers;
  const unsigned a = (1u << 7) | (Bit(f, 0) << 6) | (Bit(c, 0) << 5) | (Bit(f, 1) << 4) |
                     (Bit(c, 3) << 3) | (Bit(f, 2) << 2) | (Bit(f, 3) << 1) | (Bit(c, 5) << 0);
  const unsigned b = (Bit(c, 1) << 7) | (Bit(f, 4) << 6) | (Bit(c, 2) << 5) | (Bit(c, 4) << 4) |
                     (Bit(f, 5) << 3) | (Bit(f, 6) << 2) | (Bit(c, 6) << 1) | (Bit(f, 7) << 0);
  return StrengthBytes{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
}

StrengthBytes EncodeStrength(int strength) {
  // Reseeding from the calendar second keeps the filler bits the same for all
  // reports within one second, as the firmware has always seen them.
  // The lock keeps two encoding threads from interleaving their reseed and
  // draws.
  static std::mutex generator;
  std::uint8_t fillers = 0;
  {
    std::lock_guard<std::mutex> lock(generator);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int i = 0; i < 8; ++i) {
      if (std::rand() & 1) fillers = static_cast<std::uint8_t>(fillers | (1u << i));
    }
  }
  return EncodeStrengthWithFillers(strength, fillers);
}

int DecodeStrength(std::uint8_t a, std::uint8_t b) {
  if ((a & 0x80) == 0) return -1;
  const unsigned c = (Bit(a, 5) << 0) | (Bit(b, 7) << 1) | (Bit(b, 5) << 2) | (Bit(a, 3) << 3) |
                     (Bit(b, 4) << 4) | (Bit(a, 0) << 5) | (Bit(b, 1) << 6);
  return DecodeTable().strength[c];
}

}  // namespace velmora::mouse
