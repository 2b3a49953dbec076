#include "tools/mousesim/control_shell.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velmora::mousesim {

bool ParseNumber(const char* text, int base, unsigned long max, unsigned& out) {
  if (!std::isxdigit(static_cast<unsigned char>(text[0]))) return false;  // strtoul takes "-1" and " 1"
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, base);
  if (errno || *end || v > max) return false;
  out = static_cast<unsigned>(v);
  return true;
}

bool ParseCommandLine(int argc, char** argv, ShellOptions& shell,
                      const std::function<bool(const std::string& flag, const char* value)>& own) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--no-stdin") {
      shell.readStdin = false;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    unsigned port = 0;
    if (flag == "--control-port") {
      if (!ParseNumber(value, 10, 65535, port)) return false;
      shell.controlPort = static_cast<int>(port);
    } else if (flag == "--port-file") {
      shell.portFile = value;
    } else if (flag == "--log") {
      shell.logFile = value;
    } else if (flag == "--control-fifo") {
      shell.controlFifo = value;
    } else if (!own(flag, value)) {
      return false;
    }
  }
  return true;
}

int ListenLoopback(int port, int& bound) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  const int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 16) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    const int saved = errno;
    close(s);
    errno = saved;
    return -1;
  }
  bound = ntohs(addr.sin_port);
  return s;
}

bool WritePortFile(const std::string& path, int a, int b) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "%d %d\n", a, b);
  return std::fclose(f) == 0 && std::rename(tmp.c_str(), path.c_str()) == 0;
}

int OpenCommandFifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return -1;
  return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

bool ReadAvailable(int fd, std::string& buffer) {
  char chunk[512];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  buffer.append(chunk, static_cast<std::size_t>(n));
  if (buffer.size() > 4096 && buffer.find('\n') == std::string::npos) buffer.clear();
  return true;
}

bool NextLine(std::string& buffer, std::string& line) {
  const std::size_t eol = buffer.find('\n');
  if (eol == std::string::npos) return false;
  line = buffer.substr(0, eol);
  buffer.erase(0, eol + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace velmora::mousesim
