#pragma once
// Pseudo-terminals for the front-end tests: the test plays the terminal
// emulator on the master side.
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace hosttest {

inline winsize windowOf(int columns, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  return ws;
}

// A pair of 80 x 25; false when the system has none to give.
inline bool openPty(int& master, int& slave) {
  winsize ws = windowOf(80, 25);
  return openpty(&master, &slave, nullptr, nullptr, &ws) == 0;
}

// What the terminal was sent, read on the master side until it has been
// quiet for `quietMillis`.
inline std::string sentTo(int master, int quietMillis = 50) {
  std::string out;
  char buf[8192];
  pollfd p{master, POLLIN, 0};
  while (poll(&p, 1, quietMillis) > 0) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace hosttest
