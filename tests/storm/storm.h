#pragma once
// The storm: random events (every command key, the arrows, paging, Esc,
// F1, typing, mouse moves and presses anywhere, time steps) over the whole
// program on a random folder. Whenever the list picker waits, the screen's
// bars, the highlight, the DOS handles and the memory outside the video
// buffers and the program's own are checked; the exit command starts the
// program again on a new folder.
#include <cstdint>
#include <string>

namespace storm {

struct StormResult {
  bool ok = true;
  std::string failure;  // what broke, where, and the events before it
  uint64_t events = 0;  // events played
  uint64_t checks = 0;  // waits of the list at which everything was checked
  uint64_t runs = 0;    // program starts
};

StormResult RunStorm(uint64_t seed, uint64_t events);

}  // namespace storm
