// The vibrating mouse as the kernel's uhid sees it: its report descriptor,
// its answer to each feature report the host sets or gets, its log lines
// (the simulator's format, so the same readers serve both) and its control
// commands. No system header: the uhid shell (uhidmouse.cpp) feeds it the
// kernel's requests and carries out what it decides.
//
//   MouseModel m;
//   auto a = m.SetReport(0, data, 5, nowMs);   // a.error 0 = accepted
//   log << a.logLine;
//   auto c = m.Command("vanish", nowMs);         // c.action == Action::Unplug
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mouse/core/report.h"

namespace velmora::uhidmouse {

// One vendor collection (usage page 0xFF00) with a feature report of four
// data bytes and no report ID: the 5-byte report the PC writes is report
// ID 0 followed by those four bytes, which is the only length Windows' HID
// stack accepts for a 5-byte HidD_SetFeature.
std::vector<std::uint8_t> MouseDescriptor();

// The errno a refused report is answered with (a stalled control transfer
// ends as an I/O error on the host).
constexpr int kRefusedError = 5;  // EIO
// An unknown report number or a length the descriptor does not have.
constexpr int kInvalidError = 22;  // EINVAL

enum class Action { None, Unplug, Plug, Quit };

struct CommandResult {
  std::string reply;    // "ok", "ok reports=...", "error ..."
  std::string logLine;  // empty when the command is not logged
  Action action = Action::None;
};

struct SetAnswer {
  int error = 0;        // 0 accepted, else the errno the host sees
  int delayMs = 0;      // how long to hold the answer back
  std::string logLine;  // with its newline
};

struct GetAnswer {
  int error = 0;
  int delayMs = 0;
  std::vector<std::uint8_t> data;  // report ID 0, then the four bytes
  std::string logLine;
};

// "1234.567 event TEXT\n"
std::string EventLine(double ms, const std::string& text);
// "1234.567 report CONN 0091A3C512 ok strength 40\n"
std::string ReportLine(double ms, int conn, const mouse::MouseReport& report, bool ok);

class MouseModel {
 public:
  // The kernel's SET_REPORT (feature). The data may or may not start with
  // the report ID: with no numbered reports both 5 bytes (ID 0 first) and
  // the 4 data bytes alone name the same report.
  SetAnswer SetReport(std::uint8_t reportNumber, const std::uint8_t* data, std::size_t size, double ms);
  // The kernel's GET_REPORT (feature): the last report accepted, zeros before.
  GetAnswer GetReport(std::uint8_t reportNumber, double ms);

  // One control line (the simulator's commands plus "slow MS"); "vanish"
  // and "return" ask the shell to destroy or create the device.
  CommandResult Command(const std::string& line, double ms);

  // The shell reports each creation and destruction of the kernel device;
  // every creation is a new connection number in the log.
  std::string Plugged(double ms);
  std::string Unplugged(double ms);
  // Each open and close of the device's node by a program (uhid's OPEN/CLOSE).
  std::string Opened(double ms);
  std::string Closed(double ms);

  bool present() const { return present_; }
  int conn() const { return conn_; }

 private:
  bool present_ = false;
  int conn_ = 0;
  bool refuse_ = false;
  long refuseNext_ = 0;
  int refuseCommand_ = -1;  // -1: any report
  int delayMs_ = 0;
  long reports_ = 0, accepted_ = 0;
  mouse::MouseReport last_{};
};

}  // namespace velmora::uhidmouse
