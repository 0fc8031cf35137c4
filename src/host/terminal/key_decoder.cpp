#include "host/terminal/key_decoder.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "platform/bios/cp437.h"

namespace host {

namespace {

// The US layout: each character's key and its scan code.
struct KeyRow {
  const char* plain;
  const char* shifted;
  uint8_t firstScan;
};
constexpr KeyRow kRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};

uint8_t scanOfCharacter(uint8_t c) {
  if (c == ' ') return 0x39;
  for (const KeyRow& r : kRows)
    for (int i = 0; r.plain[i]; ++i)
      if (static_cast<uint8_t>(r.plain[i]) == c || static_cast<uint8_t>(r.shifted[i]) == c)
        return static_cast<uint8_t>(r.firstScan + i);
  return 0;
}

constexpr uint16_t word(int scan, int character) { return static_cast<uint16_t>((scan << 8) | character); }

constexpr uint16_t kEsc = 0x011B, kEnter = 0x1C0D, kBackspace = 0x0E08, kTab = 0x0F09, kShiftTab = 0x0F00;

// xterm's modifier parameter is 1 + these bits.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

enum class Special { F1, Up, Down, Right, Left, Home, End, PgUp, PgDn, Ins, Del, Centre };

std::optional<uint16_t> specialKey(Special s, int fn, int mods) {
  const bool ctrl = mods & kCtrl, alt = mods & (kAlt | kMeta), shift = mods & kShift;
  if (s == Special::F1) {  // fn 0..9: F1..F10
    if (fn < 0 || fn > 9) return std::nullopt;
    const int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
    return word(base + fn, 0);
  }
  struct Entry {
    Special key;
    uint8_t plain, ctrl;  // ctrl 0: the plain key
  };
  static constexpr Entry kTable[] = {
      {Special::Up, 0x48, 0},      {Special::Down, 0x50, 0},    {Special::Right, 0x4D, 0x74},
      {Special::Left, 0x4B, 0x73}, {Special::Home, 0x47, 0x77}, {Special::End, 0x4F, 0x75},
      {Special::PgUp, 0x49, 0x84}, {Special::PgDn, 0x51, 0x76}, {Special::Ins, 0x52, 0},
      {Special::Del, 0x53, 0},     {Special::Centre, 0x4C, 0},
  };
  for (const Entry& e : kTable)
    if (e.key == s) return word((ctrl && e.ctrl) ? e.ctrl : e.plain, 0);
  return std::nullopt;
}

// A character typed with modifiers (kitty's CSI u, xterm's modifyOtherKeys,
// or Esc before a byte for Alt).
std::optional<uint16_t> characterKey(char32_t code, int mods) {
  const bool ctrl = mods & kCtrl, alt = mods & (kAlt | kMeta), shift = mods & kShift;
  switch (code) {
    case 27: return kEsc;
    case 13: return alt ? word(0x1C, 0) : ctrl ? word(0x1C, 0x0A) : kEnter;
    case 9: return shift ? kShiftTab : kTab;
    case 8:
    case 127: return alt ? word(0x0E, 0) : ctrl ? word(0x0E, 0x7F) : kBackspace;
    default: break;
  }
  if (code >= 0x80) {
    const auto b = platform::cp437FromCodePoint(code);
    if (!b) return std::nullopt;
    return word(0, *b);
  }
  if (code < 0x20 || code == 0x7F) return std::nullopt;
  uint8_t c = static_cast<uint8_t>(code);
  if (shift && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  const uint8_t scan = scanOfCharacter(c);
  const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  if (alt) {
    if (c >= '1' && c <= '9') return word(0x78 + (c - '1'), 0);
    if (c == '0') return word(0x81, 0);
    if (c == '-') return word(0x82, 0);
    if (c == '=') return word(0x83, 0);
    if (scan) return word(scan, 0);
    return std::nullopt;
  }
  if (ctrl) {
    if (letter) return word(scan, (c | 0x20) - 'a' + 1);
    switch (c) {
      case '2':
      case '@':
      case ' ': return word(0x03, 0);
      case '[': return kEsc;
      case '\\': return word(0x2B, 0x1C);
      case ']': return word(0x1B, 0x1D);
      case '6':
      case '^': return word(0x07, 0x1E);
      case '-':
      case '_': return word(0x0C, 0x1F);
      default: return std::nullopt;
    }
  }
  return word(scan, c);
}

// A control byte or printable ASCII byte typed on its own.
std::optional<uint16_t> plainByte(uint8_t b) {
  switch (b) {
    case 0x0D: return kEnter;
    case 0x0A: return word(0x1C, 0x0A);  // Ctrl+Enter
    case 0x09: return kTab;
    case 0x08:
    case 0x7F: return kBackspace;
    case 0x1B: return kEsc;
    case 0x00: return word(0x03, 0);  // Ctrl+2 / Ctrl+Space
    case 0x1C: return word(0x2B, 0x1C);
    case 0x1D: return word(0x1B, 0x1D);
    case 0x1E: return word(0x07, 0x1E);
    case 0x1F: return word(0x0C, 0x1F);
    default: break;
  }
  if (b >= 0x01 && b <= 0x1A) return word(scanOfCharacter(static_cast<uint8_t>('a' + b - 1)), b);
  if (b >= 0x20 && b < 0x7F) return word(scanOfCharacter(b), b);
  return std::nullopt;
}

// Numeric parameters of a CSI sequence, ';'-separated; ':' sub-parameters
// keep only their first part. Missing ones are 0.
std::vector<int> parameters(std::string_view p) {
  std::vector<int> out{0};
  bool inSub = false;
  for (char c : p) {
    if (c == ';') {
      out.push_back(0);
      inSub = false;
    } else if (c == ':') {
      inSub = true;
    } else if (c >= '0' && c <= '9' && !inSub) {
      if (out.back() < 1'000'000) out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

// The three fields of an SGR mouse report: digits only, none missing and
// none more. Anything else is not a position to be trusted.
std::optional<std::array<int, 3>> sgrMouseFields(std::string_view p) {
  std::array<int, 3> fields{};
  size_t field = 0;
  bool digits = false;
  for (char c : p) {
    if (c == ';') {
      if (!digits || ++field == fields.size()) return std::nullopt;
      digits = false;
    } else if (c >= '0' && c <= '9') {
      if (fields[field] < 1'000'000) fields[field] = fields[field] * 10 + (c - '0');
      digits = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits || field != fields.size() - 1) return std::nullopt;
  return fields;
}

// xterm's "1;m": modifier bits of parameter i.
int modifiersOf(const std::vector<int>& p, size_t i) { return (i < p.size() && p[i] > 1) ? p[i] - 1 : 0; }

// The event type of kitty's CSI u (":3" after the modifiers is a release).
bool isKittyRelease(std::string_view p) {
  const size_t semi = p.find(';');
  if (semi == std::string_view::npos) return false;
  const size_t colon = p.find(':', semi);
  return colon != std::string_view::npos && p.substr(colon + 1, 1) == "3";
}

void addKey(std::vector<InputEvent>& out, std::optional<uint16_t> key) {
  if (key) out.push_back({InputEvent::Kind::Key, *key, {}, {}});
}

void addReply(std::vector<InputEvent>& out, TerminalReply reply) {
  out.push_back({InputEvent::Kind::Reply, 0, {}, reply});
}

void addMouse(std::vector<InputEvent>& out, int cb, int column, int row, bool release) {
  MouseReport m;
  m.column = column;
  m.row = row;
  m.motion = (cb & 32) != 0;
  m.button = cb & ~(4 | 8 | 16 | 32);  // drop shift, meta, ctrl, motion
  m.release = release || m.button == 3;
  out.push_back({InputEvent::Kind::Mouse, 0, m, {}});
}

// The cursor block as CSI and SS3 sequences both end it: the arrows, Home,
// End and the keypad's 5.
std::optional<Special> cursorBlockKey(char final) {
  switch (final) {
    case 'A': return Special::Up;
    case 'B': return Special::Down;
    case 'C': return Special::Right;
    case 'D': return Special::Left;
    case 'H': return Special::Home;
    case 'F': return Special::End;
    case 'E': return Special::Centre;
    default: return std::nullopt;
  }
}

void csiSequence(std::vector<InputEvent>& out, std::string_view params, char final) {
  if (!params.empty() && params[0] == '<') {  // SGR mouse
    if (final != 'M' && final != 'm') return;
    const auto p = sgrMouseFields(params.substr(1));
    if (!p || (*p)[1] < 1 || (*p)[2] < 1) return;
    addMouse(out, (*p)[0], (*p)[1], (*p)[2], final == 'm');
    return;
  }
  if (!params.empty() && params[0] == '?') {  // replies: device attributes, a private mode's report
    const auto p = parameters(params.substr(1));
    if (final == 'c')
      addReply(out, {TerminalReply::Kind::DeviceAttributes, 0, 0});
    else if (final == 'y' && params.back() == '$' && p.size() == 2)
      addReply(out, {TerminalReply::Kind::Mode, p[0], p[1]});
    return;
  }
  if (!params.empty() && (params[0] == '>' || params[0] == '=')) return;  // other replies
  const auto p = parameters(params);
  const int mods = modifiersOf(p, 1);
  if (const auto key = cursorBlockKey(final)) {
    addKey(out, specialKey(*key, 0, mods));
    return;
  }
  switch (final) {
    case 'G': addKey(out, specialKey(Special::Centre, 0, mods)); return;  // the keypad's 5, as some send it
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // F1..F4 (xterm's CSI 1;mP). CSI row;col R without "1;" is a cursor
      // report: only the F3 form with parameter 1 or none is a key.
      if (final == 'R' && p.size() >= 2 && p[0] != 1) return;
      addKey(out, specialKey(Special::F1, final - 'P', mods));
      return;
    case 'Z': addKey(out, kShiftTab); return;
    case 'a': addKey(out, specialKey(Special::Up, 0, 0)); return;  // rxvt's shifted arrows
    case 'b': addKey(out, specialKey(Special::Down, 0, 0)); return;
    case 'c':
      if (params.empty()) addKey(out, specialKey(Special::Right, 0, 0));
      return;
    case 'd': addKey(out, specialKey(Special::Left, 0, 0)); return;
    case 'u': {  // kitty
      if (isKittyRelease(params)) return;
      const int code = p[0];
      if (code >= 57399 && code <= 57408) {  // keypad digits
        addKey(out, characterKey(static_cast<char32_t>('0' + code - 57399), 0));
        return;
      }
      addKey(out, characterKey(static_cast<char32_t>(code), mods));
      return;
    }
    case '~':
    case '$':
    case '^':
    case '@': {
      int m = mods;
      if (final == '$') m |= kShift;
      if (final == '^') m |= kCtrl;
      if (final == '@') m |= kCtrl | kShift;
      switch (p[0]) {
        case 1:
        case 7: addKey(out, specialKey(Special::Home, 0, m)); return;
        case 2: addKey(out, specialKey(Special::Ins, 0, m)); return;
        case 3: addKey(out, specialKey(Special::Del, 0, m)); return;
        case 4:
        case 8: addKey(out, specialKey(Special::End, 0, m)); return;
        case 5: addKey(out, specialKey(Special::PgUp, 0, m)); return;
        case 6: addKey(out, specialKey(Special::PgDn, 0, m)); return;
        case 27:  // xterm's modifyOtherKeys: 27;mods;code~
          if (p.size() >= 3) addKey(out, characterKey(static_cast<char32_t>(p[2]), modifiersOf(p, 1)));
          return;
        default: break;
      }
      static constexpr int kFunction[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
      for (int i = 0; i < 10; ++i)
        if (p[0] == kFunction[i]) addKey(out, specialKey(Special::F1, i, m));
      return;
    }
    default: return;  // focus, cursor reports and the rest: nothing for the program
  }
}

void ss3Sequence(std::vector<InputEvent>& out, int mods, char final) {
  if (const auto key = cursorBlockKey(final)) {
    addKey(out, specialKey(*key, 0, mods));
    return;
  }
  switch (final) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S': addKey(out, specialKey(Special::F1, final - 'P', mods)); return;
    case 'a': addKey(out, specialKey(Special::Up, 0, kCtrl)); return;  // rxvt's Ctrl+arrows
    case 'b': addKey(out, specialKey(Special::Down, 0, kCtrl)); return;
    case 'c': addKey(out, specialKey(Special::Right, 0, kCtrl)); return;
    case 'd': addKey(out, specialKey(Special::Left, 0, kCtrl)); return;
    // The keypad in application mode.
    case 'M': addKey(out, kEnter); return;
    case 'j': addKey(out, word(0x37, '*')); return;
    case 'k': addKey(out, word(0x4E, '+')); return;
    case 'm': addKey(out, word(0x4A, '-')); return;
    case 'o': addKey(out, word(0x35, '/')); return;
    case 'n': addKey(out, word(0x53, '.')); return;
    default: break;
  }
  if (final >= 'p' && final <= 'y') {
    static constexpr uint8_t kPadScan[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    addKey(out, word(kPadScan[final - 'p'], '0' + (final - 'p')));
  }
}

// Sequences longer than this are garbage, not something to wait for.
constexpr size_t kMaxSequence = 64;

// One form of what a terminal sends, read from the start of the bytes
// that wait: it takes bytes (adding the events they make), needs more of
// them to decide, or is not this form. With `atEnd` no more bytes come
// (the Esc delay has passed): a form then decides on what there is.
struct Parse {
  enum Outcome { Consumed, NeedMore, NotMine } outcome;
  size_t used = 0;
};
constexpr Parse kNeedMore{Parse::NeedMore};
constexpr Parse kNotMine{Parse::NotMine};
constexpr Parse consumed(size_t n) { return {Parse::Consumed, n}; }
using Parser = Parse (*)(std::string_view s, bool atEnd, std::vector<InputEvent>& out);

// Whether `s` begins with `lead`: yes, no, or not known yet (a shorter s
// that matches as far as it goes).
Parse::Outcome leadOf(std::string_view s, std::string_view lead, bool atEnd) {
  const size_t n = std::min(s.size(), lead.size());
  if (s.substr(0, n) != lead.substr(0, n)) return Parse::NotMine;
  if (n < lead.size()) return atEnd ? Parse::NotMine : Parse::NeedMore;
  return Parse::Consumed;
}

// ESC [ [ A..E: the Linux console's F1..F5.
Parse linuxFunctionKey(std::string_view s, bool atEnd, std::vector<InputEvent>& out) {
  if (const auto lead = leadOf(s, "\x1b[[", atEnd); lead != Parse::Consumed) return {lead};
  if (s.size() < 4) return atEnd ? consumed(3) : kNeedMore;
  if (s[3] >= 'A' && s[3] <= 'E') addKey(out, specialKey(Special::F1, s[3] - 'A', 0));
  return consumed(4);
}

// ESC [ M b x y: the X10 mouse form, each byte 32 more than its value.
Parse x10Mouse(std::string_view s, bool atEnd, std::vector<InputEvent>& out) {
  if (const auto lead = leadOf(s, "\x1b[M", atEnd); lead != Parse::Consumed) return {lead};
  if (s.size() < 6) return atEnd ? consumed(3) : kNeedMore;
  const int cb = static_cast<uint8_t>(s[3]) - 32, column = static_cast<uint8_t>(s[4]) - 32,
            row = static_cast<uint8_t>(s[5]) - 32;
  if (cb >= 0 && column >= 1 && row >= 1) addMouse(out, cb, column, row, false);  // cells count from 1
  return consumed(6);
}

// ESC [ parameters (30h..3Fh), intermediates (20h..2Fh), the final byte;
// rxvt's '$' after digits ends a key too (not in a reply, which starts
// with '?' and has '$' before its final byte). No longer than a sequence is
// waited for, whether its end came in the same read or not. Broken, or
// unfinished past the delay: the Esc key, and the bytes after it are keys.
Parse controlSequence(std::string_view s, bool atEnd, std::vector<InputEvent>& out) {
  if (const auto lead = leadOf(s, "\x1b[", atEnd); lead != Parse::Consumed) return {lead};
  size_t j = 2;
  while (j < s.size() && j < kMaxSequence) {
    const auto c = static_cast<uint8_t>(s[j]);
    if ((c >= 0x40 && c <= 0x7E) || (c == '$' && j > 2 && s[2] != '?') || c < 0x20 || c > 0x3F) break;
    ++j;
  }
  if (j < s.size() && j < kMaxSequence && static_cast<uint8_t>(s[j]) >= 0x20 && static_cast<uint8_t>(s[j]) <= 0x7E) {
    csiSequence(out, s.substr(2, j - 2), s[j]);
    return consumed(j + 1);
  }
  if (j >= s.size() && j < kMaxSequence && !atEnd) return kNeedMore;
  addKey(out, kEsc);
  return consumed(1);
}

// ESC O, a modifier digit or none, the final byte.
Parse singleShift(std::string_view s, bool atEnd, std::vector<InputEvent>& out) {
  if (const auto lead = leadOf(s, "\x1bO", atEnd); lead != Parse::Consumed) return {lead};
  if (s.size() == 2) {
    if (!atEnd) return kNeedMore;
    addKey(out, characterKey('O', kAlt));  // Alt+Shift+O
    return consumed(2);
  }
  size_t j = 2;
  int mods = 0;
  for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) mods = (s[j] - '0') > 1 ? (s[j] - '0') - 1 : 0;
  if (j >= s.size()) {
    if (!atEnd) return kNeedMore;
    addKey(out, kEsc);
    return consumed(1);
  }
  ss3Sequence(out, mods, s[j]);
  return consumed(j + 1);
}

// The body of DECRQSS's answer for the cursor's shape: "1$r" (or "0$r",
// as older xterms flag a valid request), the shape's number, " q".
std::optional<int> cursorStyleOf(std::string_view body) {
  if (body.size() < 5 || (body[0] != '0' && body[0] != '1') || body.substr(1, 2) != "$r" ||
      body.substr(body.size() - 2) != " q")
    return std::nullopt;
  const std::string_view digits = body.substr(3, body.size() - 5);
  if (digits.size() > 2) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// ESC P, printable bytes, ESC \: a device control string, which only a
// terminal's reply is. The cursor's shape is taken from one; any other is
// dropped. Anything else before its end, or no end within a sequence's
// length (or the delay), and it was Alt+Shift+P and keys after it.
Parse deviceControlString(std::string_view s, bool atEnd, std::vector<InputEvent>& out) {
  if (const auto lead = leadOf(s, "\x1bP", atEnd); lead != Parse::Consumed) return {lead};
  for (size_t j = 2; j < s.size() && j < kMaxSequence; ++j) {
    const auto c = static_cast<uint8_t>(s[j]);
    if (c == 0x1B) {
      if (j + 1 == s.size()) return atEnd ? kNotMine : kNeedMore;
      if (s[j + 1] != '\\') return kNotMine;
      if (const auto style = cursorStyleOf(s.substr(2, j - 2)))
        addReply(out, {TerminalReply::Kind::CursorStyle, 0, *style});
      return consumed(j + 2);
    }
    if (c < 0x20 || c > 0x7E) return kNotMine;
  }
  return s.size() >= kMaxSequence || atEnd ? kNotMine : kNeedMore;
}

// Esc before a key: Alt with that key; Esc alone (past the delay, or
// before another Esc or a character beyond ASCII) is the Esc key.
Parse escapeAndKey(std::string_view s, bool atEnd, std::vector<InputEvent>& out) {
  if (s[0] != 0x1B) return kNotMine;
  if (s.size() == 1) {
    if (!atEnd) return kNeedMore;
    addKey(out, kEsc);
    return consumed(1);
  }
  const auto n = static_cast<uint8_t>(s[1]);
  if (n == 0x1B || n >= 0x80) {
    addKey(out, kEsc);
    return consumed(1);
  }
  if (n >= 0x01 && n <= 0x1A && n != 0x08 && n != 0x09 && n != 0x0D)
    addKey(out, characterKey(static_cast<char32_t>('a' + n - 1), kAlt));
  else
    addKey(out, characterKey(n, kAlt));
  return consumed(2);
}

// A character beyond ASCII in UTF-8, read by the one rule for UTF-8
// (base/utf8.h): a malformed stretch is dropped, and the byte that broke
// it is decoded on its own; a character cut short waits for its next byte
// until the Esc delay has passed.
Parse utf8Character(std::string_view s, bool atEnd, std::vector<InputEvent>& out) {
  if (static_cast<uint8_t>(s[0]) < 0x80) return kNotMine;
  const base::Utf8Step step = base::utf8Step(s);
  if (step.kind == base::Utf8Step::Truncated && !atEnd) return kNeedMore;
  if (step.kind == base::Utf8Step::Character) addKey(out, characterKey(step.codePoint, 0));
  return consumed(step.length);
}

// A control byte or printable ASCII byte typed on its own.
Parse singleByte(std::string_view s, bool, std::vector<InputEvent>& out) {
  addKey(out, plainByte(static_cast<uint8_t>(s[0])));
  return consumed(1);
}

// In this order: the longer leads first, a byte on its own last.
constexpr Parser kParsers[] = {linuxFunctionKey,    x10Mouse,     controlSequence, singleShift,
                               deviceControlString, escapeAndKey, utf8Character,   singleByte};

}  // namespace

uint16_t keyWordOfCharacter(uint8_t c) { return plainByte(c).value_or(word(0, c)); }

std::vector<InputEvent> KeyDecoder::feed(std::string_view bytes, uint64_t nowMicros) {
  std::vector<InputEvent> out = expire(nowMicros);
  if (bytes.empty()) return out;
  pending_.append(bytes);
  arrivals_.push_back({bytes.size(), nowMicros});
  decode(out, false);
  return out;
}

std::vector<InputEvent> KeyDecoder::expire(uint64_t nowMicros) {
  std::vector<InputEvent> out;
  if (const auto d = deadline(); d && nowMicros >= *d) decode(out, true);
  return out;
}

std::optional<uint64_t> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return arrivals_.front().at + escapeDelay_;
}

uint64_t escapeDelayMicros(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return KeyDecoder::kEscapeDelayMicros;
  uint64_t millis = 0;
  for (const char* c = escdelay; *c; ++c) {
    if (*c < '0' || *c > '9') return KeyDecoder::kEscapeDelayMicros;
    millis = std::min<uint64_t>(millis * 10 + static_cast<uint64_t>(*c - '0'), kMaxEscapeDelayMillis);
  }
  return millis * 1000;
}

void KeyDecoder::decode(std::vector<InputEvent>& out, bool flush) {
  const std::string_view s = pending_;
  size_t i = 0;
  while (i < s.size()) {
    Parse step = kNotMine;
    for (const Parser parse : kParsers)
      if ((step = parse(s.substr(i), flush, out)).outcome != Parse::NotMine) break;
    if (step.outcome != Parse::Consumed) break;  // the rest of a sequence is to come
    i += step.used;
  }
  pending_.erase(0, i);
  while (i > 0 && i >= arrivals_.front().bytes) {
    i -= arrivals_.front().bytes;
    arrivals_.pop_front();
  }
  if (i > 0) arrivals_.front().bytes -= i;
}

}  // namespace host
