#include "tools/uhidmouse/mouse_model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmora::uhidmouse {

std::vector<std::uint8_t> MouseDescriptor() {
  return {
      0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
      0x09, 0x01,        // Usage (1)
      0xA1, 0x01,        // Collection (Application)
      0x09, 0x02,        //   Usage (2)
      0x15, 0x00,        //   Logical Minimum (0)
      0x26, 0xFF, 0x00,  //   Logical Maximum (255)
      0x75, 0x08,        //   Report Size (8)
      0x95, 0x04,        //   Report Count (4)
      0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
      0xC0,              // End Collection
  };
}

std::string EventLine(double ms, const std::string& text) {
  char head[32];
  std::snprintf(head, sizeof head, "%.3f event ", ms);
  return head + text + "\n";
}

std::string ReportLine(double ms, int conn, const mouse::MouseReport& r, bool ok) {
  char head[96];
  std::snprintf(head, sizeof head, "%.3f report %d %02X%02X%02X%02X%02X %s ", ms, conn, r[0], r[1], r[2], r[3], r[4],
                ok ? "ok" : "refused");
  return head + mouse::DescribeReport(r) + "\n";
}

SetAnswer MouseModel::SetReport(std::uint8_t reportNumber, const std::uint8_t* data, std::size_t size, double ms) {
  SetAnswer a;
  a.delayMs = delayMs_;
  constexpr std::size_t kData = mouse::kMouseReportSize - 1;
  mouse::MouseReport r{};
  if (reportNumber == 0 && data != nullptr && size == mouse::kMouseReportSize && data[0] == 0) {
    std::memcpy(r.data(), data, r.size());
  } else if (reportNumber == 0 && data != nullptr && size == kData) {
    std::memcpy(r.data() + 1, data, kData);
  } else {
    a.error = kInvalidError;
    a.logLine = EventLine(ms, "invalid conn=" + std::to_string(conn_) + " report=" + std::to_string(reportNumber) +
                                  " bytes=" + std::to_string(size));
    return a;
  }
  bool ok = !refuse_;
  if (ok && refuseNext_ > 0 && (refuseCommand_ < 0 || refuseCommand_ == r[1])) {
    --refuseNext_;
    ok = false;
  }
  ++reports_;
  if (ok) {
    ++accepted_;
    last_ = r;
  } else {
    a.error = kRefusedError;
  }
  a.logLine = ReportLine(ms, conn_, r, ok);
  return a;
}

GetAnswer MouseModel::GetReport(std::uint8_t reportNumber, double ms) {
  GetAnswer a;
  a.delayMs = delayMs_;
  if (reportNumber != 0) {
    a.error = kInvalidError;
    a.logLine = EventLine(ms, "invalid conn=" + std::to_string(conn_) + " get report=" + std::to_string(reportNumber));
    return a;
  }
  a.data.assign(last_.begin(), last_.end());
  a.logLine = EventLine(ms, "get conn=" + std::to_string(conn_));
  return a;
}

namespace {

bool ParseCount(const std::string& text, long max, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (*end || n < 0 || n > max) return false;
  out = n;
  return true;
}

}  // namespace

CommandResult MouseModel::Command(const std::string& line, double ms) {
  CommandResult c;
  c.reply = "ok";
  if (line.empty()) return c;
  long n = 0;
  if (line == "refuse on") {
    refuse_ = true;
  } else if (line == "refuse off") {
    refuse_ = false;
    refuseNext_ = 0;
    refuseCommand_ = -1;
  } else if (line.rfind("refuse next ", 0) == 0) {
    // "refuse next N [CMD]": CMD (two hex digits) limits it to one command's
    // reports, so a test can refuse the program's report while the engine
    // in the same program goes on sending strengths.
    const std::string rest = line.substr(12);
    const std::size_t space = rest.find(' ');
    long command = -1;
    if (space != std::string::npos) {
      const std::string hex = rest.substr(space + 1);
      char* end = nullptr;
      command = hex.size() == 2 ? std::strtol(hex.c_str(), &end, 16) : -1;
      if (command < 0 || *end) return {"error bad command byte: " + line, "", Action::None};
    }
    if (!ParseCount(rest.substr(0, space), 1000000, n)) return {"error bad count: " + line, "", Action::None};
    refuseNext_ = n;
    refuseCommand_ = static_cast<int>(command);
  } else if (line.rfind("slow ", 0) == 0) {
    // The kernel gives up on an answer after 5 s; up to 10 s lets a test
    // play a mouse that never answers in time.
    if (!ParseCount(line.substr(5), 10000, n)) return {"error bad delay: " + line, "", Action::None};
    delayMs_ = static_cast<int>(n);
  } else if (line == "vanish") {
    if (present_) c.action = Action::Unplug;
  } else if (line == "return") {
    if (!present_) c.action = Action::Plug;
  } else if (line.rfind("mark ", 0) == 0 || line == "mark") {
  } else if (line == "count") {
    c.reply = "ok reports=" + std::to_string(reports_) + " accepted=" + std::to_string(accepted_) +
              " connections=" + (present_ ? "1" : "0") + " present=" + (present_ ? "1" : "0");
    return c;
  } else if (line == "quit") {
    c.action = Action::Quit;
  } else {
    return {"error unknown command: " + line, "", Action::None};
  }
  c.logLine = EventLine(ms, line);
  return c;
}

std::string MouseModel::Plugged(double ms) {
  present_ = true;
  return EventLine(ms, "connect conn=" + std::to_string(++conn_));
}

std::string MouseModel::Unplugged(double ms) {
  present_ = false;
  return EventLine(ms, "disconnect conn=" + std::to_string(conn_));
}

std::string MouseModel::Opened(double ms) { return EventLine(ms, "open conn=" + std::to_string(conn_)); }
std::string MouseModel::Closed(double ms) { return EventLine(ms, "close conn=" + std::to_string(conn_)); }

}  // namespace velmora::uhidmouse
