// The Linux pieces the mouse simulator and the uhid mouse model share: their
// common command-line options, the loopback listening socket, the port file,
// the command FIFO and the reading of command lines. The system calls return
// -1/false with errno set on failure.
//
//   ShellOptions shell;
//   ParseCommandLine(argc, argv, shell, [&](const std::string& flag, const char* value) {
//     return flag == "--port" && ParseNumber(value, 10, 65535, port);  // the program's own
//   });
//   int bound = 0;
//   int fd = ListenLoopback(0, bound);          // any free port on 127.0.0.1
//   WritePortFile(path, reportPort, bound);     // "A B\n", written whole
//   std::string line;
//   if (!ReadAvailable(fd, buffer)) ...;        // end of input
//   while (NextLine(buffer, line)) Run(line);
#pragma once

#include <functional>
#include <string>

namespace velmora::mousesim {

// Where commands come from and where the log and the port file go.
struct ShellOptions {
  int controlPort = 0;      // --control-port N (0: any free port)
  std::string portFile;     // --port-file FILE
  std::string logFile;      // --log FILE (empty: standard output)
  std::string controlFifo;  // --control-fifo PATH
  bool readStdin = true;    // --no-stdin turns it off
};

// The whole of text as a number in base (10 or 16) of at most max; no sign,
// no blanks.
bool ParseNumber(const char* text, int base, unsigned long max, unsigned& out);

// Reads argv: the shell's options into shell, every other "--flag VALUE" to
// own, which answers false for a flag it does not know or a bad value. False
// at the first thing wrong, a flag without its value included.
bool ParseCommandLine(int argc, char** argv, ShellOptions& shell,
                      const std::function<bool(const std::string& flag, const char* value)>& own);

// A listening TCP socket on 127.0.0.1:port (0: any free port); bound gets
// the port it listens on.
int ListenLoopback(int port, int& bound);

// FILE holds one line "A B"; written to a temporary name and renamed, so a
// reader never sees half of it.
bool WritePortFile(const std::string& path, int a, int b);

// The FIFO at path (created if missing), opened for reading and writing so
// that writers coming and going never give an end of file.
int OpenCommandFifo(const std::string& path);

// Appends what fd has to buffer; false at end of input or on an error other
// than EAGAIN/EINTR. A buffer of more than 4096 bytes with no line end is
// not a command and is dropped.
bool ReadAvailable(int fd, std::string& buffer);

// Takes the first complete line out of buffer (without "\n" or "\r\n").
bool NextLine(std::string& buffer, std::string& line);

}  // namespace velmora::mousesim
