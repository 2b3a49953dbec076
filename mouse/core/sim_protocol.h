// Wire protocol between the mouse module's simulator backend and the mouse
// simulator (tools/mousesim).
//
// Usage: uint16_t port; if (ParseSimAddress("127.0.0.1:5000", port)) ...
//
// One TCP connection on 127.0.0.1 stands for one open handle to the mouse.
// For each feature report the client sends its 5 bytes; the simulator answers
// with one byte, kSimAccepted or kSimRefused, which becomes the result of
// HidD_SetFeature. A closed connection or no answer within kSimReplyTimeoutMs
// is a failed write, as an unplugged mouse gives.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::mouse {

constexpr std::uint8_t kSimAccepted = 0x01;
constexpr std::uint8_t kSimRefused = 0x00;
constexpr unsigned kSimReplyTimeoutMs = 1000;

// The one interface path the simulator backend lists.
extern const wchar_t kSimMousePath[];

// "127.0.0.1:PORT" or "localhost:PORT" (the simulator only ever listens on
// the loopback, so any other host is refused); PORT 1..65535.
bool ParseSimAddress(const std::string& text, std::uint16_t& port);

}  // namespace velmora::mouse
