/*
 * Turns the bytes of a Standard MIDI File into a song of timed writes for the sound chips.
 * readScore has layoutProblem check the framing before libsmf parses the bytes, then gathers notes
 * in seconds into a Score. arrange lays that Score on the chip channels at one tick rate and
 * builds the song's bytes. importMidi runs arrange again at coarser rates until the result fits
 * the size limit, each time from the same unchanged Score, so rounding at one rate never carries
 * into the next. Failures come back as an ImportError with a one-line reason.
 */
#include "song/midi_import.h"

#include <smf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/bios/cp437.h"
#include "song/chip_channels.h"
#include "song/song_file.h"

namespace song {

namespace {

constexpr int kDrumChannel = 9;  // channel 10 as players count
constexpr size_t kMostNotes = kMaxSongBytes / 2;  // each note needs at least two writes
constexpr double kLongestSeconds = 24 * 3600.0;
// Tried in this order after the default rate, and only when the caller names no rate. The first
// that fits is taken, so the list must run from fine to coarse.
constexpr uint16_t kCoarserRates[] = {50, 40, 25, 20, 10};
// Drum hits play on these two channels alone. arrange withholds them from the tones as soon as one
// drum note is to be played.
constexpr int kDrumChannels[] = {5, 11};
constexpr double kDrumFadeSeconds = 0.02;  // a drum hit's amplitude falls a step this often
// With 6 steps a hit runs through 6/7, 5/7 and so on to 1/7 of its amplitude, and the seventh step
// silences it. At 100 ticks a second a step is 2 ticks, so the hit ends 14 ticks after it starts.
constexpr int kDrumFadeSteps = 6;

// Most significant byte first, as MIDI stores its numbers. There is no bounds check here: the
// caller must know that four bytes stand at `at`.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

// A variable-length number of at most four bytes at `at`, inside `end`.
std::optional<uint32_t> readVarLength(std::span<const uint8_t> b, size_t& at, size_t end) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return std::nullopt;
    const uint8_t byte = b[at++];
    // Seven bits a byte, high ones first, and a set top bit means another follows: 81h 00h gives 1
    // << 7 | 0 = 128. Four bytes make at most 28 bits, so the value cannot overflow.
    value = value << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

// The events of one track, walked for their framing only: each stays
// inside the track and the track ends with its end-of-track event. libsmf
// gives up by an assertion on a track that breaks these, so it is only
// handed tracks that keep them.
std::optional<std::string> trackProblem(std::span<const uint8_t> b, size_t at, size_t end) {
  // The status byte of the last channel event, which a following event may leave out. 0 means
  // there is none to repeat, as a real status has its top bit set.
  uint8_t running = 0;
  while (at < end) {
    if (!readVarLength(b, at, end) || at >= end) return std::string("an event is cut off");
    uint8_t status = b[at];
    if (status & 0x80) {
      // Only a status byte is stepped over. Under a running status the byte at hand is already the
      // first data byte and must be counted below.
      ++at;
    } else if (running) {
      status = running;
    } else {
      return std::string("a data byte stands where an event should start");
    }
    if (status == 0xFF) {
      if (at >= end) return std::string("a meta event is cut off");
      const uint8_t type = b[at++];
      const auto length = readVarLength(b, at, end);
      // Compared with what is left of the track rather than added to `at`, so that a huge length
      // cannot wrap round and pass.
      if (!length || *length > end - at) return std::string("a meta event runs past the end of its track");
      at += *length;
      if (type == 0x2F) return std::nullopt;  // the end of the track; anything after it is not read
      // A meta or system-exclusive event ends the running status, so the event after it must bring
      // its own status byte.
      running = 0;
    } else if (status == 0xF7) {
      return std::string("an escaped system-exclusive event (F7h), which the MIDI reader does not take");
    } else if (status == 0xF0) {
      const auto length = readVarLength(b, at, end);
      if (!length || *length > end - at) return std::string("a system-exclusive event runs past the end of its track");
      at += *length;
      running = 0;
    } else if (status >= 0xF0) {
      return std::string("a system message that a file does not hold");
    } else {
      // Program change (Cxh) and channel pressure (Dxh) carry one data byte, the other channel
      // messages two.
      const size_t data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      if (data > end - at) return std::string("an event is cut off");
      for (size_t i = 0; i < data; ++i)
        if (b[at + i] & 0x80) return std::string("an event is cut off");
      at += data;
      running = status;
    }
  }
  return std::string("the track has no end-of-track event");
}

// The chunk layout, looked at before libsmf is given the file: a header,
// and chunks whose lengths stay inside the file.
std::optional<std::string> layoutProblem(std::span<const uint8_t> file) {
  // 14 bytes are the chunk's name and length (8) and the three 16-bit fields (6). The fixed
  // offsets and the subtraction below rely on this test coming first.
  if (file.size() < 14 || !std::equal(file.begin(), file.begin() + 4, "MThd"))
    return std::string("not a Standard MIDI File (no MThd header)");
  const uint32_t headerLength = be32(file, 4);
  if (headerLength < 6 || headerLength > file.size() - 8) return std::string("the MThd header is cut off");
  const unsigned format = file[8] << 8 | file[9];
  const unsigned tracks = file[10] << 8 | file[11];
  if (format == 2) return std::string("a type 2 MIDI file (separate patterns) is not played as one song");
  if (format > 2) return "unknown MIDI file type " + std::to_string(format);
  if (tracks == 0) return std::string("the file has no tracks");
  if (format == 0 && tracks != 1) return std::string("a type 0 MIDI file holds exactly one track");
  if ((file[12] << 8 | file[13]) == 0) return std::string("the header's time division is 0");
  if (file[12] & 0x80) return std::string("SMPTE time division (frames a second) is not supported, only pulses a quarter");
  // The header's own length is used, not 6, so a longer header is stepped over whole.
  size_t at = 8 + headerLength;
  unsigned found = 0;
  // Only MTrk chunks count towards the number the header promises. Chunks of another name are
  // skipped by their length, and bytes after the last promised track are not looked at.
  while (found < tracks) {
    if (at + 8 > file.size())
      return "the file ends after " + std::to_string(found) + " of its " + std::to_string(tracks) + " tracks";
    const uint32_t length = be32(file, at + 4);
    // The test above made sure that at + 8 lies inside the file, so this subtraction cannot wrap.
    if (length > file.size() - at - 8)
      return std::equal(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 4), "MTrk")
                 ? "track " + std::to_string(found + 1) + "'s length runs past the end of the file"
                 : std::string("a chunk's length runs past the end of the file");
    if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 4), "MTrk")) {
      ++found;
      if (const auto problem = trackProblem(file, at + 8, at + 8 + length))
        return "track " + std::to_string(found) + " is damaged: " + *problem;
    }
    at += 8 + length;
  }
  return std::nullopt;
}

// libsmf reports through GLib's log; its words go into the error instead
// of onto the terminal.
class LogCapture {
 public:
  // The default handler belongs to the whole process and now holds this object's address. So the
  // object may not be copied, and the destructor puts the former handler back.
  LogCapture() { previous_ = g_log_set_default_handler(&LogCapture::handle, this); }
  ~LogCapture() { g_log_set_default_handler(previous_, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::string& last() const { return last_; }

 private:
  static void handle(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
    // Each message replaces the one before, so the error shows the last thing said.
    if (message) static_cast<LogCapture*>(self)->last_ = message;
  }
  GLogFunc previous_;
  std::string last_;
};

// Lets a unique_ptr free the parsed file on each return from readScore, also those in the middle
// of the event loop.
struct SmfDeleter {
  void operator()(smf_t* smf) const { smf_delete(smf); }
};

// A meta event's text as code page 437: UTF-8 when it is that, else Latin-1;
// characters the code page lacks become '?'. At most 32 bytes.
std::string textFrom(std::string_view raw) {
  if (const auto utf8 = toCp437(raw)) return utf8->substr(0, kTextBytes);
  std::string out;
  // This first pass only settles the encoding, and one bad sequence makes the whole text Latin-1.
  // C3h A9h passes as UTF-8. A lone E9h claims three bytes, runs past the end, and so is read as
  // Latin-1.
  bool utf8 = true;
  for (size_t i = 0; i < raw.size() && utf8;) {
    const auto b = static_cast<uint8_t>(raw[i]);
    const size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > raw.size()) utf8 = false;
    for (size_t k = 1; utf8 && k < len; ++k) utf8 = (static_cast<uint8_t>(raw[i + k]) & 0xC0) == 0x80;
    i += len ? len : 1;
  }
  for (size_t i = 0; i < raw.size() && out.size() < kTextBytes;) {
    const auto b = static_cast<uint8_t>(raw[i]);
    char32_t cp = b;
    size_t len = 1;
    if (utf8 && b >= 0x80) {
      // The first pass has proved that the continuation bytes are there, so none is checked again.
      // C3h A9h becomes 3 << 6 | 29h = E9h.
      len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
      cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<uint8_t>(raw[i + k]) & 0x3F);
    }
    i += len;
    if (cp < 0x20 || cp == 0x7F) cp = ' ';
    const auto c = cp < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(cp)) : platform::cp437FromCodePoint(cp);
    out += c ? static_cast<char>(*c) : '?';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Volume, expression and pan are the channel's values at the moment the note began, so a later
// controller change does not alter a note already sounding. `stop` is -1 while the note still
// waits for its end.
struct MidiNote {
  double start, stop;  // seconds
  int channel, key, velocity, volume, expression, pan;
};

// `end` is the time of the last event of any kind, so silence after the last note still counts
// towards the song's length. `tempoChanges` counts each tempo event, the first setting included.
struct Score {
  std::vector<MidiNote> notes;
  std::string title, composer;
  size_t tempoChanges = 0;
  double end = 0;
};

std::variant<Score, ImportError> readScore(std::span<const uint8_t> file) {
  if (const auto problem = layoutProblem(file)) return ImportError{*problem};
  LogCapture log;
  std::unique_ptr<smf_t, SmfDeleter> smf(smf_load_from_memory(file.data(), static_cast<int>(file.size())));
  if (!smf) return ImportError{"not a MIDI file that can be read" + (log.last().empty() ? "" : ": " + log.last())};

  Score score;
  int volume[16], expression[16], pan[16];
  // What a channel has before any controller speaks. Controller 121 below puts back the same three
  // values, so change both together.
  std::fill(std::begin(volume), std::end(volume), 100);
  std::fill(std::begin(expression), std::end(expression), 127);
  std::fill(std::begin(pan), std::end(pan), 64);
  // A key can be struck again before its first note has ended, so each key keeps a queue and every
  // note-off ends the oldest. Indexes are kept, not pointers, because `notes` moves in memory as
  // it grows.
  std::map<std::pair<int, int>, std::vector<size_t>> sounding;  // channel, key: notes waiting for their end
  auto end = [&](int channel, int key, double at) {
    auto it = sounding.find({channel, key});
    if (it == sounding.end() || it->second.empty()) return;
    score.notes[it->second.front()].stop = at;
    it->second.erase(it->second.begin());
  };
  bool titleFromFirstTrack = false;
  for (smf_event_t* e; (e = smf_get_next_event(smf.get())) != nullptr;) {
    const double at = e->time_seconds;
    // Written as !(at >= 0) so that a time that is not a number is refused too.
    if (!(at >= 0) || at > kLongestSeconds) return ImportError{"the file lasts longer than a day"};
    score.end = std::max(score.end, at);
    const uint8_t* m = e->midi_buffer;
    const int length = e->midi_buffer_length;
    if (length < 1 || !m) continue;
    if (smf_event_is_metadata(e)) {
      if (length < 2) continue;
      if (m[1] == 0x51) ++score.tempoChanges;
      if (m[1] == 0x02 || m[1] == 0x03) {
        // The extracted string is released with g_free on every way out of this block, including
        // the early continue.
        std::unique_ptr<char, decltype(&g_free)> text(smf_event_extract_text(e), &g_free);
        if (!text) continue;
        const std::string t = textFrom(text.get());
        // The sequence name is the first track's name; any track's will do
        // when that has none.
        if (m[1] == 0x03 && !t.empty() && !titleFromFirstTrack && (score.title.empty() || e->track_number == 1)) {
          // A name from another track is only provisional: the first track's name replaces it even
          // when it comes later, and after that nothing does.
          score.title = t;
          titleFromFirstTrack = e->track_number == 1;
        }
        if (m[1] == 0x02 && !t.empty() && score.composer.empty()) score.composer = t;
      }
      continue;
    }
    const int status = m[0] & 0xF0, channel = m[0] & 0x0F;
    // A note-on with velocity 0 is a note-off by MIDI's rule, so it falls through to the next
    // branch.
    if (status == 0x90 && length >= 3 && m[2] > 0) {
      // A loose cap that keeps a huge file from filling memory. Drum notes that arrange may leave
      // out count here too; the real size test is made on the finished song in importMidi.
      if (score.notes.size() >= kMostNotes * 4)
        return ImportError{"the file has far more notes than a song of 65,534 bytes can hold"};
      score.notes.push_back({at, -1, channel, m[1], m[2], volume[channel], expression[channel], pan[channel]});
      sounding[{channel, m[1]}].push_back(score.notes.size() - 1);
    } else if ((status == 0x80 || status == 0x90) && length >= 3) {
      end(channel, m[1], at);
    } else if (status == 0xB0 && length >= 3) {
      switch (m[1]) {
        case 7: volume[channel] = m[2]; break;
        case 10: pan[channel] = m[2]; break;
        case 11: expression[channel] = m[2]; break;
        case 121: volume[channel] = 100; expression[channel] = 127; pan[channel] = 64; break;
        case 120: case 123:
          // `end` takes the front note off the very queue this loop tests, which is what brings
          // the loop to its close. It adds no keys to the map, so walking the map meanwhile is
          // sound.
          for (auto& [k, waiting] : sounding)
            if (k.first == channel)
              while (!waiting.empty()) end(channel, k.second, at);
          break;
        // Other controllers change nothing, the sustain pedal (64) among them: a held pedal does
        // not lengthen notes.
        default: break;
      }
    }
  }
  // Notes still held at the end last until the end.
  for (MidiNote& n : score.notes)
    if (n.stop < 0) n.stop = score.end;
  return score;
}

// Picks the noise rate by the General MIDI drum key, with the larger number for the deeper drum:
// 36 gives 2, 38 gives 1, 42 gives 0.
uint8_t drumRate(int key) {
  if (key == 35 || key == 36 || key == 41 || key == 43 || key == 45) return 2;  // bass drums, low toms
  if ((key >= 37 && key <= 40) || key == 47 || key == 48 || key == 50) return 1;  // snares, high toms
  return 0;  // cymbals, hats and the rest
}

// `notes`, `mostTogether`, `octaveMoved` and `worstCents` concern tones only, while `cutShort`
// counts drum hits that lost their channel as well.
struct Arranged {
  std::vector<uint8_t> song;
  size_t notes = 0, drumHits = 0, cutShort = 0, octaveMoved = 0;
  int mostTogether = 0;
  double worstCents = 0;
};

// The score on the chips at one tick rate.
Arranged arrange(const Score& score, const ImportOptions& options, uint16_t rate, const Texts& texts) {
  // Off must come before On at the same tick, so that a note that ends frees its channel for one
  // that begins there. Otherwise the new note could cut another short for no need.
  enum Kind { Off, Fade, On };  // at one tick in this order
  struct Event {
    uint32_t tick;
    Kind kind;
    size_t note;
    int fade = 0;  // steps a drum hit has faded
  };
  // Each time is rounded to the nearest tick from the song's start, so errors stay within half a
  // tick and do not add up.
  auto tickOf = [&](double seconds) { return static_cast<uint32_t>(std::lround(seconds * rate)); };
  // At 10 ticks a second 0.02 s rounds to 0, which would put the whole fade on one tick. The
  // minimum of 1 keeps the steps apart, and the hit then lasts 7 ticks.
  const uint32_t fadeStep = std::max<uint32_t>(1, tickOf(kDrumFadeSeconds));
  std::vector<Event> events;
  bool drums = false;
  for (size_t i = 0; i < score.notes.size(); ++i) {
    const MidiNote& n = score.notes[i];
    const uint32_t start = tickOf(n.start);
    events.push_back({start, On, i});
    if (n.channel == kDrumChannel) {
      if (!options.drums) {
        events.pop_back();
        continue;
      }
      // A hit sounds as long as its fade, whatever the file's note-off says.
      drums = true;
      for (int k = 1; k <= kDrumFadeSteps; ++k) events.push_back({start + static_cast<uint32_t>(k) * fadeStep, Fade, i, k});
      events.push_back({start + (kDrumFadeSteps + 1) * fadeStep, Off, i});
    } else {
      // A note that rounds to no length gets one tick. With both events on one tick its Off would
      // sort before its On, find no channel to silence, and leave the note sounding.
      events.push_back({std::max(start + 1, tickOf(n.stop)), Off, i});
    }
  }
  // Stable, so that notes that start at the same tick take their channels in the score's order.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind;
  });

  std::vector<int> tonal;
  for (int c = 0; c < kVoices; ++c)
    if (!drums || (c != kDrumChannels[0] && c != kDrumChannels[1])) tonal.push_back(c);
  // What a channel plays: SIZE_MAX marks it free, and `since` is the start tick by which the
  // oldest note is found when none is free.
  struct Holder {
    size_t note = SIZE_MAX;
    uint32_t since = 0;
  };
  Holder holders[kVoices];
  SongWriter writer;
  ChipChannels chips(writer);
  Arranged out;
  int together = 0;
  uint32_t last = 0;
  for (const Event& e : events) {
    const MidiNote& n = score.notes[e.note];
    last = std::max(last, e.tick);
    const bool drum = n.channel == kDrumChannel;
    // Velocity 100, volume 100 and full expression give 15 * 100/127 * 100/127 = 9.3, so amplitude
    // 9. The leading 15.0 keeps the divisions from being done in integers.
    const double level = 15.0 * n.velocity / 127.0 * n.volume / 127.0 * n.expression / 127.0;
    // The quietest note that sounds at all keeps amplitude 1; a channel
    // turned down to nothing stays silent.
    const int amplitude = n.volume == 0 || n.expression == 0 ? 0 : std::clamp(static_cast<int>(std::lround(level)), 1, 15);
    auto sides = [&](int a) {
      // Pan 64 leaves both sides at full, 0 silences the right and 127 the left. At pan 96 the
      // left factor is 31/63, so amplitude 9 becomes 4 left and 9 right.
      const double left = std::min(1.0, (127 - n.pan) / 63.0), right = std::min(1.0, n.pan / 64.0);
      return std::pair{static_cast<uint8_t>(std::lround(a * left)), static_cast<uint8_t>(std::lround(a * right))};
    };
    if (e.kind != On) {
      for (int c = 0; c < kVoices; ++c) {
        // A note that has lost its channel matches no holder, so its late Fade and Off events
        // write nothing and cannot disturb the note that took its place.
        if (holders[c].note != e.note) continue;
        if (e.kind == Fade) {
          // Multiplied before the integer division, so an amplitude of 15 goes 12, 10, 8, 6, 4, 2.
          const auto [l, r] = sides(amplitude * (kDrumFadeSteps + 1 - e.fade) / (kDrumFadeSteps + 1));
          chips.amplitude(e.tick, c, l, r);
        } else {
          chips.amplitude(e.tick, c, 0, 0);
          holders[c].note = SIZE_MAX;
        }
      }
      // Done even when the note was cut short, since its On was counted whether or not it kept its
      // channel.
      if (e.kind == Off && !drum) --together;
      continue;
    }
    if (!drum) out.mostTogether = std::max(out.mostTogether, ++together);
    // A free channel, else the one whose note has sounded longest.
    int channel = -1;
    // A free channel beats a held one, and the first free one found stays chosen. Among held ones
    // the earliest start wins, and on a tie the one considered first.
    auto consider = [&](int c) {
      if (holders[c].note == SIZE_MAX) {
        if (channel < 0 || holders[channel].note != SIZE_MAX) channel = c;
      } else if (channel < 0 || (holders[channel].note != SIZE_MAX && holders[c].since < holders[channel].since)) {
        channel = c;
      }
    };
    if (drum) for (int c : kDrumChannels) consider(c);
    else for (int c : tonal) consider(c);
    if (holders[channel].note != SIZE_MAX) ++out.cutShort;
    holders[channel] = {e.note, e.tick};
    if (drum) {
      ++out.drumHits;
      chips.source(e.tick, channel, Source::Noise);
      chips.noiseRate(e.tick, channel, drumRate(n.key));
      const auto [l, r] = sides(amplitude);
      chips.amplitude(e.tick, channel, l, r);
      continue;
    }
    ++out.notes;
    // Only tones are transposed; a drum's key names an instrument, not a pitch.
    int key = n.key + options.transpose;
    std::optional<ChipTone> tone = chipToneFor(midiFrequency(key));
    if (!tone) {
      ++out.octaveMoved;
      // A key below the lowest tone climbs by octaves, any other falls, until the chips have a
      // pitch for it. The key limits make sure the search ends.
      const int step = midiFrequency(key) < frequencyOf({0, 0}) ? 12 : -12;
      while (!tone && key > -120 && key < 250) tone = chipToneFor(midiFrequency(key += step));
      if (!tone) tone = ChipTone{0, 0};
    }
    // Measured against the key after its octave moves, so a moved octave does not count as a pitch
    // error.
    out.worstCents = std::max(out.worstCents, std::fabs(centsOff(*tone, midiFrequency(key))));
    chips.source(e.tick, channel, Source::Tone);
    chips.tone(e.tick, channel, *tone);
    const auto [l, r] = sides(amplitude);
    chips.amplitude(e.tick, channel, l, r);
  }
  // The last drum fade can run past the end of the score, and the score can end in silence, so the
  // later of the two sets the length.
  writer.extendTo(std::max(last, tickOf(score.end)));
  out.song = writer.build(texts, rate);
  return out;
}

// "1 note", "2 notes".
std::string count(size_t n, const std::string& what) { return grouped(n) + " " + what + (n == 1 ? "" : "s"); }

}  // namespace

std::variant<Imported, ImportError> importMidi(std::span<const uint8_t> file, const ImportOptions& options) {
  auto read = readScore(file);
  if (auto* error = std::get_if<ImportError>(&read)) return *error;
  const Score& score = std::get<Score>(read);
  size_t played = 0, drums = 0;
  for (const MidiNote& n : score.notes) (n.channel == kDrumChannel ? drums : played) += 1;
  // A file with nothing but drum notes is refused when drums are turned off.
  if (played + (options.drums ? drums : 0) == 0) return ImportError{"the file has no notes to play"};

  Texts texts;
  // A text the caller gives wins, even an empty one. The file's text has been through textFrom
  // already and is not converted again, since its bytes are now code page 437.
  auto text = [](const std::optional<std::string>& given, const std::string& fromFile, std::string_view fallback) {
    return given ? textFrom(*given) : !fromFile.empty() ? fromFile : textFrom(fallback);
  };
  texts.title = text(options.title, score.title, options.fallbackTitle);
  texts.composer = text(options.composer, score.composer, "");
  texts.remarks = "Imported from MIDI";

  // A rate the caller names is the only one tried, so a song too big at that rate fails instead of
  // quietly becoming coarser.
  std::vector<uint16_t> rates = {options.tickRate.value_or(kDefaultTickRate)};
  if (!options.tickRate)
    for (uint16_t r : kCoarserRates) rates.push_back(r);
  Arranged arranged;
  size_t firstSize = 0;
  uint16_t rate = 0;
  for (uint16_t r : rates) {
    arranged = arrange(score, options, r, texts);
    // Kept for the summary, which tells how big the song would have been at the first rate.
    if (firstSize == 0) firstSize = arranged.song.size();
    if (arranged.song.size() <= kMaxSongBytes) {
      rate = r;
      break;
    }
  }
  // No rate fitted. `arranged` still holds the last attempt, so its size belongs to rates.back().
  if (rate == 0)
    return ImportError{"the song takes " + grouped(arranged.song.size()) + " bytes at " + std::to_string(rates.back()) +
                       " ticks a second, more than the 65,534 the player loads"};

  Imported out;
  out.song = std::move(arranged.song);
  out.tickRate = rate;
  out.notes = arranged.notes;
  out.drumHits = arranged.drumHits;
  out.droppedDrums = options.drums ? 0 : drums;
  out.cutShort = arranged.cutShort;
  out.mostTogether = arranged.mostTogether;
  out.worstCents = arranged.worstCents;
  out.octaveMoved = arranged.octaveMoved;
  out.tempoChanges = score.tempoChanges;

  auto& s = out.summary;
  // The texts are code page 437 bytes by now and are turned back for display.
  s.push_back("title \"" + fromCp437(texts.title) + "\", composer \"" + fromCp437(texts.composer) + "\"");
  s.push_back(count(out.notes, "note") + ", at most " + std::to_string(out.mostTogether) + " at once; " +
              count(score.tempoChanges, "tempo setting") + " honoured");
  // Must agree with arrange, which keeps the two kDrumChannels from the tones once a drum is
  // played.
  const int channels = out.drumHits > 0 ? 10 : 12;
  s.push_back(out.cutShort == 0 ? "every note had a channel of its own"
                                : count(out.cutShort, "note") + " cut short: beyond " + std::to_string(channels) +
                                      " at once the note that had sounded longest gave way");
  char cents[64];
  std::snprintf(cents, sizeof cents, "worst pitch error %.1f cents", out.worstCents);
  s.push_back(std::string(cents) +
              (out.octaveMoved ? "; " + count(out.octaveMoved, "note") + " moved by octaves into the chips' range" : ""));
  if (out.drumHits) s.push_back(count(out.drumHits, "drum hit") + " on the noise generators");
  if (out.droppedDrums) s.push_back(count(out.droppedDrums, "drum note") + " dropped (--no-drums)");
  // A rate other than the first means that the first one came out too big.
  if (rate != rates.front())
    s.push_back("tick rate " + std::to_string(rate) + " a second: at " + std::to_string(rates.front()) + " the song would take " +
                grouped(firstSize) + " bytes, more than the 65,534 the player loads");
  else
    s.push_back("tick rate " + std::to_string(rate) + " a second");
  s.push_back(grouped(out.song.size()) + " bytes");
  return out;
}

}  // namespace song
