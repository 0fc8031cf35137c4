/*
 * Turns a note list into the bytes of a song file, and converts between frequencies and the chip's
 * octave and tone numbers. Compiling first parses every line into notes kept by voice, stopping at
 * the first error. It then gives each voice a channel and turns its notes into register writes
 * stamped with a tick. Those are made voice by voice, so they are sorted by time before being
 * written out as waits and opcode-value pairs behind a 128-byte header.
 */
#include "song/song_compiler.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/bios/cp437.h"

namespace host {

// Solves frequency = clock * 2^octave / (512 * (511 - tone)) for both numbers. Tones 0 to 255 make
// the divisor 511 down to 256, a ratio of 1.996, just under one octave; so the floor of the
// logarithm picks the one octave where the tone fits. Beyond either end the clamp holds the octave
// at 0 or 7 and the tone comes out negative or above 255, which is refused. The negated test turns
// away NaN as well as zero and negatives.
std::optional<ChipTone> chipToneFor(double frequency) {
  if (!(frequency > 0)) return std::nullopt;
  int octave = static_cast<int>(std::floor(std::log2(511.0 * 512.0 * frequency / kChipClock)));
  octave = std::clamp(octave, 0, 7);
  const double n = 511.0 - kChipClock * std::ldexp(1.0, octave) / (512.0 * frequency);
  const long rounded = std::lround(n);
  if (rounded < 0 || rounded > 255) return std::nullopt;  // outside what the chip can play
  return ChipTone{static_cast<uint8_t>(octave), static_cast<uint8_t>(rounded)};
}

// The divisor cannot reach zero: a tone is one byte, so it stays at 256 or more.
double frequencyOf(ChipTone t) { return kChipClock * std::ldexp(1.0, t.octave) / (512.0 * (511 - t.tone)); }

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// UTF-8 text to code page 437 bytes; nullopt when a character has none.
std::optional<std::string> toCp437(std::string_view s) {
  // Decodes one character per round: the lead byte gives the length and top bits, and each further
  // byte adds six bits. C3h A9h gives 3, then 3 * 64 + 29h = E9h. Control characters are refused,
  // so a tab inside a title is an error.
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    char32_t cp;
    int len;
    if (b < 0x80) { cp = b; len = 1; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; len = 4; }
    else return std::nullopt;
    if (i + len > s.size()) return std::nullopt;
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    i += len;
    if (cp < 0x20 || cp == 0x7F) return std::nullopt;
    const auto c = cp < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(cp)) : platform::cp437FromCodePoint(cp);
    if (!c) return std::nullopt;
    out += static_cast<char>(*c);
  }
  return out;
}

// Beats are quarter notes. The lowest pitch parseNote can produce is Cb0, number 11, so -1 cannot
// clash with a note.
struct Note {
  int midi;       // -1: rest
  double beats;
};

// Expects an item already trimmed, since the first blank is taken as the end of the pitch. On
// failure it fills `error` and returns nullopt; the caller adds the line number.
std::optional<Note> parseNote(std::string_view item, std::string& error) {
  // "E4 q", "C#5 e.", "R h"
  const size_t space = item.find_first_of(" \t");
  if (space == std::string_view::npos) {
    error = "a note needs a pitch and a length: '" + std::string(item) + "'";
    return std::nullopt;
  }
  const std::string_view pitch = item.substr(0, space);
  const std::string_view length = trim(item.substr(space));
  double beats;
  switch (length.empty() ? '?' : length[0]) {
    case 'w': beats = 4; break;
    case 'h': beats = 2; break;
    case 'q': beats = 1; break;
    case 'e': beats = 0.5; break;
    case 's': beats = 0.25; break;
    default: error = "unknown length '" + std::string(length) + "'"; return std::nullopt;
  }
  // One dot at most: "e." is 0.75 beats.
  if (length.size() == 2 && length[1] == '.') beats *= 1.5;
  else if (length.size() != 1) { error = "unknown length '" + std::string(length) + "'"; return std::nullopt; }

  // Tested after the length, so a rest needs one too.
  if (pitch == "R") return Note{-1, beats};
  static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (pitch.empty() || pitch[0] < 'A' || pitch[0] > 'G') {
    error = "unknown pitch '" + std::string(pitch) + "'";
    return std::nullopt;
  }
  int semitone = kSemitone[pitch[0] - 'A'];
  size_t i = 1;
  if (i < pitch.size() && pitch[i] == '#') { ++semitone; ++i; }
  else if (i < pitch.size() && pitch[i] == 'b') { --semitone; ++i; }
  // The octave digit must be the last character, which also refuses a second accidental.
  if (i + 1 != pitch.size() || pitch[i] < '0' || pitch[i] > '8') {
    error = "pitch '" + std::string(pitch) + "' needs an octave 0 to 8";
    return std::nullopt;
  }
  // A4 is 12 * 5 + 9 = 69, the number tuned to 440 Hz below. Accidentals may cross the octave: Cb4
  // is 60 - 1 = 59, the same as B3.
  return Note{12 * (pitch[i] - '0' + 1) + semitone, beats};
}

struct Write {
  uint32_t tick;
  int order;  // keeps the writes of one instant in the order made
  uint8_t opcode;
  uint8_t value;
};

// Waits of 1 to 64 ticks take one byte, 40h to 7Fh; longer ones take 80h and a 16-bit count, low
// byte first. 100 ticks become 80h 64h 00h, and 70,000 are split into 65,535 and 4,465. Zero ticks
// add nothing, so writes of the same instant follow each other directly.
void appendWait(std::vector<uint8_t>& out, uint32_t ticks) {
  while (ticks > 0) {
    if (ticks <= 64) {
      out.push_back(static_cast<uint8_t>(0x40 + ticks - 1));
      return;
    }
    const uint32_t chunk = std::min<uint32_t>(ticks, 0xFFFF);
    out.push_back(0x80);
    out.push_back(static_cast<uint8_t>(chunk));
    out.push_back(static_cast<uint8_t>(chunk >> 8));
    ticks -= chunk;
  }
}

}  // namespace

std::variant<std::vector<uint8_t>, SongError> compileSong(std::string_view noteList) {
  std::string texts[3];
  bool haveTitle = false;
  int tempo = 0;
  std::vector<std::string> voiceNames;
  std::map<std::string, std::vector<Note>> voices;

  int lineNumber = 0;
  while (!noteList.empty()) {
    ++lineNumber;
    const size_t nl = noteList.find('\n');
    std::string_view line = noteList.substr(0, nl);
    noteList.remove_prefix(nl == std::string_view::npos ? noteList.size() : nl + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
      // '#' after a pitch letter is a sharp, not a comment.
      const bool sharp = hash > 0 && line[hash - 1] >= 'A' && line[hash - 1] <= 'G';
      if (!sharp) line = line.substr(0, hash);
    }
    line = trim(line);
    if (line.empty()) continue;
    auto fail = [&](std::string message) { return SongError{lineNumber, std::move(message)}; };

    const size_t colon = line.find(':');
    const size_t space = line.find_first_of(" \t");
    // A colon makes a voice line only when it comes before the first blank, so "title Ode: Part 1"
    // stays a title.
    if (colon != std::string_view::npos && (space == std::string_view::npos || colon < space)) {
      const std::string name(trim(line.substr(0, colon)));
      if (name.empty()) return fail("a voice needs a name");
      // The map sorts by name, so this list keeps the order of first appearance, which decides the
      // channel, the chip and which voice leads.
      if (!voices.count(name)) voiceNames.push_back(name);
      auto& notes = voices[name];
      std::string_view rest = line.substr(colon + 1);
      while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = trim(rest.substr(0, comma));
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        if (item.empty()) continue;
        std::string error;
        const auto note = parseNote(item, error);
        if (!note) return fail(error);
        // Checked here, where the line number is known; the second pass dereferences chipToneFor's
        // result for the same notes without testing it.
        if (note->midi >= 0 && !chipToneFor(440.0 * std::pow(2.0, (note->midi - 69) / 12.0)))
          return fail("pitch out of the chip's range: '" + std::string(item) + "'");
        notes.push_back(*note);
      }
      continue;
    }
    const std::string_view key = line.substr(0, space);
    const std::string_view value = space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));
    if (key == "title" || key == "composer" || key == "remarks") {
      const auto text = toCp437(value);
      if (!text) return fail("a character of '" + std::string(value) + "' is not in code page 437");
      if (text->size() > 32) return fail("texts hold at most 32 characters");
      texts[key == "title" ? 0 : key == "composer" ? 1 : 2] = *text;
      if (key == "title") haveTitle = true;
    } else if (key == "tempo") {
      // Starting from 0 makes an empty value fail the range test below.
      tempo = 0;
      for (char c : value) {
        // Stopping once the number is above 1000 keeps a long run of digits from overflowing the
        // int.
        if (c < '0' || c > '9' || tempo > 1000) return fail("tempo is a number of quarter notes a minute");
        tempo = tempo * 10 + (c - '0');
      }
      if (tempo < 20 || tempo > 400) return fail("tempo must lie between 20 and 400");
    } else {
      return fail("unknown statement '" + std::string(key) + "'");
    }
  }
  if (!haveTitle) return SongError{lineNumber, "the song needs a title"};
  if (tempo == 0) return SongError{lineNumber, "the song needs a tempo"};
  if (voiceNames.empty()) return SongError{lineNumber, "the song has no notes"};
  if (voiceNames.size() > 12) return SongError{lineNumber, "at most 12 voices (6 on each chip)"};

  // Each voice gets a channel: 0..5 on chip 0, then chip 1.
  std::vector<Write> writes;
  int order = 0;
  // Chip 1's registers lie 20h above chip 0's, so its 1Ch becomes opcode 3Ch. All these opcodes
  // stay below 40h, where the waits begin.
  auto write = [&](uint32_t tick, int chip, int reg, int value) {
    writes.push_back({tick, order++, static_cast<uint8_t>(chip * 0x20 + reg), static_cast<uint8_t>(value)});
  };
  const double ticksPerBeat = 60.0 / tempo * kSongTickRate;
  uint8_t octaves[2][3] = {};
  uint8_t enable[2] = {};
  uint32_t end = 0;
  for (size_t v = 0; v < voiceNames.size(); ++v) {
    const int chip = static_cast<int>(v / 6), channel = static_cast<int>(v % 6);
    // One bit a channel: seven voices give 3Fh for chip 0 and 01h for chip 1.
    enable[chip] = static_cast<uint8_t>(enable[chip] | (1 << channel));
  }
  for (int chip = 0; chip < 2; ++chip) {
    if (!enable[chip]) continue;
    write(0, chip, 0x1C, 0x01);  // sound on
    write(0, chip, 0x14, enable[chip]);
  }
  for (size_t v = 0; v < voiceNames.size(); ++v) {
    const int chip = static_cast<int>(v / 6), channel = static_cast<int>(v % 6);
    const int level = v == 0 ? 13 : 9;  // the first voice leads
    double beat = 0;
    for (const Note& note : voices[voiceNames[v]]) {
      // Both ends are rounded from the exact running beat, so rounding errors do not add up and
      // each note starts on the tick where the last one stopped. At 33 1/3 ticks a beat, quarter
      // notes start at 0, 33 and 67 and the third stops at 100.
      const auto start = static_cast<uint32_t>(std::lround(beat * ticksPerBeat));
      beat += note.beats;
      const auto stop = static_cast<uint32_t>(std::lround(beat * ticksPerBeat));
      // Taken before rests are skipped, so a closing rest still lengthens the song.
      end = std::max(end, stop);
      if (note.midi < 0 || stop <= start) continue;
      const ChipTone t = *chipToneFor(440.0 * std::pow(2.0, (note.midi - 69) / 12.0));
      uint8_t& pair = octaves[chip][channel / 2];
      pair = (channel & 1) ? static_cast<uint8_t>((pair & 0x07) | (t.octave << 4))
                           : static_cast<uint8_t>((pair & 0x70) | t.octave);
      write(start, chip, 0x08 + channel, t.tone);
      write(start, chip, 0x10 + channel / 2, pair);
      // The same level in both halves of the byte: 13 gives DDh.
      write(start, chip, channel, level | (level << 4));
      // A short gap before the next note lets repeated notes be heard.
      const uint32_t length = stop - start;
      // The gap is an eighth of the note, at least one tick: a note of 50 ticks falls silent 6
      // early. A note of one tick is silenced at its stop, the very tick the next may start on.
      write(length >= 2 ? stop - std::max<uint32_t>(1, length / 8) : stop, chip, channel, 0);
    }
  }
  // Ties go by the order made, so a voice's silence comes before its next note on the same tick
  // and the sound-on writes stay ahead of notes at tick 0.
  std::stable_sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });

  std::vector<uint8_t> song(128, 0);
  song[0] = 'C';
  song[1] = 'M';
  song[2] = 1;
  song[4] = static_cast<uint8_t>(kSongTickRate & 0xFF);
  song[5] = static_cast<uint8_t>(kSongTickRate >> 8);
  // The three texts fill bytes 32 to 127, up to the event stream, each padded with spaces.
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 32; ++i)
      song[32 + 32 * t + i] = i < static_cast<int>(texts[t].size()) ? static_cast<uint8_t>(texts[t][i]) : ' ';
  uint32_t now = 0;
  for (const Write& w : writes) {
    // The sort keeps this unsigned difference from wrapping.
    appendWait(song, w.tick - now);
    now = w.tick;
    song.push_back(w.opcode);
    song.push_back(w.value);
  }
  // No write lies after `end`, so this cannot wrap either; it holds the end mark back through a
  // closing gap or rest.
  appendWait(song, end - now);
  song.push_back(0xFF);
  // The player loads whole 16-bit words only: an odd last byte (the end
  // mark) would be left behind, so a pad byte follows it.
  if (song.size() % 2 != 0) song.push_back(0x00);
  if (song.size() > 65534) return SongError{lineNumber, "the song is longer than the driver's 65,534 bytes"};
  return song;
}

// Every name gets a line end, the last one too; an empty list gives an empty text.
std::string albumText(const std::vector<std::string>& songNames) {
  std::string out;
  for (const std::string& name : songNames) out += name + "\r\n";
  return out;
}

}  // namespace host
