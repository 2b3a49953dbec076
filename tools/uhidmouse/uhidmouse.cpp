// uhidmouse: the vibrating mouse as a kernel HID device, through /dev/uhid.
// Creates the device (bus USB, 0x233D:0x2300 unless told otherwise), answers
// every feature report the host sets or gets, logs each one in the mouse
// simulator's format, and obeys the simulator's commands on a control port,
// a FIFO or standard input: "vanish" destroys the device and "return"
// creates it again (an unplug and a re-plug), "refuse ..." answers with an
// I/O error, "slow MS" holds every answer back. The decisions are in
// mouse_model.cpp; this file is the kernel and the sockets.
// Command line and log: README.md beside this file.
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "mouse/core/hid.h"
#include "mouse/core/report.h"
#include "tools/mousesim/control_shell.h"
#include "tools/uhidmouse/mouse_model.h"

namespace {

using velmora::mousesim::ListenLoopback;
using velmora::mousesim::NextLine;
using velmora::mousesim::OpenCommandFifo;
using velmora::mousesim::ParseCommandLine;
using velmora::mousesim::ParseNumber;
using velmora::mousesim::ReadAvailable;
using velmora::mousesim::ShellOptions;
using velmora::mousesim::WritePortFile;
using velmora::uhidmouse::Action;
using velmora::uhidmouse::MouseModel;

struct Options {
  unsigned vendor = velmora::mouse::kMouseVendorId;
  unsigned product = velmora::mouse::kMouseProductId;
  std::string name = "Velmora haptic mouse (uhid)";
  std::string uhidPath = "/dev/uhid";
  ShellOptions shell;
};

void Usage() {
  std::fprintf(stderr,
               "usage: uhidmouse [--vendor HEX] [--product HEX] [--name TEXT] [--uhid PATH]\n"
               "                 [--control-port N] [--port-file FILE] [--log FILE]\n"
               "                 [--control-fifo PATH] [--no-stdin]\n"
               "commands (stdin, FIFO or control port, one a line):\n"
               "  refuse on | refuse off | refuse next N | slow MS | vanish | return | mark TEXT | count | quit\n");
}

bool ParseArgs(int argc, char** argv, Options& o) {
  return ParseCommandLine(argc, argv, o.shell, [&](const std::string& flag, const char* value) {
    if (flag == "--vendor") return ParseNumber(value, 16, 0xFFFF, o.vendor);
    if (flag == "--product") return ParseNumber(value, 16, 0xFFFF, o.product);
    if (flag == "--name") o.name = value;
    else if (flag == "--uhid") o.uhidPath = value;
    else return false;
    return true;
  });
}

// An answer held back by "slow".
struct Pending {
  std::chrono::steady_clock::time_point due;
  uhid_event event;
};

struct Control {
  int fd;
  std::string buffer;
};

class Device {
 public:
  explicit Device(const Options& o) : options_(o), start_(std::chrono::steady_clock::now()) {}

  int Run() {
    log_ = options_.shell.logFile.empty() ? stdout : std::fopen(options_.shell.logFile.c_str(), "w");
    if (!log_) return Fail("cannot write " + options_.shell.logFile);
    uhid_ = open(options_.uhidPath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (uhid_ < 0) return Fail("cannot open " + options_.uhidPath);
    controlFd_ = ListenLoopback(options_.shell.controlPort, controlPort_);
    if (controlFd_ < 0) return Fail("cannot listen for control on 127.0.0.1");
    if (!options_.shell.controlFifo.empty()) {
      fifoFd_ = OpenCommandFifo(options_.shell.controlFifo);
      if (fifoFd_ < 0) return Fail("cannot open the FIFO " + options_.shell.controlFifo);
    }
    timespec mono{}, real{};
    start_ = std::chrono::steady_clock::now();
    clock_gettime(CLOCK_MONOTONIC, &mono);
    clock_gettime(CLOCK_REALTIME, &real);
    std::fprintf(log_, "# uhidmouse vendor=%04x product=%04x control=%d start_monotonic_ms=%lld start_realtime_ms=%lld\n",
                 options_.vendor, options_.product, controlPort_,
                 static_cast<long long>(mono.tv_sec) * 1000 + mono.tv_nsec / 1000000,
                 static_cast<long long>(real.tv_sec) * 1000 + real.tv_nsec / 1000000);
    if (!Create()) return Fail("cannot create the device");
    // The simulator's two numbers; a kernel device has no report port.
    if (!options_.shell.portFile.empty() && !WritePortFile(options_.shell.portFile, 0, controlPort_))
      return Fail("cannot write " + options_.shell.portFile);
    while (!quit_) Step();
    if (model_.present()) Destroy();
    close(uhid_);
    return 0;
  }

 private:
  int Fail(const std::string& what) {
    std::fprintf(stderr, "uhidmouse: %s: %s\n", what.c_str(), std::strerror(errno));
    return 2;
  }

  double Now() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }

  void Log(const std::string& line) {
    if (line.empty()) return;
    std::fputs(line.c_str(), log_);
    std::fflush(log_);
  }

  bool Send(const uhid_event& ev) {
    return write(uhid_, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev);
  }

  bool Create() {
    const std::vector<std::uint8_t> rd = velmora::uhidmouse::MouseDescriptor();
    uhid_event ev{};
    ev.type = UHID_CREATE2;
    std::snprintf(reinterpret_cast<char*>(ev.u.create2.name), sizeof ev.u.create2.name, "%s", options_.name.c_str());
    std::snprintf(reinterpret_cast<char*>(ev.u.create2.phys), sizeof ev.u.create2.phys, "uhidmouse-%04x", options_.vendor);
    ev.u.create2.rd_size = static_cast<__u16>(rd.size());
    ev.u.create2.bus = BUS_USB;
    ev.u.create2.vendor = options_.vendor;
    ev.u.create2.product = options_.product;
    std::copy(rd.begin(), rd.end(), ev.u.create2.rd_data);
    if (!Send(ev)) return false;
    Log(model_.Plugged(Now()));
    return true;
  }

  void Destroy() {
    uhid_event ev{};
    ev.type = UHID_DESTROY;
    Send(ev);
    pending_.clear();  // the kernel dropped the requests with the device
    Log(model_.Unplugged(Now()));
  }

  void Answer(const uhid_event& reply, int delayMs) {
    if (delayMs <= 0) {
      Send(reply);
      return;
    }
    pending_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), reply});
  }

  void ReadKernel() {
    uhid_event ev{};
    const ssize_t n = read(uhid_, &ev, sizeof ev);
    if (n <= 0) return;
    switch (ev.type) {
      case UHID_OPEN: Log(model_.Opened(Now())); break;
      case UHID_CLOSE: Log(model_.Closed(Now())); break;
      case UHID_OUTPUT:
        Log(velmora::uhidmouse::EventLine(Now(), "output conn=" + std::to_string(model_.conn()) +
                                                      " bytes=" + std::to_string(ev.u.output.size)));
        break;
      case UHID_SET_REPORT: {
        const auto a = model_.SetReport(ev.u.set_report.rnum, ev.u.set_report.data,
                                        std::min<std::size_t>(ev.u.set_report.size, UHID_DATA_MAX), Now());
        Log(a.logLine);
        uhid_event r{};
        r.type = UHID_SET_REPORT_REPLY;
        r.u.set_report_reply.id = ev.u.set_report.id;
        r.u.set_report_reply.err = static_cast<__u16>(a.error);
        Answer(r, a.delayMs);
        break;
      }
      case UHID_GET_REPORT: {
        const auto a = model_.GetReport(ev.u.get_report.rnum, Now());
        Log(a.logLine);
        uhid_event r{};
        r.type = UHID_GET_REPORT_REPLY;
        r.u.get_report_reply.id = ev.u.get_report.id;
        r.u.get_report_reply.err = static_cast<__u16>(a.error);
        r.u.get_report_reply.size = static_cast<__u16>(a.data.size());
        std::copy(a.data.begin(), a.data.end(), r.u.get_report_reply.data);
        Answer(r, a.delayMs);
        break;
      }
      default: break;  // START, STOP: nothing to answer
    }
  }

  // Reads what is there and runs each complete line; false at end of input.
  bool ReadLines(int fd, std::string& buffer, int replyFd) {
    if (!ReadAvailable(fd, buffer)) return false;
    std::string line;
    while (!quit_ && NextLine(buffer, line)) {
      const auto c = model_.Command(line, Now());
      Log(c.logLine);
      std::string reply = c.reply;
      if (c.action == Action::Unplug) Destroy();
      if (c.action == Action::Plug && !Create()) reply = "error cannot create the device again";
      if (c.action == Action::Quit) quit_ = true;
      if (replyFd >= 0) {
        reply += "\n";
        if (write(replyFd, reply.data(), reply.size()) < 0) return false;
      } else if (reply.rfind("error", 0) == 0) {
        std::fprintf(stderr, "uhidmouse: %s\n", reply.c_str());
      }
    }
    return true;
  }

  void Step() {
    std::vector<pollfd> fds{{uhid_, POLLIN, 0}, {controlFd_, POLLIN, 0}};
    if (fifoFd_ >= 0) fds.push_back({fifoFd_, POLLIN, 0});
    if (options_.shell.readStdin && stdinOpen_) fds.push_back({0, POLLIN, 0});
    const std::size_t firstControl = fds.size();
    for (const auto& c : controls_) fds.push_back({c.fd, POLLIN, 0});
    int timeout = 1000;
    const auto now = std::chrono::steady_clock::now();
    for (const auto& p : pending_)
      timeout = std::min<int>(timeout, std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             p.due - now).count() + 1));
    poll(fds.data(), fds.size(), timeout);
    const auto after = std::chrono::steady_clock::now();
    while (!pending_.empty() && pending_.front().due <= after) {
      Send(pending_.front().event);
      pending_.pop_front();
    }
    auto ready = [&](std::size_t i) { return (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0; };
    if (ready(0)) ReadKernel();
    if (ready(1)) {
      const int fd = accept4(controlFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) controls_.push_back({fd, {}});
    }
    std::size_t i = 2;
    if (fifoFd_ >= 0 && ready(i++)) ReadLines(fifoFd_, fifoBuffer_, -1);
    if (options_.shell.readStdin && stdinOpen_ && ready(i++) && !ReadLines(0, stdinBuffer_, -1)) stdinOpen_ = false;
    std::vector<int> dead;
    for (std::size_t k = 0; k + firstControl < fds.size() && k < controls_.size(); ++k)
      if (ready(k + firstControl) && !ReadLines(controls_[k].fd, controls_[k].buffer, controls_[k].fd))
        dead.push_back(controls_[k].fd);
    for (int fd : dead) {
      close(fd);
      controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [fd](const Control& c) { return c.fd == fd; }),
                      controls_.end());
    }
  }

  Options options_;
  std::chrono::steady_clock::time_point start_;
  MouseModel model_;
  FILE* log_ = nullptr;
  int uhid_ = -1, controlFd_ = -1, fifoFd_ = -1, controlPort_ = 0;
  std::vector<Control> controls_;
  std::deque<Pending> pending_;
  std::string fifoBuffer_, stdinBuffer_;
  bool stdinOpen_ = true, quit_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArgs(argc, argv, options)) {
    Usage();
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  Device device(options);
  return device.Run();
}
