#include "host/terminal/glyph_set.h"

#include "platform/bios/cp437.h"

namespace host {

namespace {

// For each byte of code page 437, 16 a line: its ASCII stand-in (a digit
// only for a digit or a superscript one, so that no count is misread)...
constexpr char kAscii[] =
    " oo****oooooodd*"  // 00h: faces, suits, bullets, gender signs, notes, sun
    "><|!PS_|^v><L-^v"  // 10h: pointers, arrows
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"  // 7Fh: house
    "CueaaaaceeeiiiAA"  // 80h: accented letters
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "#:#|++++++|+++++"  // B0h: shades, lines
    "++++-++++++++-++"
    "+++++++++++#####"  // D0h: lines, blocks
    "aBGpSsutFOOd*fen"  // E0h: Greek and mathematics (infinity as '*', no digit)
    "=+><()/~'..vn2# ";
// ...and the VT100 line-drawing character that draws it, blank for none.
constexpr char kVt100[] =
    "    `  ~        "
    "+,      -.+,  -."
    "                "
    "                "
    "                "
    "                "
    "                "
    "                "
    "                "
    "                "
    "                "
    "haaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl0    "
    "   {            "
    " gzy    f~~     ";
static_assert(sizeof kAscii == 257 && sizeof kVt100 == 257);

}  // namespace

char asciiStandIn(uint8_t character) { return kAscii[character]; }

GlyphSet GlyphSet::narrow(std::string_view acsc, std::string enter, std::string leave) {
  GlyphSet g;
  g.utf8_ = false;
  if (enter.empty() || leave.empty()) return g;
  std::array<char, 128> drawn{};  // VT100 character -> what this terminal sends
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const auto from = static_cast<uint8_t>(acsc[i]), to = static_cast<uint8_t>(acsc[i + 1]);
    // Only printable 7-bit bytes: an entry that sends 80h or more (the
    // Linux console's) would break the rule the narrow set is for.
    if (from < 0x80 && to >= 0x20 && to < 0x7F) drawn[from] = static_cast<char>(to);
  }
  bool any = false;
  for (size_t c = 0; c < 256; ++c) {
    const auto line = static_cast<uint8_t>(kVt100[c]);
    if (line != ' ' && drawn[line] != 0) {
      g.alternate_[c] = drawn[line];
      any = true;
    }
  }
  if (any) {
    g.enter_ = std::move(enter);
    g.leave_ = std::move(leave);
  }
  return g;
}

GlyphSet::Glyph GlyphSet::glyph(uint8_t character) const {
  if (utf8_) return {platform::cp437Glyph(character), false};
  if (alternate_[character] != 0) return {std::string_view(&alternate_[character], 1), true};
  return {std::string_view(&kAscii[character], 1), false};
}

std::string_view GlyphSet::plain(uint8_t character) const {
  if (utf8_) return platform::cp437Glyph(character);
  return std::string_view(&kAscii[character], 1);
}

}  // namespace host
