/*
 * Turns a MIDI file into a song for the sound chips, small enough for the player to load, with a
 * summary of what was done. importMidi() reads a score, trims leading silence, picks the texts and
 * arranges the notes: through Arrangement for a plain import, otherwise through perform().
 * Arrangement turns notes into events sorted by tick and gives each a chip channel through Voices.
 * If the result is too big, importMidi() tries thinner performances and then coarser tick rates,
 * or cuts the song into parts when a split is asked for. finished() then copies the figures of the
 * chosen arrangement and builds the summary.
 */
#include "song/midi/import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "song/format/chip_channels.h"
#include "song/text/cp437.h"
#include "song/format/album.h"
#include "song/midi/parts.h"
#include "song/midi/performance.h"
#include "song/midi/score.h"
#include "song/midi/texts.h"
#include "song/format/song_file.h"
#include "song/format/stream_events.h"

namespace song {

namespace {

// A note sounds by at least one write of two bytes: a file with four times
// as many notes as a song holds writes could never start most of them.
constexpr size_t kMostNotes = kMaxSongBytes / 2 * 4;
// Must stay in falling order: importMidi() takes the last one as the coarsest and searches the
// others from the front for the finest that fits.
constexpr uint16_t kCoarserRates[] = {50, 40, 25, 20, 10};
constexpr int kDrumChannels[] = {5, 11};
constexpr double kDrumFadeSeconds = 0.02;  // a drum hit's amplitude falls a step this often
constexpr int kDrumFadeSteps = 6;          // and is silent a step after the last
constexpr double kMostLeadingSilence = 1.0;

uint8_t drumRate(int key) {
  if (key == 35 || key == 36 || key == 41 || key == 43 || key == 45) return 2;    // bass drums, low toms
  if ((key >= 37 && key <= 40) || key == 47 || key == 48 || key == 50) return 1;  // snares, high toms
  return 0;                                                                       // cymbals, hats and the rest
}

// The fewest bytes a song of the score takes at `rate`: each tonal note
// that starts to sound writes a register of its channel (up to as many as
// there are channels for them at one tick; a key struck twice at one tick
// on one channel is one sound), and a wait leads from one such tick to the
// next.
size_t leastBytes(const Score& score, uint16_t rate) {
  // The count that holds when two channels go to drums. A score without drums has more tonal
  // channels, so the figure stays a lower bound there too.
  constexpr size_t kFewestTonalChannels = kVoices - 2;
  std::array<std::pair<uint8_t, uint8_t>, kFewestTonalChannels> struck;  // channel, key
  size_t bytes = platform::kSongHeaderBytes, together = 0;
  uint32_t last = 0;
  for (const MidiNote& n : score.notes) {
    if (n.drum() || n.volume == 0 || n.expression == 0) continue;
    const uint32_t tick = tickAt(n.start, rate);
    // The size still being that of the header marks the first counted note, which `last` = 0 could
    // not tell from one at tick 0. Two keys at tick 0 and one at tick 5 come to 1 + 2 + 2 and 1 +
    // 2, 8 bytes over the header.
    if (bytes == platform::kSongHeaderBytes || tick != last) {
      bytes += 1;
      together = 0;
    }
    last = tick;
    const std::pair<uint8_t, uint8_t> key{n.channel, n.key};
    // Once as many keys are struck as there are channels, further notes at this tick add nothing,
    // as they might never reach a register.
    if (together == struck.size() ||
        std::find(struck.begin(), struck.begin() + together, key) != struck.begin() + together)
      continue;
    struck[together++] = key;
    bytes += 2;
  }
  return bytes;
}

// Which chip channel plays which note.
class Voices {
 public:
  // In a score with drums the two drum channels are kept out of the tonal set, so hits and tonal
  // notes never take a channel from each other. Without drums every channel is tonal.
  explicit Voices(bool drums) {
    for (int c = 0; c < kVoices; ++c)
      if (!drums || (c != kDrumChannels[0] && c != kDrumChannels[1])) tonal_.push_back(c);
  }

  // A free channel for a note starting at `tick`, one that does not stop
  // sounding `tone` at this very tick where there is such; else the one
  // whose note has sounded longest, whose note is then `gaveWay`.
  int take(bool drum, uint32_t tick, uint32_t note, std::optional<ChipTone> tone, uint32_t& gaveWay) {
    const std::span<const int> choices = drum ? std::span<const int>(kDrumChannels) : std::span<const int>(tonal_);
    int idle = -1, merging = -1, oldest = -1;
    for (int c : choices) {
      const Voice& v = voices_[c];
      if (v.note == kNoNote) {
        // Note-offs come before note-ons at one tick, so a channel freed just now still has its
        // old tone here. A drum hit passes no tone, so this is false for it and the first free
        // channel is taken.
        const bool same =
            v.freed == tick && tone && v.tone && v.tone->octave == tone->octave && v.tone->tone == tone->tone;
        if (!same && idle < 0) idle = c;
        if (same && merging < 0) merging = c;
      } else if (oldest < 0 || v.since < voices_[oldest].since ||
                 (v.since == voices_[oldest].since && v.note < voices_[oldest].note)) {
        oldest = c;
      }
    }
    // A free channel that would go on with the same tone is still better than cutting off a
    // sounding note.
    const int c = idle >= 0 ? idle : merging >= 0 ? merging : oldest;
    // A free channel holds kNoNote, so the caller learns from this value whether a note was cut.
    gaveWay = voices_[c].note;
    voices_[c] = {note, tick, 0, tone};
    return c;
  }

  // Gives -1 once the note has lost its channel to a later one. fade() and stop() then do nothing,
  // which keeps a stale event from silencing the note that took over.
  int of(uint32_t note) const {
    for (int c = 0; c < kVoices; ++c)
      if (voices_[c].note == note) return c;
    return -1;
  }

  // The tone is left in place, because take() compares it when a note starts at the tick of
  // release.
  void free(int c, uint32_t tick) {
    voices_[c].note = kNoNote;
    voices_[c].freed = tick;
  }

 private:
  struct Voice {
    uint32_t note = kNoNote;
    uint32_t since = 0, freed = 0;
    std::optional<ChipTone> tone;
  };
  std::array<Voice, kVoices> voices_{};
  std::vector<int> tonal_;
};

// The score on the chips at one tick rate.
class Arrangement {
 public:
  Arrangement(const Score& score, const ImportOptions& options, uint16_t rate)
      : score_(score), options_(options), rate_(rate), voices_(hasDrums(score)), chips_(writer_) {
    // Done in the body and not in the initializer list, because timeNotes() writes into out_,
    // which is declared after timed_ and so is constructed later.
    timed_ = timeNotes(score.notes, rate, out_.strikes);
  }

  Arranged build(const Texts& texts) {
    // timeline() also sets end_, so it has to run before extendTo() makes the song last until the
    // final note-off.
    for (const Event& e : timeline()) {
      switch (e.kind) {
        case Kind::On: start(e); break;
        case Kind::Fade: fade(e); break;
        case Kind::Off: stop(e); break;
      }
    }
    writer_.extendTo(end_);
    out_.song = writer_.build(texts, rate_);
    // Moves the result out, so an Arrangement serves for one build.
    return std::move(out_);
  }

 private:
  enum class Kind : uint8_t { Off, Fade, On };  // at one tick in this order
  struct Event {
    uint32_t tick;
    Kind kind;
    uint8_t fade;  // steps a drum hit has faded
    uint32_t note;
  };

  static bool hasDrums(const Score& score) {
    return std::any_of(score.notes.begin(), score.notes.end(), [](const MidiNote& n) { return n.drum(); });
  }

  // Every note's start and end, and a drum hit's fade, in the order of time.
  std::vector<Event> timeline() {
    std::vector<Event> events;
    events.reserve(score_.notes.size() * 2);
    for (uint32_t i = 0; i < score_.notes.size(); ++i) {
      const Timed& t = timed_[i];
      // A merged note is a key struck twice at one tick on its channel; its twin already makes the
      // sound.
      if (t.merged) continue;
      events.push_back({t.start, Kind::On, 0, i});
      if (score_.notes[i].drum()) {
        // A hit sounds as long as its fade, whatever the file's note-off
        // says; at a coarse tick rate the steps that fall on one tick are
        // one step.
        const uint32_t off = t.start + std::max<uint32_t>(1, tickAt((kDrumFadeSteps + 1) * kDrumFadeSeconds, rate_));
        uint32_t last = t.start;
        for (uint8_t k = 1; k <= kDrumFadeSteps; ++k) {
          const uint32_t at = t.start + tickAt(k * kDrumFadeSeconds, rate_);
          // A fade step at the tick of the off would sort behind it and find the channel already
          // released.
          if (at > last && at < off) events.push_back({at, Kind::Fade, k, i});
          last = std::max(last, at);
        }
        events.push_back({off, Kind::Off, 0, i});
        end_ = std::max(end_, off);
      } else {
        events.push_back({t.stop, Kind::Off, 0, i});
        end_ = std::max(end_, t.stop);
      }
    }
    // Sorting by kind within a tick frees channels before new notes ask for one. The sort is
    // stable so that notes starting together are given channels in score order.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind;
    });
    return events;
  }

  // Velocity x volume x expression: the quietest note that sounds at all
  // keeps amplitude 1; a channel turned down to nothing stays silent.
  static int amplitudeOf(const MidiNote& n) {
    if (n.volume == 0 || n.expression == 0) return 0;
    // Velocity 100 at volume 100 and full expression gives 15 * 0.787 * 0.787 = 9.3, so amplitude
    // 9. Velocity 3 there gives 0.28, which rounds to 0 and is raised to 1.
    const double level = 15.0 * n.velocity / 127.0 * n.volume / 127.0 * n.expression / 127.0;
    return std::clamp(static_cast<int>(std::lround(level)), 1, 15);
  }

  void setLevel(uint32_t tick, int channel, const MidiNote& n, int amplitude) {
    // Both sides are at full level at the centre, pan 64, and moving away lowers just the far
    // side. Pan 32 with amplitude 10 gives 10 on the left and 5 on the right.
    const double left = std::min(1.0, (127 - n.pan) / 63.0), right = std::min(1.0, n.pan / 64.0);
    chips_.amplitude(tick, channel, static_cast<uint8_t>(std::lround(amplitude * left)),
                     static_cast<uint8_t>(std::lround(amplitude * right)));
  }

  // The note's key on the chip; a key outside the chips' range moves by
  // octaves into it.
  ChipTone toneOf(const MidiNote& n) {
    int key = n.key + options_.transpose;
    std::optional<ChipTone> tone = chipToneFor(midiFrequency(key));
    if (!tone) {
      ++out_.octaveMoved;
      // Goes up from below the lowest chip tone and down otherwise. The key changes inside the
      // call, so on success it is the key the tone was found for; the bounds end the search if no
      // octave fits.
      const int step = midiFrequency(key) < frequencyOf({0, 0}) ? 12 : -12;
      while (!tone && key > -120 && key < 250) tone = chipToneFor(midiFrequency(key += step));
      if (!tone) tone = ChipTone{0, 0};
    }
    // Measured against the key after any octave move, so the figure shows tuning error and not the
    // move itself.
    out_.worstCents = std::max(out_.worstCents, std::fabs(centsOff(*tone, midiFrequency(key))));
    return *tone;
  }

  void start(const Event& e) {
    const MidiNote& n = score_.notes[e.note];
    const bool drum = n.drum();
    const std::optional<ChipTone> tone = drum ? std::nullopt : std::optional(toneOf(n));
    uint32_t gaveWay;
    const int channel = voices_.take(drum, e.tick, e.note, tone, gaveWay);
    // A hit can displace just another hit and a tonal note just a tonal one, so the kind of the
    // new note tells which counter applies.
    if (gaveWay != kNoNote) ++(drum ? out_.drumsCut : out_.cutShort);
    if (drum) {
      ++out_.drumHits;
      chips_.source(e.tick, channel, Source::Noise);
      chips_.noiseRate(e.tick, channel, drumRate(n.key));
    } else {
      ++out_.notes;
      // together_ counts tonal notes by their start and stop in the score, even those that have
      // lost their channel. The maximum can therefore exceed the number of channels.
      out_.mostTogether = std::max(out_.mostTogether, ++together_);
      chips_.source(e.tick, channel, Source::Tone);
      chips_.tone(e.tick, channel, *tone);
    }
    setLevel(e.tick, channel, n, amplitudeOf(n));
  }

  void fade(const Event& e) {
    const int channel = voices_.of(e.note);
    if (channel < 0) return;
    const int amplitude = amplitudeOf(score_.notes[e.note]);
    // Integer steps of a seventh: amplitude 15 falls through 12, 10, 8, 6, 4 and 2 before the off.
    // The quietest hit, amplitude 1, is silent from its first fade step.
    setLevel(e.tick, channel, score_.notes[e.note], amplitude * (kDrumFadeSteps + 1 - e.fade) / (kDrumFadeSteps + 1));
  }

  void stop(const Event& e) {
    // Has to come before the early return below, or a note that was cut would stay in the count
    // for good.
    if (!score_.notes[e.note].drum()) --together_;
    const int channel = voices_.of(e.note);
    if (channel < 0) return;
    chips_.amplitude(e.tick, channel, 0, 0);
    voices_.free(channel, e.tick);
  }

  const Score& score_;
  const ImportOptions& options_;
  uint16_t rate_;
  std::vector<Timed> timed_;
  Voices voices_;
  // Must be declared before chips_, which is constructed with this writer.
  SongWriter writer_;
  ChipChannels chips_;
  Arranged out_;
  int together_ = 0;
  uint32_t end_ = 0;
};

// Note-ons of a key already struck at their tick on their channel.
size_t doubledNoteOns(const Score& score, uint16_t rate) {
  Strikes ignored;
  const std::vector<Timed> timed = timeNotes(score.notes, rate, ignored);
  return static_cast<size_t>(std::count_if(timed.begin(), timed.end(), [](const Timed& t) { return t.merged; }));
}

// "1 note", "2 notes".
std::string count(size_t n, const std::string& what) { return grouped(n) + " " + what + (n == 1 ? "" : "s"); }

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", s);
  return text;
}

// A text for the song's header: at most 32 bytes, no blanks at the end.
std::string headerText(const std::string& text) {
  // The text is already in code page 437, one byte a character, so the cut cannot split a
  // character. Blanks are stripped afterwards because the cut itself can leave one at the end.
  std::string out = text.substr(0, kTextBytes);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct SongTexts {
  Texts texts;
  std::string titleFrom, composerFrom;  // for the summary
};

// Sources are tried from the most to the least explicit, and the one used is noted for the
// summary. Given texts and the fallback title go through cp437Text(), while texts from the score
// are just cut to length. With no source for a composer the field stays empty.
SongTexts textsFor(const Score& score, const ImportOptions& options) {
  SongTexts out;
  Texts& t = out.texts;
  if (options.title) {
    t.title = cp437Text(*options.title, kTextBytes);
    out.titleFrom = "given";
  } else if (!isPlaceholderTitle(score.sequenceName)) {
    t.title = headerText(score.sequenceName);
    out.titleFrom = "the sequence name";
  } else if (!isPartName(score.secondTrackName) && !composerNamedIn(score.secondTrackName)) {
    t.title = headerText(score.secondTrackName);
    out.titleFrom = "the second track's name";
  } else {
    t.title = cp437Text(options.fallbackTitle, kTextBytes);
    out.titleFrom = score.sequenceName.empty() ? "the file's name: the file names no sequence"
                                               : "the file's name: the sequence name \"" +
                                                     fromCp437(headerText(score.sequenceName)) + "\" is a placeholder";
  }
  if (options.composer) {
    t.composer = cp437Text(*options.composer, kTextBytes);
    out.composerFrom = "given";
  } else if (!score.composer.empty()) {
    t.composer = headerText(score.composer);
    out.composerFrom = "a text event";
  } else if (!score.copyright.empty()) {
    t.composer = headerText(score.copyright);
    out.composerFrom = "the copyright notice";
  } else {
    out.composerFrom = "the file names none";
  }
  t.remarks = "Imported from MIDI";
  return out;
}

// 72.5 as "72.5", 60000000 as "60,000,000": no exponents in a summary.
std::string plainNumber(double v) {
  // Rounding to whole hundredths first lets a carry reach the integer part: 119.999 becomes 12000
  // and prints as "120". The value must not be negative, as it is held unsigned.
  const auto hundredths = static_cast<uint64_t>(std::llround(v * 100));
  std::string out = grouped(hundredths / 100);
  if (const uint64_t rest = hundredths % 100; rest != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, ".%02u", static_cast<unsigned>(rest));
    out += digits;
    // One zero at most has to go, since a remainder of 0 never gets here: 72.5 gives ".50" and
    // then ".5".
    if (out.back() == '0') out.pop_back();
  }
  return out;
}

// Expects finished() to have filled in the counts. Note-ons merged at one tick are added back to
// the tonal notes, since the line explains the file's note-ons and not the notes played.
std::string notesLine(const Imported& out) {
  std::string line = count(out.noteOns, "note-on") + ": " + grouped(out.notes + out.doubled) + " tonal";
  if (out.drumHits) line += ", " + grouped(out.drumHits) + " drum hits";
  if (out.droppedDrums) line += ", " + grouped(out.droppedDrums) + " drum notes dropped (--no-drums)";
  if (out.unison) line += "; " + grouped(out.unison) + " sounded as one with their key struck on another channel";
  if (out.doubled) line += "; " + grouped(out.doubled) + " empty: struck again at the same tick on their channel";
  if (out.zeroLength) line += "; " + grouped(out.zeroLength) + " of no length (played for a tick)";
  return line;
}

// Reads the figures from `out`, so they must all be set before the call. Lines about pedal,
// thinning, drums or cut silence appear just when there is something to tell.
std::vector<std::string> summaryOf(const Imported& out, const SongTexts& texts, const Score& score,
                                   const std::vector<uint16_t>& rates, size_t firstSize, bool plain) {
  std::vector<std::string> s;
  s.push_back("title \"" + fromCp437(texts.texts.title) + "\" (" + texts.titleFrom + "), " +
              (texts.texts.composer.empty() ? std::string("no composer")
                                            : "composer \"" + fromCp437(texts.texts.composer) + "\"") +
              " (" + texts.composerFrom + ")");
  // The tempo is in microseconds a quarter note, so 500000 reads as 60e6 / 500000 = 120 a minute.
  std::string timing = "tempo " + plainNumber(60e6 / score.firstTempo) + " a minute at the first note, " +
                       (out.tempoChanges ? count(out.tempoChanges, "tempo change") + " after it"
                                         : std::string("no tempo change after it"));
  if (score.smpte) {
    char smpte[96];
    std::snprintf(smpte, sizeof smpte, "timed in SMPTE frames (%.2f a second x %d ticks)", score.smpte->framesPerSecond,
                  score.smpte->ticksPerFrame);
    // Replaces the tempo text, because tempo events have no effect on a file timed in SMPTE
    // frames.
    timing = smpte;
  }
  s.push_back(notesLine(out));
  s.push_back(count(out.notes, "note") + ", at most " + grouped(static_cast<uint64_t>(out.mostTogether)) +
              " at once; " + timing);
  // Drum hits keep two channels to themselves, which leaves ten for tonal notes.
  const int channels = out.drumHits > 0 ? 10 : 12;
  if (plain)
    s.push_back(out.cutShort == 0 ? "every note had a channel of its own"
                                  : count(out.cutShort, "note") + " cut short: beyond " + std::to_string(channels) +
                                        " at once the note that had sounded longest gave way");
  else if (out.cutShort == 0 && out.gaveWay == 0)
    s.push_back("every note had a channel of its own");
  else
    s.push_back("beyond " + std::to_string(channels) + " at once " +
                count(out.gaveWay, "released, pedal-held or decayed note") + " gave way, and " +
                count(out.cutShort, "held note") + " (the quietest inner ones, never the highest or lowest)");
  if (out.pedalHeld && !plain) s.push_back(count(out.pedalHeld, "note") + " held on by the pedal after their key rose");
  if (out.restruck)
    s.push_back(
        count(out.restruck, "repeated note") + " struck again: the note before ends a tick early" +
        (out.struckLate ? "; " + grouped(out.struckLate) + " of them a tick late, so soon after the one before" : ""));
  char cents[64];
  std::snprintf(cents, sizeof cents, "worst pitch error %.1f cents", out.worstCents);
  s.push_back(
      std::string(cents) +
      (out.nearest ? "; " + count(out.nearest, "note") + " just outside the chips' range at the nearest pitch they have"
                   : "") +
      (out.octaveMoved ? "; " + count(out.octaveMoved, "note") + " moved by octaves into the chips' range" : ""));
  if (out.drumHits) {
    std::string drums = count(out.drumHits, "drum hit") + " on the noise generators";
    if (out.drumTones) drums += ", " + grouped(out.drumTones) + " with a falling tone";
    if (out.drumsCut) drums += ", " + grouped(out.drumsCut) + " cut short by a later one (2 sound at once)";
    if (out.drumsLeftOut) drums += ", " + grouped(out.drumsLeftOut) + " left out for drums of a higher priority";
    s.push_back(drums);
  }
  // Index 0 is the full performance, so there is nothing to report for it.
  if (out.thinned > 0) {
    const Thinning& t = kThinnings[out.thinned];
    s.push_back("thinned to fit " + grouped(kMaxSongBytes) + " bytes: " +
                (t.follow ? "bends retuned in steps of " + plainNumber(t.bendCents) + " cents, levels in steps of " +
                                std::to_string(t.levelStep)
                          : std::string("bend, volume, expression and pan as at each note's start")) +
                (t.shapes ? "" : ", no attacks, decays or drum tones"));
  }
  if (out.leadCut > 0)
    s.push_back("the " + seconds(out.leadCut + kMostLeadingSilence) + " of silence before the first note cut to " +
                seconds(kMostLeadingSilence));
  // A firstSize of 0 means that the first rate was ruled out by leastBytes() before anything was
  // arranged, so no exact size is known and the text says "more than".
  if (out.tickRate != rates.front())
    s.push_back("tick rate " + std::to_string(out.tickRate) + " a second: at " + std::to_string(rates.front()) +
                " the song would take " + (firstSize ? grouped(firstSize) : "more than " + grouped(kMaxSongBytes)) +
                " bytes, more than the " + grouped(kMaxSongBytes) + " the player loads");
  else
    s.push_back("tick rate " + std::to_string(out.tickRate) + " a second");
  return s;
}

// The import's figures and summary, once the song is arranged.
Imported finished(Imported out, Arranged arranged, const Score& score, const ImportOptions& options,
                  const SongTexts& texts, const std::vector<uint16_t>& rates, uint16_t rate, size_t firstSize) {
  // The length and size are taken before the song is moved away below.
  const uint64_t ticks = readStream(std::span<const uint8_t>(arranged.song).subspan(platform::kSongHeaderBytes)).ticks;
  const size_t bytes = arranged.song.size();
  // A split import delivers its parts and leaves out.song empty; the whole song then serves for
  // the figures alone.
  if (out.parts.empty()) out.song = std::move(arranged.song);
  out.tickRate = rate;
  out.notes = arranged.notes;
  out.cutShort = arranged.cutShort;
  out.restruck = arranged.strikes.restruck;
  out.struckLate = arranged.strikes.late;
  out.drumHits = arranged.drumHits;
  out.drumsCut = arranged.drumsCut;
  out.droppedDrums = score.droppedDrums;
  out.mostTogether = arranged.mostTogether;
  out.worstCents = arranged.worstCents;
  out.octaveMoved = arranged.octaveMoved;
  out.tempoChanges = score.tempoChanges;
  out.gaveWay = arranged.gaveWay;
  out.noteOns = score.noteOns;
  out.unison = arranged.unison;
  out.doubled = doubledNoteOns(score, rate);
  out.zeroLength = static_cast<size_t>(
      std::count_if(score.notes.begin(), score.notes.end(), [](const MidiNote& n) { return n.keyUp <= n.start; }));
  out.pedalHeld = score.pedalHeld;
  out.nearest = arranged.nearest;
  out.drumTones = arranged.drumTones;
  out.drumsLeftOut = arranged.drumsLeftOut;
  // Comes after the assignments above, whose results it prints.
  out.summary = summaryOf(out, texts, score, rates, firstSize, options.plain);
  // Rounded to tenths once and then taken apart, so that seconds never show as 60.0. 3725 ticks at
  // 50 a second are 745 tenths: 745 / 600 = 1 minute, 145 / 10 = 14 seconds and 5 tenths,
  // "1:14.5".
  const long tenths = std::lround(static_cast<double>(ticks) * 10 / rate);
  char duration[48];
  std::snprintf(duration, sizeof duration, "%ld:%02ld.%ld", tenths / 600, tenths % 600 / 10, tenths % 10);
  if (out.parts.empty()) {
    out.summary.push_back(grouped(bytes) + " bytes, " + duration + " long");
  } else {
    out.summary.push_back(grouped(bytes) + " bytes, " + duration + " long: split into " +
                          std::to_string(out.parts.size()) + " parts of at most " + grouped(kMaxSongBytes) +
                          " bytes, each starting with the full state of both chips");
  }
  return out;
}

}  // namespace

// Reduces a path to a name: "/music/song.v2.mid" gives "song.v2", as just the last extension goes.
// A dot in front is kept as part of the name, and a path of "/" alone gives an empty title.
std::string midiFallbackTitle(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (const size_t slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (const size_t dot = path.rfind('.'); dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
  return std::string(path);
}

std::variant<Imported, ImportError> importMidi(std::span<const uint8_t> file, const ImportOptions& options) {
  auto read = readScore(file, options.drums, kMostNotes);
  if (auto* error = std::get_if<std::string>(&read)) return ImportError{std::move(*error)};
  Score& score = std::get<Score>(read);
  // Must come before front() is used on the notes below.
  if (score.notes.empty()) return ImportError{"the file has no notes to play"};

  Imported out;
  if (options.plain)
    for (MidiNote& n : score.notes) n.stop = n.keyUp;  // no pedal
  // A file often starts with an empty bar: silence is kept up to a second.
  const double first = score.notes.front().start;
  if (first > kMostLeadingSilence) {
    // A first note at 3.5 s gives a cut of 2.5 s and then starts at 1.0 s. Starts, stops, key
    // releases and controls all move by the same amount, so that they stay in step with each
    // other.
    out.leadCut = first - kMostLeadingSilence;
    for (MidiNote& n : score.notes) {
      n.start -= out.leadCut;
      n.stop -= out.leadCut;
      n.keyUp -= out.leadCut;
    }
    for (MidiControl& c : score.controls) c.seconds -= out.leadCut;
  }

  // The front is the preferred rate and the back the coarsest one allowed. A rate given by the
  // user stays the single entry, so the import fails before it would change that rate.
  std::vector<uint16_t> rates = {options.tickRate.value_or(kDefaultTickRate)};
  if (!options.tickRate)
    for (uint16_t r : kCoarserRates) rates.push_back(r);
  const SongTexts texts = textsFor(score, options);
  // Neither thinning nor a coarser rate is tried here, since the parts take up what does not fit.
  if (options.split) {
    // The finest arrangement, in parts where it does not fit one song.
    const uint16_t rate = rates.front();
    Arranged whole = options.plain ? Arrangement(score, options, rate).build(texts.texts)
                                   : perform(score, options, rate, kThinnings[0], texts.texts);
    if (whole.song.size() > kMaxSongBytes) {
      auto parts = cutIntoParts(whole.song, texts.texts, rate, kAlbumSongs);
      if (!parts)
        return ImportError{"the song takes " + grouped(whole.song.size()) + " bytes at " + std::to_string(rate) +
                           " ticks a second, too many even for " + std::to_string(kAlbumSongs) +
                           " parts, the most an album plays"};
      out.parts = std::move(*parts);
    }
    // `whole` goes along even when there are parts, because its counts and length describe the
    // complete song. The first size of 0 is never printed, as the rate used is the first in its
    // list.
    return finished(std::move(out), std::move(whole), score, options, texts, {rate}, rate, 0);
  }
  // What can never fit is refused before anything is arranged.
  if (const size_t least = leastBytes(score, rates.back()); least > kMaxSongBytes)
    return ImportError{"the notes are too many and too close: even at " + std::to_string(rates.back()) +
                       " ticks a second the song would take at least " + grouped(least) + " bytes, more than the " +
                       grouped(kMaxSongBytes) + " the player loads"};

  Arranged arranged;
  size_t firstSize = 0;
  uint16_t rate = 0;
  // Each try overwrites `arranged`, even one that turns out too big, so a result worth keeping has
  // to be moved aside before the next call. `rate` and out.thinned change on success alone. The
  // cheap lower bound comes first, to spare arranging what cannot fit.
  auto fits = [&](uint16_t r, int k) {
    if (leastBytes(score, r) > kMaxSongBytes) return false;
    arranged = options.plain ? Arrangement(score, options, r).build(texts.texts)
                             : perform(score, options, r, kThinnings[k], texts.texts);
    if (r == rates.front() && k == 0) firstSize = arranged.song.size();
    if (arranged.song.size() > kMaxSongBytes) return false;
    rate = r;
    out.thinned = k;
    return true;
  };
  // The performance is thinned before the tick rate is made coarser, and a
  // coarser rate takes the coarsest performance. Each search tries its
  // coarsest end first: when that does not fit, nothing finer does.
  const int last = options.plain ? 0 : static_cast<int>(std::size(kThinnings)) - 1;
  bool done = fits(rates.front(), 0);
  if (!done && last > 0 && fits(rates.front(), last)) {
    Arranged coarsest = std::move(arranged);
    // From the finest thinning towards the coarsest, so the first that fits loses the least. The
    // last one is left out because it is already known to fit and is kept in `coarsest`.
    for (int k = 1; k < last && !done; ++k) done = fits(rates.front(), k);
    if (!done) {
      arranged = std::move(coarsest);
      rate = rates.front();
      out.thinned = last;
      done = true;
    }
  }
  if (!done && rates.size() > 1 && fits(rates.back(), last)) {
    Arranged coarsest = std::move(arranged);
    // Starts at 1 and stops before the last entry, since both ends have been tried by now.
    for (size_t i = 1; i + 1 < rates.size() && !done; ++i) done = fits(rates[i], last);
    if (!done) {
      arranged = std::move(coarsest);
      rate = rates.back();
      out.thinned = last;
    }
  }
  // Still 0 if no try succeeded. The latest try was at the coarsest rate, which had passed the
  // leastBytes() test above, so `arranged` holds that song and its size can be named.
  if (rate == 0)
    return ImportError{"the song takes " + grouped(arranged.song.size()) + " bytes at " + std::to_string(rates.back()) +
                       " ticks a second, more than the " + grouped(kMaxSongBytes) + " the player loads"};

  // out.thinned, out.leadCut and the rate are settled by this point, and the summary is written
  // from them.
  return finished(std::move(out), std::move(arranged), score, options, texts, rates, rate, firstSize);
}

}  // namespace song
