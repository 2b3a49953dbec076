// mousesim: stands in for the vibrating mouse in tests. Listens on 127.0.0.1
// for the mouse module's simulator backend (one TCP connection per open
// handle), answers each 5-byte feature report with "accepted" or "refused",
// logs every report with a monotonic timestamp and its decoded meaning, and
// obeys commands that refuse writes or make the mouse vanish and come back.
// Command line, commands and log format: README.md beside this file.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "mouse/core/report.h"
#include "mouse/core/sim_protocol.h"
#include "tools/mousesim/control_shell.h"

namespace {

using velmora::mouse::MouseReport;
using velmora::mousesim::ListenLoopback;
using velmora::mousesim::NextLine;
using velmora::mousesim::OpenCommandFifo;
using velmora::mousesim::ParseCommandLine;
using velmora::mousesim::ParseNumber;
using velmora::mousesim::ReadAvailable;
using velmora::mousesim::ShellOptions;

struct Options {
  unsigned port = 0;
  ShellOptions shell;
};

void Usage() {
  std::fprintf(stderr,
               "usage: mousesim [--port N] [--control-port N] [--port-file FILE] [--log FILE]\n"
               "                [--control-fifo PATH] [--no-stdin]\n"
               "commands (stdin, FIFO or control port, one a line):\n"
               "  refuse on | refuse off | refuse next N | vanish | return | mark TEXT | count | quit\n");
}

bool ParseArgs(int argc, char** argv, Options& o) {
  return ParseCommandLine(argc, argv, o.shell, [&](const std::string& flag, const char* value) {
    return flag == "--port" && ParseNumber(value, 10, 65535, o.port);
  });
}

struct Connection {
  int fd;
  int id;
  std::string buffer;  // bytes of a report still incomplete
};

class Simulator {
 public:
  explicit Simulator(const Options& o) : options_(o) { clock_gettime(CLOCK_MONOTONIC, &start_); }

  int Run() {
    if (!OpenLog()) return 2;
    listenFd_ = ListenLoopback(static_cast<int>(options_.port), port_);
    if (listenFd_ < 0) {
      std::fprintf(stderr, "mousesim: cannot listen on 127.0.0.1:%u: %s\n", options_.port, std::strerror(errno));
      return 2;
    }
    controlFd_ = ListenLoopback(options_.shell.controlPort, controlPort_);
    if (controlFd_ < 0) {
      std::fprintf(stderr, "mousesim: cannot listen for control on 127.0.0.1:%d: %s\n", options_.shell.controlPort,
                   std::strerror(errno));
      return 2;
    }
    if (!options_.shell.controlFifo.empty() && !OpenFifo()) return 2;
    // The start on both clocks, so other logs can be lined up with this one:
    // the record times count from exactly this CLOCK_MONOTONIC reading, so a
    // reader on the same clock places each report to the microsecond.
    timespec real{};
    clock_gettime(CLOCK_MONOTONIC, &start_);
    clock_gettime(CLOCK_REALTIME, &real);
    std::fprintf(log_, "# mousesim port=%d control=%d start_monotonic_ms=%.3f start_realtime_ms=%lld\n", port_,
                 controlPort_, static_cast<double>(start_.tv_sec) * 1000.0 + start_.tv_nsec / 1e6,
                 static_cast<long long>(real.tv_sec) * 1000 + real.tv_nsec / 1000000);
    std::fflush(log_);
    if (!WritePortFile()) return 2;
    std::fprintf(stderr, "mousesim: listening on 127.0.0.1:%d, control on 127.0.0.1:%d\n", port_, controlPort_);
    while (!quit_) Step();
    for (auto& c : devices_) close(c.fd);
    for (auto& c : controls_) close(c.fd);
    Event("quit");
    if (log_ != stdout) std::fclose(log_);
    return 0;
  }

 private:
  enum Kind { kListen, kControlListen, kFifo, kStdin, kDevice, kControl };

  double Now() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start_.tv_sec) * 1000.0 + (now.tv_nsec - start_.tv_nsec) / 1e6;
  }

  bool OpenLog() {
    if (options_.shell.logFile.empty()) {
      log_ = stdout;
      return true;
    }
    log_ = std::fopen(options_.shell.logFile.c_str(), "w");
    if (!log_) std::fprintf(stderr, "mousesim: cannot write %s: %s\n", options_.shell.logFile.c_str(), std::strerror(errno));
    return log_ != nullptr;
  }

  bool OpenFifo() {
    fifoFd_ = OpenCommandFifo(options_.shell.controlFifo);
    if (fifoFd_ < 0) std::fprintf(stderr, "mousesim: cannot open FIFO %s: %s\n", options_.shell.controlFifo.c_str(), std::strerror(errno));
    return fifoFd_ >= 0;
  }

  bool WritePortFile() {
    if (options_.shell.portFile.empty()) return true;
    const bool ok = velmora::mousesim::WritePortFile(options_.shell.portFile, port_, controlPort_);
    if (!ok) std::fprintf(stderr, "mousesim: cannot write %s\n", options_.shell.portFile.c_str());
    return ok;
  }

  void Event(const std::string& text) {
    std::fprintf(log_, "%.3f event %s\n", Now(), text.c_str());
    std::fflush(log_);
  }

  void Step() {
    std::vector<pollfd> fds;
    std::vector<std::pair<Kind, std::size_t>> what;
    auto add = [&](int fd, Kind k, std::size_t i) {
      fds.push_back(pollfd{fd, POLLIN, 0});
      what.emplace_back(k, i);
    };
    if (listenFd_ >= 0) add(listenFd_, kListen, 0);
    add(controlFd_, kControlListen, 0);
    if (fifoFd_ >= 0) add(fifoFd_, kFifo, 0);
    if (options_.shell.readStdin && stdinOpen_) add(0, kStdin, 0);
    for (std::size_t i = 0; i < devices_.size(); ++i) add(devices_[i].fd, kDevice, i);
    for (std::size_t i = 0; i < controls_.size(); ++i) add(controls_[i].fd, kControl, i);
    if (poll(fds.data(), fds.size(), 1000) <= 0) return;
    std::vector<int> deadDevices, deadControls;
    for (std::size_t n = 0; n < fds.size() && !quit_; ++n) {
      if (!(fds[n].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const auto [kind, i] = what[n];
      switch (kind) {
        case kListen: AcceptDevice(); break;
        case kControlListen: AcceptControl(); break;
        case kFifo: ReadLines(fifoFd_, fifoBuffer_, nullptr); break;
        case kStdin:
          if (!ReadLines(0, stdinBuffer_, nullptr)) stdinOpen_ = false;
          break;
        case kDevice:
          if (!ReadDevice(devices_[i])) deadDevices.push_back(devices_[i].fd);
          break;
        case kControl:
          if (!ReadLines(controls_[i].fd, controls_[i].buffer, &controls_[i])) deadControls.push_back(controls_[i].fd);
          break;
      }
      if (vanished_) break;  // the device connections are gone
    }
    if (vanished_) {
      vanished_ = false;
      return;
    }
    Drop(devices_, deadDevices, true);
    Drop(controls_, deadControls, false);
  }

  void Drop(std::vector<Connection>& list, const std::vector<int>& dead, bool device) {
    for (int fd : dead) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].fd != fd) continue;
        if (device) {
          if (!list[i].buffer.empty()) Event("partial conn=" + std::to_string(list[i].id) + " bytes=" + std::to_string(list[i].buffer.size()));
          Event("disconnect conn=" + std::to_string(list[i].id));
        }
        close(fd);
        list.erase(list.begin() + static_cast<long>(i));
        break;
      }
    }
  }

  void AcceptDevice() {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    devices_.push_back(Connection{fd, ++lastId_, {}});
    Event("connect conn=" + std::to_string(lastId_));
  }

  void AcceptControl() {
    const int fd = accept4(controlFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) controls_.push_back(Connection{fd, 0, {}});
  }

  // False when the peer has gone.
  bool ReadDevice(Connection& c) {
    char chunk[512];
    const ssize_t n = read(c.fd, chunk, sizeof chunk);
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
    c.buffer.append(chunk, static_cast<std::size_t>(n));
    while (c.buffer.size() >= velmora::mouse::kMouseReportSize) {
      MouseReport r;
      std::memcpy(r.data(), c.buffer.data(), r.size());
      c.buffer.erase(0, r.size());
      bool ok = !refuse_;
      if (ok && refuseNext_ > 0) {
        --refuseNext_;
        ok = false;
      }
      ++reports_;
      if (ok) ++accepted_;
      std::fprintf(log_, "%.3f report %d %02X%02X%02X%02X%02X %s %s\n", Now(), c.id, r[0], r[1], r[2], r[3], r[4],
                   ok ? "ok" : "refused", velmora::mouse::DescribeReport(r).c_str());
      std::fflush(log_);
      const unsigned char reply = ok ? velmora::mouse::kSimAccepted : velmora::mouse::kSimRefused;
      if (write(c.fd, &reply, 1) != 1) return false;
    }
    return true;
  }

  // Reads what is there and runs each complete line; false at end of input.
  bool ReadLines(int fd, std::string& buffer, Connection* replyTo) {
    if (!ReadAvailable(fd, buffer)) return false;
    std::string line;
    while (NextLine(buffer, line)) {
      const std::string reply = Command(line);
      if (replyTo) {
        const std::string text = reply + "\n";
        if (write(replyTo->fd, text.data(), text.size()) < 0) return false;
      } else if (reply.rfind("error", 0) == 0) {
        std::fprintf(stderr, "mousesim: %s\n", reply.c_str());
      }
      if (quit_ || vanished_) break;
    }
    return true;
  }

  std::string Command(const std::string& line) {
    if (line.empty()) return "ok";
    if (line == "refuse on") {
      refuse_ = true;
    } else if (line == "refuse off") {
      refuse_ = false;
      refuseNext_ = 0;
    } else if (line.rfind("refuse next ", 0) == 0) {
      char* end = nullptr;
      const long n = std::strtol(line.c_str() + 12, &end, 10);
      if (end == line.c_str() + 12 || *end || n < 0 || n > 1000000) return "error bad count: " + line;
      refuseNext_ = n;
    } else if (line == "vanish") {
      Vanish();
    } else if (line == "return") {
      if (listenFd_ < 0) {
        int bound = 0;
        listenFd_ = ListenLoopback(port_, bound);
        if (listenFd_ < 0) return "error cannot listen again on port " + std::to_string(port_);
      }
    } else if (line.rfind("mark ", 0) == 0 || line == "mark") {
    } else if (line == "count") {
      return "ok reports=" + std::to_string(reports_) + " accepted=" + std::to_string(accepted_) +
             " connections=" + std::to_string(devices_.size()) + " present=" + (listenFd_ >= 0 ? "1" : "0");
    } else if (line == "quit") {
      quit_ = true;
    } else {
      return "error unknown command: " + line;
    }
    Event(line);
    return "ok";
  }

  // An unplugged mouse: every open handle breaks and nothing can connect.
  void Vanish() {
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    for (auto& c : devices_) {
      Event("disconnect conn=" + std::to_string(c.id));
      close(c.fd);
    }
    devices_.clear();
    vanished_ = true;
  }

  Options options_;
  timespec start_{};
  FILE* log_ = nullptr;
  int listenFd_ = -1, controlFd_ = -1, fifoFd_ = -1;
  int port_ = 0, controlPort_ = 0;
  std::vector<Connection> devices_, controls_;
  std::string fifoBuffer_, stdinBuffer_;
  bool stdinOpen_ = true;
  bool refuse_ = false;
  long refuseNext_ = 0;
  bool vanished_ = false, quit_ = false;
  long reports_ = 0, accepted_ = 0;
  int lastId_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArgs(argc, argv, options)) {
    Usage();
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  Simulator sim(options);
  return sim.Run();
}
