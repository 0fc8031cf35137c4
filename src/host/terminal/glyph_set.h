#pragma once
// How the PC's characters (code page 437) become bytes for the terminal:
// UTF-8 under a UTF-8 locale; otherwise 7-bit bytes only, lines and blocks
// through the terminal's alternate character set as its terminfo entry
// describes it (acsc, smacs, rmacs), ASCII stand-ins for the rest. Then no
// byte from 80h up is ever sent, so none of 80h-9Fh, which a terminal of
// 8-bit characters takes as a control (9Bh is CSI).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

class GlyphSet {
 public:
  // UTF-8.
  GlyphSet() = default;
  // 7-bit: `acsc` pairs a VT100 line-drawing character with what this
  // terminal sends for it in its alternate set, entered with `enter` and
  // left with `leave`; without them, ASCII alone.
  static GlyphSet narrow(std::string_view acsc, std::string enter, std::string leave);

  bool utf8() const { return utf8_; }

  struct Glyph {
    std::string_view bytes;
    bool alternate = false;  // in the alternate character set
  };
  Glyph glyph(uint8_t character) const;
  // Outside the screen (the text left for the shell): no alternate set.
  std::string_view plain(uint8_t character) const;
  const std::string& enterAlternate() const { return enter_; }
  const std::string& leaveAlternate() const { return leave_; }

 private:
  bool utf8_ = true;
  std::array<char, 256> alternate_{};  // what the terminal sends, 0 for none
  std::string enter_, leave_;
};

// The stand-in of a character in plain ASCII: a letter without its accent,
// '+', '-' and '|' for lines, '#' for blocks, '*' for infinity.
char asciiStandIn(uint8_t character);

}  // namespace host
