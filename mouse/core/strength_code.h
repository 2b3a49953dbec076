// Vibration strength encoding of the strength report (command 0x91).
//
// Usage:
//   StrengthBytes sb = EncodeStrength(42);
//   link.SendCommand(ReportStrength, kStrengthMarker, sb.a, sb.b);
//   int s = DecodeStrength(sb.a, sb.b);   // 42 (the simulator's side)
//
// The strength 0..100 is first mapped through StrengthCodeTable, a fixed
// permutation of 0..100 that the mouse firmware holds too, to a 7-bit code
// c (c0 lowest). The code bits sit at fixed places of the two bytes, the other
// places are filler bits drawn from the C library's generator reseeded with
// the calendar time in seconds (so reports within one second are identical):
//   byte A, bit 7..0:  1   f   c0  f   c3  f   f   c5
//   byte B, bit 7..0:  c1  f   c2  c4  f   f   c6  f
// The eight filler draws fill A6, A4, A2, A1, B6, B3, B2, B0 in that order;
// a filler bit is 1 when its draw is odd.
#pragma once

#include <array>
#include <cstdint>

namespace velmora::mouse {

// StrengthCodeTable[s] is the code of strength s. Our table is
// (37 * s + 11) mod 101 for s = 0..100: 101 is prime, so this visits every
// value 0..100 exactly once, and every value fits in 7 bits. It is written out
// as data because the firmware holds the same 101 bytes; never change it.
extern const std::array<std::uint8_t, 101> StrengthCodeTable;

struct StrengthBytes {
  std::uint8_t a;
  std::uint8_t b;
};

// Strength outside 0..100 is clamped to the nearest end.
StrengthBytes EncodeStrength(int strength);

// The encoding itself with the eight filler bits given (bit 0 = first draw,
// ... bit 7 = eighth draw), so the layout can be checked without the clock.
StrengthBytes EncodeStrengthWithFillers(int strength, std::uint8_t fillers);

// Strength 0..100 of a strength report's two bytes, or -1 when bit 7 of A is
// clear or the code is not in the table (codes 101..127).
int DecodeStrength(std::uint8_t a, std::uint8_t b);

}  // namespace velmora::mouse
