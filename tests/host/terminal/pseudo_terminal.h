#pragma once
// Pseudo-terminals for the front-end tests: the test plays the terminal
// emulator on the master side.
#include <pty.h>
#include <sys/ioctl.h>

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

}  // namespace hosttest
