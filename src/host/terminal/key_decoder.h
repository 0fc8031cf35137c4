#pragma once
// Bytes from a terminal to BIOS key words and mouse reports. Knows the
// variants of xterm (with modifiers), SS3, the tilde forms, the Linux
// console, PuTTY, rxvt and kitty's CSI u; the terminal's replies to
// queries (device control strings, mode reports, device attributes) are
// taken apart and never become keys. Holds no file descriptor and no
// clock: the caller hands in bytes with the time they came.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A mouse report as the terminal sends it, cells 1-based.
struct MouseReport {
  int column = 1;
  int row = 1;
  int button = 0;        // 0 left, 1 middle, 2 right, 3 release (X10 form), 64+ wheel
  bool release = false;  // SGR form "m", or button 3 of the X10 form
  bool motion = false;   // a drag
};

// The terminal's answer to a query of ours: never a key.
struct TerminalReply {
  enum class Kind {
    CursorStyle,       // DECRQSS for DECSCUSR: value is the shape (CSI value SP q)
    Mode,              // DECRQM of a private mode: value 0 unknown, 1 set, 2 reset, 3 always set, 4 always reset
    DeviceAttributes,  // primary device attributes: every terminal answers, after what was asked before
  };
  Kind kind = Kind::DeviceAttributes;
  int mode = 0;  // the private mode a Mode reply is about
  int value = 0;
  bool operator==(const TerminalReply&) const = default;
};

struct InputEvent {
  enum class Kind { Key, Mouse, Reply };
  Kind kind = Kind::Key;
  uint16_t key = 0;  // BIOS key word: scan code high, character low
  MouseReport mouse;
  TerminalReply reply;
  bool operator==(const InputEvent& o) const {
    if (kind != o.kind) return false;
    if (kind == Kind::Key) return key == o.key;
    if (kind == Kind::Reply) return reply == o.reply;
    return mouse.column == o.mouse.column && mouse.row == o.mouse.row && mouse.button == o.mouse.button &&
           mouse.release == o.mouse.release && mouse.motion == o.mouse.motion;
  }
};

// The BIOS key word of a printable character on a US keyboard.
uint16_t keyWordOfCharacter(uint8_t c);

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence (an Alt key or a
  // cursor key come as Esc and more bytes at once): long enough for a key
  // split over a remote link, short enough for Esc to feel immediate.
  static constexpr uint64_t kEscapeDelayMicros = 100'000;

  explicit KeyDecoder(uint64_t escapeDelayMicros = kEscapeDelayMicros) : escapeDelay_(escapeDelayMicros) {}

  // Bytes that arrived at time now; returns what they complete.
  std::vector<InputEvent> feed(std::string_view bytes, uint64_t nowMicros);
  // Time passed with no bytes: a sequence left unfinished past the delay
  // is taken as the keys it holds (a lone Esc is the Esc key).
  std::vector<InputEvent> expire(uint64_t nowMicros);
  // When expire() should be called next, if something waits.
  std::optional<uint64_t> deadline() const;

 private:
  void decode(std::vector<InputEvent>& out, bool flush);

  uint64_t escapeDelay_;
  std::string pending_;
  // The reads the pending bytes came in, oldest first: the delay runs from
  // the read that brought the first of them, however the reads cut them.
  struct Arrival {
    size_t bytes;
    uint64_t at;
  };
  std::deque<Arrival> arrivals_;
};

// The Esc delay a curses program takes from ESCDELAY (milliseconds): the
// default when it is unset or not a number, at most 10 seconds.
constexpr uint64_t kMaxEscapeDelayMillis = 10'000;
uint64_t escapeDelayMicros(const char* escdelay);

}  // namespace host
