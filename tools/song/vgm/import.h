#pragma once
// A VGM log of the CMS chips to a song, or to the parts of one when it is
// too long for the 65,534 bytes the player loads.
//
// - Chips: the first chip of the log is chip 0, the second chip 1; writes
//   to other chips are left out and named.
// - Clock: at 7,159,090 Hz the writes go across unchanged; at another
//   clock every tone is retuned to the nearest (octave, n) of ours.
// - Time: when every write falls on a multiple of one period that is a
//   whole fraction of a second (735 samples: 60 Hz), that is the tick rate;
//   else 1000 ticks a second, each write at the tick nearest its sample
//   (rounded from the start, so the error never grows past half a tick).
//   The song lasts to the tick that holds the log's last sample.
// - Writes that change nothing are dropped, except those to the envelope
//   registers and to 1Ch, which act when written.
// - Loops: the intro, then the loop a number of times, fading out at the
//   end by scaling the amplitudes; a loop shorter than the fade plays its
//   times whole, and the fade follows over the loop going on. A loop point
//   the header gives no length (0) is no loop.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "song/vgm/file.h"

namespace song {

inline constexpr int kDefaultVgmLoops = 2;
inline constexpr int kMostVgmLoops = 100;
inline constexpr double kDefaultVgmFadeSeconds = 5;
inline constexpr double kLongestVgmFadeSeconds = 600;
inline constexpr uint16_t kFinestTickRate = 1000;

struct VgmImportOptions {
  std::optional<uint16_t> tickRate;                     // nullopt: the log's own period, else 1000
  int loops = kDefaultVgmLoops;                         // passes of the loop, to 100; 0: once, and no fade
  std::optional<double> fadeSeconds;                    // to 600; nullopt: 5 when the loop is played, else none
  std::optional<std::string> title, composer, remarks;  // UTF-8
  bool split = false;                                   // too long: parts instead of a refusal
  std::string fallbackTitle;                            // UTF-8, when neither given nor in the tag
};

struct VgmImported {
  std::vector<std::vector<uint8_t>> songs;  // one song, or the parts in playing order
  uint16_t tickRate = 0;
  bool exactRate = false;            // every write on a tick of its own sample
  uint64_t ticks = 0;                // of the whole song
  double worstCents = 0;             // of the retuning; 0 at our clock
  double worstSamples = 0;           // a write's distance from its tick
  size_t writes = 0;                 // register writes in the song
  std::vector<std::string> summary;  // lines for the user, in UTF-8
};

struct VgmImportError {
  std::string message;
};

std::variant<VgmImported, VgmImportError> importVgm(const VgmLog& log, const VgmImportOptions& options);

}  // namespace song
