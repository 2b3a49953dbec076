// The Linux pieces the mouse simulator and the uhid mouse model share: the
// loopback listening socket, the port file, the command FIFO and the reading
// of command lines. Each returns -1/false with errno set on failure.
//
//   int bound = 0;
//   int fd = ListenLoopback(0, bound);          // any free port on 127.0.0.1
//   WritePortFile(path, reportPort, bound);     // "A B\n", written whole
//   std::string line;
//   if (!ReadAvailable(fd, buffer)) ...;        // end of input
//   while (NextLine(buffer, line)) Run(line);
#pragma once

#include <string>

namespace velmora::mousesim {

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
