#include "song/format/note_list.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "base/message_text.h"
#include "song/format/chip_channels.h"
#include "song/format/song_file.h"

namespace song {

namespace {

// A token of the note list as an error message quotes it: cut to 40
// characters, its control bytes and non-ASCII escaped.
std::string shown(std::string_view token) { return base::printable(token, 40, base::NonAscii::Escape); }

constexpr int kRest = -1;
constexpr int kNoiseBase = -10;  // noise at rate r is kNoiseBase - r
constexpr double kMaxTicks = 4.0e9;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<int> parseInt(std::string_view s, int lo, int hi) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 6) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// "q", "e.", "h+q", "q..": a length in quarter-note beats.
std::optional<double> parseLength(std::string_view s) {
  double total = 0;
  while (true) {
    const size_t plus = s.find('+');
    const std::string_view part = s.substr(0, plus);
    if (part.empty() || part.size() > 3) return std::nullopt;
    double beats;
    switch (part[0]) {
      case 'w': beats = 4; break;
      case 'h': beats = 2; break;
      case 'q': beats = 1; break;
      case 'e': beats = 0.5; break;
      case 's': beats = 0.25; break;
      case 't': beats = 0.125; break;
      default: return std::nullopt;
    }
    if (part.substr(1) == ".")
      beats *= 1.5;
    else if (part.substr(1) == "..")
      beats *= 1.75;
    else if (part.size() != 1)
      return std::nullopt;
    total += beats;
    if (plus == std::string_view::npos) return total;
    s.remove_prefix(plus + 1);
  }
}

// "C4", "F#5", "Bb3": a MIDI note number; "R" a rest; "N0".."N3" noise.
std::optional<int> parsePitch(std::string_view p) {
  if (p == "R") return kRest;
  if (p.size() == 2 && p[0] == 'N' && p[1] >= '0' && p[1] <= '3') return kNoiseBase - (p[1] - '0');
  static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (p.empty() || p[0] < 'A' || p[0] > 'G') return std::nullopt;
  int semitone = kSemitone[p[0] - 'A'];
  size_t i = 1;
  if (i < p.size() && p[i] == '#') {
    ++semitone;
    ++i;
  } else if (i < p.size() && p[i] == 'b') {
    --semitone;
    ++i;
  }
  if (i + 1 != p.size() || p[i] < '0' || p[i] > '8') return std::nullopt;
  return 12 * (p[i] - '0' + 1) + semitone;
}

constexpr std::string_view kShapes[] = {"off",  "hold",       "decay", "repeat-decay", "triangle", "repeat-triangle",
                                        "rise", "repeat-rise"};

struct Settings {
  int volume = -1;  // -1: the voice's default
  int pan = 0;
  int decay = 0;
  int envelope = -1;  // shape, or -1 for none
  int envelopeStep = 2;
};

struct Note {
  double beat, beats;
  int pitch;
  Settings settings;
};

struct Voice {
  std::vector<Note> notes;
  double beat = 0;
  Settings settings;
  bool usesEnvelope = false;
  int channel = -1;
};

struct TempoChange {
  double beat;
  int bpm;
};

// Beats to ticks through the tempo changes.
class TempoMap {
 public:
  TempoMap(std::vector<TempoChange> changes, int tickRate) : rate_(tickRate) {
    std::stable_sort(changes.begin(), changes.end(), [](auto& a, auto& b) { return a.beat < b.beat; });
    for (const TempoChange& c : changes) {
      if (!points_.empty() && points_.back().beat == c.beat) {
        points_.back().bpm = c.bpm;  // the later change at one beat wins
        continue;
      }
      const double seconds = points_.empty() ? 0 : secondsAt(c.beat);
      points_.push_back({c.beat, seconds, c.bpm});
    }
  }
  double ticksAt(double beat) const { return secondsAt(beat) * rate_; }

 private:
  struct Point {
    double beat, seconds;
    int bpm;
  };
  double secondsAt(double beat) const {
    auto it =
        std::upper_bound(points_.begin(), points_.end(), beat, [](double b, const Point& p) { return b < p.beat; });
    const Point& p = it == points_.begin() ? points_.front() : *std::prev(it);
    return p.seconds + (beat - p.beat) * 60.0 / p.bpm;
  }
  std::vector<Point> points_;
  int rate_;
};

enum class Kind { Source, Tone, Amplitude, NoiseRate, Envelope };

struct Action {
  uint32_t tick;
  size_t voice;
  uint32_t order;
  Kind kind;
  int channel;
  uint8_t a = 0, b = 0;
};

uint8_t envelopeValue(int shape) {
  // Enabled, external clock: the song clocks it by writing the register.
  return static_cast<uint8_t>(0x80 | 0x20 | (shape << 1));
}

// Clocks to give a one-shot shape; 0 for one that repeats, -1 for none.
// Each clock is also a data write of the same value, which the chip takes
// as a load at the next phase boundary: the shape would start again there
// instead of ending. A decay stops at its last step down (level 0); a rise
// and a triangle are clocked onto that boundary, where the new start is
// level 0 as well.
int envelopeSteps(int shape) {
  switch (shape) {
    case 2: return 15;
    case 6: return 16;
    case 4: return 32;
    case 0:
    case 1: return -1;  // nothing to clock
    default: return 0;
  }
}

// What the note list says, once read: the header's texts, the tempo and
// tick rate, and each voice's notes in beats.
struct Score {
  std::string texts[3];
  bool haveTitle = false;
  int tempo = 0, tickRate = kDefaultTickRate;
  std::vector<std::string> voiceNames;  // in the order they appear
  std::map<std::string, Voice> voices;
  std::vector<TempoChange> tempoChanges;
  int envelopeVoices = 0;
};

// One line of the note list, for faults at a column of it.
struct Line {
  int number;
  std::string_view raw;
  SongError fail(std::string_view at, std::string message) const {
    return SongError{number, static_cast<int>(at.data() - raw.data()) + 1, std::move(message)};
  }
};

using Fault = std::optional<SongError>;

// Parse: a voice item (a setting or a note) of a voice line.
Fault parseVoiceItem(Score& score, Voice& voice, const Line& line, std::string_view item) {
  auto fail = [&line](std::string_view at, std::string message) -> Fault { return line.fail(at, std::move(message)); };
  const size_t gap = item.find_first_of(" \t");
  const std::string_view word = item.substr(0, gap);
  const std::string_view arg = gap == std::string_view::npos ? std::string_view{} : trim(item.substr(gap));
  Settings& s = voice.settings;
  if (word == "vol") {
    const auto v = parseInt(arg, 0, 15);
    if (!v) return fail(item, "vol is an amplitude 0 to 15");
    s.volume = *v;
  } else if (word == "pan") {
    const auto v = parseInt(arg, -8, 8);
    if (!v) return fail(item, "pan is -8 (left) to 8 (right)");
    s.pan = *v;
  } else if (word == "decay") {
    const auto v = parseInt(arg, 0, 1000);
    if (!v) return fail(item, "decay is a number of ticks a step, 0 to 1000");
    s.decay = *v;
  } else if (word == "env") {
    const size_t split = arg.find_first_of(" \t");
    const std::string_view shape = arg.substr(0, split);
    const auto found = std::find(std::begin(kShapes), std::end(kShapes), shape);
    if (found == std::end(kShapes)) return fail(item, "unknown envelope '" + shown(shape) + "'");
    s.envelope = static_cast<int>(found - std::begin(kShapes));
    s.envelopeStep = 2;
    if (split != std::string_view::npos) {
      const auto step = parseInt(trim(arg.substr(split)), 1, 1000);
      if (!step) return fail(item, "an envelope's clock is a number of ticks, 1 to 1000");
      s.envelopeStep = *step;
    }
    if (s.envelope > 0 && !voice.usesEnvelope) {
      if (score.envelopeVoices == 4) return fail(item, "at most 4 voices use envelopes (2 on each chip)");
      ++score.envelopeVoices;
      voice.usesEnvelope = true;
    }
  } else if (word == "tempo") {
    const auto v = parseInt(arg, 20, 400);
    if (!v) return fail(item, "tempo must lie between 20 and 400");
    score.tempoChanges.push_back({voice.beat, *v});
  } else {
    if (arg.empty()) return fail(item, "a note needs a pitch and a length: '" + shown(item) + "'");
    const auto pitch = parsePitch(word);
    if (!pitch) return fail(item, "unknown note " + shown(word));
    if (*pitch >= 0 && !chipToneFor(midiFrequency(*pitch)))
      return fail(item, "note " + shown(word) + " is outside the chip's range");
    const auto beats = parseLength(arg);
    if (!beats) return fail(arg, "unknown length " + shown(arg));
    voice.notes.push_back({voice.beat, *beats, *pitch, s});
    voice.beat += *beats;
  }
  return std::nullopt;
}

// Parse: "name: item, item, ..."; the voice goes on where it stopped.
Fault parseVoiceLine(Score& score, const Line& line, std::string_view text, size_t colon) {
  const std::string_view nameView = trim(text.substr(0, colon));
  if (nameView.empty()) return line.fail(text, "a voice needs a name");
  const std::string name(nameView);
  if (!score.voices.count(name)) {
    if (score.voiceNames.size() == kVoices) return line.fail(nameView, "more than 12 voices (6 on each chip)");
    score.voiceNames.push_back(name);
  }
  Voice& voice = score.voices[name];
  std::string_view rest = text.substr(colon + 1);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view item = trim(rest.substr(0, comma));
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    if (item.empty()) continue;
    if (Fault fault = parseVoiceItem(score, voice, line, item)) return fault;
  }
  return std::nullopt;
}

// Parse: a statement of the header, "key value".
Fault parseStatement(Score& score, const Line& line, std::string_view text, size_t space) {
  auto fail = [&line](std::string_view at, std::string message) -> Fault { return line.fail(at, std::move(message)); };
  const std::string_view key = text.substr(0, space);
  // A statement without its value is faulted where the value should be.
  const std::string_view value = space == std::string_view::npos ? text.substr(text.size()) : trim(text.substr(space));
  if (key == "title" || key == "composer" || key == "remarks") {
    const auto cp437 = toCp437(value);
    if (!cp437) return fail(value, "a character of '" + shown(value) + "' is not in code page 437");
    if (cp437->size() > kTextBytes) return fail(value, "texts hold at most 32 characters");
    score.texts[key == "title" ? 0 : key == "composer" ? 1 : 2] = *cp437;
    if (key == "title") score.haveTitle = true;
  } else if (key == "tempo") {
    const auto v = parseInt(value, 20, 400);
    if (!v) return fail(value, "tempo must lie between 20 and 400 quarter notes a minute");
    score.tempo = *v;
  } else if (key == "rate") {
    const auto v = parseInt(value, 1, 1000);
    if (!v) return fail(value, "rate is a number of ticks a second, 1 to 1000");
    score.tickRate = *v;
  } else {
    return fail(key, "unknown statement '" + shown(key) + "'");
  }
  return std::nullopt;
}

// The line without its comment and outer blanks. '#' after a pitch letter
// is a sharp, not a comment.
std::string_view statementOf(std::string_view raw) {
  std::string_view line = raw;
  for (size_t hash = line.find('#'); hash != std::string_view::npos; hash = line.find('#', hash + 1)) {
    if (hash > 0 && line[hash - 1] >= 'A' && line[hash - 1] <= 'G') continue;
    line = line.substr(0, hash);
    break;
  }
  return trim(line);
}

// Parse: the whole note list, line by line.
std::variant<Score, SongError> parseNoteList(std::string_view noteList) {
  Score score;
  // A byte-order mark that some editors write is not part of the text.
  if (noteList.substr(0, 3) == "\xEF\xBB\xBF") noteList.remove_prefix(3);
  int lineNumber = 0;
  while (!noteList.empty()) {
    ++lineNumber;
    const size_t nl = noteList.find('\n');
    const Line line{lineNumber, noteList.substr(0, nl)};
    noteList.remove_prefix(nl == std::string_view::npos ? noteList.size() : nl + 1);
    const std::string_view text = statementOf(line.raw);
    if (text.empty()) continue;
    const size_t colon = text.find(':');
    const size_t space = text.find_first_of(" \t");
    const bool voiceLine = colon != std::string_view::npos && (space == std::string_view::npos || colon < space);
    if (Fault fault = voiceLine ? parseVoiceLine(score, line, text, colon) : parseStatement(score, line, text, space))
      return *fault;
  }
  if (!score.haveTitle) return SongError{lineNumber, 0, "the song needs a title"};
  if (score.tempo == 0) return SongError{lineNumber, 0, "the song needs a tempo"};
  if (score.voiceNames.empty()) return SongError{lineNumber, 0, "the song has no notes"};
  return score;
}

// Channels: voices with envelopes take the channels that have them (2 and
// 5 of each chip); the others the lowest channels left, in the order they
// appear.
void assignChannels(Score& score) {
  bool taken[kVoices] = {};
  const auto take = [&taken](Voice& v, int first, int step) {
    for (int c = first; c < kVoices; c += step)
      if (!taken[c]) {
        v.channel = c;
        taken[c] = true;
        return;
      }
  };
  for (const std::string& name : score.voiceNames) {
    Voice& v = score.voices[name];
    if (v.usesEnvelope) take(v, 2, 3);
  }
  for (const std::string& name : score.voiceNames) {
    Voice& v = score.voices[name];
    if (v.channel < 0) take(v, 0, 1);
  }
}

// Schedule: the chip actions of one note of voice vi, from its start to
// the short gap before its end that lets repeated notes be heard.
void scheduleNote(const Note& note, size_t vi, int ch, uint32_t start, uint32_t stop, uint32_t& order,
                  std::vector<Action>& actions) {
  auto act = [&](uint32_t tick, Kind kind, uint8_t a = 0, uint8_t b = 0) {
    actions.push_back({tick, vi, order++, kind, ch, a, b});
  };
  const uint32_t length = stop - start;
  const uint32_t off = length >= 2 ? stop - std::max<uint32_t>(1, length / 8) : stop;
  const Settings& s = note.settings;
  const int volume = s.volume >= 0 ? s.volume : vi == 0 ? 13 : 9;  // the first voice leads
  auto side = [&](int level, int away) { return static_cast<uint8_t>(std::lround(level * (8.0 - away) / 8.0)); };
  auto levels = [&](uint32_t tick, int level) {
    act(tick, Kind::Amplitude, side(level, std::max(s.pan, 0)), side(level, std::max(-s.pan, 0)));
  };
  if (note.pitch <= kNoiseBase) {
    act(start, Kind::Source, static_cast<uint8_t>(Source::Noise));
    act(start, Kind::NoiseRate, static_cast<uint8_t>(kNoiseBase - note.pitch));
  } else {
    act(start, Kind::Source, static_cast<uint8_t>(Source::Tone));
    const ChipTone t = *chipToneFor(midiFrequency(note.pitch));
    act(start, Kind::Tone, t.tone, t.octave);
  }
  const bool envelope = s.envelope >= 0 && ChipChannels::hasEnvelope(ch);
  if (envelope) {
    // Off first, so that the shape starts again from its beginning.
    act(start, Kind::Envelope, 0);
    if (s.envelope > 0) act(start, Kind::Envelope, envelopeValue(s.envelope));
  }
  levels(start, volume);
  const size_t first = actions.size();
  if (s.decay > 0) {
    for (int k = 1; k <= volume; ++k) {
      const uint64_t at = start + static_cast<uint64_t>(k) * static_cast<uint64_t>(s.decay);
      if (at >= off) break;
      levels(static_cast<uint32_t>(at), volume - k);
    }
  }
  if (envelope && s.envelope > 0 && envelopeSteps(s.envelope) >= 0) {
    const int steps = envelopeSteps(s.envelope);
    for (uint64_t k = 1;; ++k) {
      const uint64_t at = start + k * static_cast<uint64_t>(s.envelopeStep);
      if (at >= off || (steps > 0 && k > static_cast<uint64_t>(steps))) break;
      act(static_cast<uint32_t>(at), Kind::Envelope, envelopeValue(s.envelope));
    }
  }
  // Decay steps and envelope clocks interleave in time.
  std::stable_sort(actions.begin() + static_cast<std::ptrdiff_t>(first), actions.end(),
                   [](const Action& a, const Action& b) { return a.tick < b.tick; });
  act(off, Kind::Amplitude, 0, 0);
}

struct Schedule {
  std::vector<Action> actions;  // in the order they are written
  uint32_t end = 0;             // the tick at which the last voice stops
};

// Schedule: every voice's notes as chip actions at their ticks, through
// the tempo changes.
std::variant<Schedule, SongError> scheduleVoices(const Score& score) {
  std::vector<TempoChange> changes = score.tempoChanges;
  changes.insert(changes.begin(), TempoChange{0, score.tempo});
  const TempoMap map(changes, score.tickRate);
  Schedule schedule;
  for (size_t vi = 0; vi < score.voiceNames.size(); ++vi) {
    const Voice& voice = score.voices.at(score.voiceNames[vi]);
    uint32_t order = 0;
    for (const Note& note : voice.notes) {
      const double startTicks = map.ticksAt(note.beat), stopTicks = map.ticksAt(note.beat + note.beats);
      if (stopTicks > kMaxTicks) return SongError{0, 0, "the song lasts longer than the driver can count"};
      const auto start = static_cast<uint32_t>(std::lround(startTicks));
      const auto stop = static_cast<uint32_t>(std::lround(stopTicks));
      schedule.end = std::max(schedule.end, stop);
      if (note.pitch == kRest || stop <= start) continue;
      scheduleNote(note, vi, voice.channel, start, stop, order, schedule.actions);
    }
  }
  std::stable_sort(schedule.actions.begin(), schedule.actions.end(), [](const Action& a, const Action& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    return a.voice != b.voice ? a.voice < b.voice : a.order < b.order;
  });
  return schedule;
}

// Emit: the actions written through the chips' channels into a song file.
std::variant<std::vector<uint8_t>, SongError> emitSong(const Score& score, const Schedule& schedule) {
  SongWriter writer;
  ChipChannels channels(writer);
  for (const Action& a : schedule.actions) {
    switch (a.kind) {
      case Kind::Source: channels.source(a.tick, a.channel, static_cast<Source>(a.a)); break;
      case Kind::Tone: channels.tone(a.tick, a.channel, ChipTone{a.b, a.a}); break;
      case Kind::Amplitude: channels.amplitude(a.tick, a.channel, a.a, a.b); break;
      case Kind::NoiseRate: channels.noiseRate(a.tick, a.channel, a.a); break;
      case Kind::Envelope: channels.envelope(a.tick, a.channel, a.a); break;
    }
  }
  writer.extendTo(schedule.end);
  Texts header{score.texts[0], score.texts[1], score.texts[2]};
  std::vector<uint8_t> out = writer.build(header, static_cast<uint16_t>(score.tickRate));
  if (out.size() > kMaxSongBytes)
    return SongError{0, 0,
                     "the song takes " + std::to_string(out.size()) + " bytes, more than the 65,534 the player loads"};
  return out;
}

}  // namespace

std::variant<std::vector<uint8_t>, SongError> compileSong(std::string_view noteList) {
  std::variant<Score, SongError> parsed = parseNoteList(noteList);
  if (auto* error = std::get_if<SongError>(&parsed)) return *error;
  Score& score = std::get<Score>(parsed);
  assignChannels(score);
  const std::variant<Schedule, SongError> scheduled = scheduleVoices(score);
  if (const auto* error = std::get_if<SongError>(&scheduled)) return *error;
  return emitSong(score, std::get<Schedule>(scheduled));
}

}  // namespace song
