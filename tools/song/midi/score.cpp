#include "song/midi/score.h"

#include <algorithm>
#include <array>
#include <set>

#include "song/text/cp437.h"
#include "song/midi/texts.h"
#include "song/format/song_file.h"

namespace song {

namespace {

constexpr double kLongestSeconds = 24 * 3600.0;
constexpr size_t kTextLooked = 256;  // bytes of a text event that are read
constexpr uint32_t kNoNote = UINT32_MAX;

std::string_view textOf(const MidiEvent& e) { return {reinterpret_cast<const char*>(e.bytes.data()), e.bytes.size()}; }

// The events of a file in the order of time, into a score.
class ScoreBuilder {
 public:
  ScoreBuilder(bool drums, size_t mostNotes) : drums_(drums), mostNotes_(mostNotes) {
    first_.fill(kNoNote);
    last_.fill(kNoNote);
    resetControllers(-1);
  }

  // An error when the file cannot be a song.
  std::optional<std::string> take(const MidiEvent& e) {
    end_ = std::max(end_, e.seconds);
    if (e.kind == MidiEvent::Kind::Meta) {
      meta(e);
      return std::nullopt;
    }
    const int status = e.status & 0xF0, channel = e.status & 0x0F;
    const int key = e.data[0], value = e.data[1];
    if (status == 0x90 && value > 0) return noteOn(e, channel, key, value);
    if (status == 0x80 || status == 0x90) {
      endNote(channel, key, e);
    } else if (status == 0xB0) {
      switch (key) {
        case 7: volume_[channel] = static_cast<uint8_t>(value); break;
        case 10: pan_[channel] = static_cast<uint8_t>(value); break;
        case 11: expression_[channel] = static_cast<uint8_t>(value); break;
        case 121: resetControllers(channel); break;
        case 120:
        case 123:
          for (int k = 0; k < 128; ++k)
            while (first_[slot(channel, k)] != kNoNote) endNote(channel, k, e);
          break;
        default: break;
      }
    }
    return std::nullopt;
  }

  std::variant<Score, std::string> finish(std::optional<MidiFile::Smpte> smpte) {
    // Notes still sounding last until the last track ends. The song ends
    // with its last note's end, however long that note is held.
    double songEnd = 0;
    for (MidiNote& n : score_.notes) {
      if (n.stop < 0) n.stop = end_;
      songEnd = std::max(songEnd, n.stop);
    }
    if (songEnd > kLongestSeconds) return tooLong(songEnd);
    score_.smpte = smpte;
    score_.tempoChanges = smpte ? 0 : appliedChanges_;
    return std::move(score_);
  }

 private:
  static size_t slot(int channel, int key) { return static_cast<size_t>(channel * 128 + key); }
  static std::string tooLong(double end) {
    return "the file's notes last longer than a day (the last ends after " +
           grouped(static_cast<uint64_t>(end / 3600)) + " hours)";
  }

  void resetControllers(int channel) {
    for (int c = 0; c < 16; ++c)
      if (channel < 0 || c == channel) {
        volume_[c] = 100;
        expression_[c] = 127;
        pan_[c] = 64;
      }
  }

  std::optional<std::string> noteOn(const MidiEvent& e, int channel, int key, int velocity) {
    if (channel == kDrumChannel && !drums_) {
      ++score_.droppedDrums;
      return std::nullopt;
    }
    // A start past a day ends the reading at once; finish() holds the rule.
    if (e.seconds > kLongestSeconds) return tooLong(e.seconds);
    if (score_.notes.size() >= mostNotes_)
      return "the file has more than " + grouped(mostNotes_) + " notes, far more than a song of " +
             grouped(kMaxSongBytes) + " bytes can start";
    noteEventAt(e.tick);
    if (score_.notes.empty()) score_.firstTempo = pending_ && pending_->tick <= e.tick ? pending_->micros : inForce_;
    const auto index = static_cast<uint32_t>(score_.notes.size());
    score_.notes.push_back({e.seconds, -1, static_cast<uint8_t>(channel), static_cast<uint8_t>(key),
                            static_cast<uint8_t>(velocity), volume_[channel], expression_[channel], pan_[channel]});
    next_.push_back(kNoNote);
    const size_t s = slot(channel, key);
    if (last_[s] == kNoNote)
      first_[s] = index;
    else
      next_[last_[s]] = index;
    last_[s] = index;
    return std::nullopt;
  }

  // The earliest sounding note of the key ends.
  void endNote(int channel, int key, const MidiEvent& e) {
    const size_t s = slot(channel, key);
    const uint32_t note = first_[s];
    if (note == kNoNote) return;
    noteEventAt(e.tick);
    score_.notes[note].stop = e.seconds;
    first_[s] = next_[note];
    if (first_[s] == kNoNote) last_[s] = kNoNote;
  }

  void meta(const MidiEvent& e) {
    if (e.status == kMetaTempo) {
      const auto micros = static_cast<uint32_t>(e.bytes[0] << 16 | e.bytes[1] << 8 | e.bytes[2]);
      // Of two at one tick the later one holds.
      if (pending_ && pending_->tick != e.tick) settle();
      pending_ = Tempo{e.tick, micros};
      return;
    }
    if (e.status != kMetaText && e.status != kMetaCopyright && e.status != kMetaTrackName) return;
    const std::string text = cp437Text(textOf(e), kTextLooked);
    if (e.status == kMetaText && (isKaraokeMarkup(text) || holdsLyrics(e.track))) {
      if (isKaraokeMarkup(text)) lyricTracks_.insert(e.track);
      return;
    }
    if (e.status == kMetaCopyright) {
      if (score_.copyright.empty()) score_.copyright = copyrightLine(text);
      return;
    }
    // The first two tracks' first names: the sequence name, and the name
    // that stands in for it when it is a placeholder.
    if (e.status == kMetaTrackName && e.track < 2 && !named_[e.track]) {
      named_[e.track] = true;
      (e.track == 0 ? score_.sequenceName : score_.secondTrackName) = text;
    }
    if (score_.composer.empty())
      if (const auto name = composerNamedIn(text)) score_.composer = *name;
  }

  bool holdsLyrics(uint16_t track) const { return lyricTracks_.count(track) != 0; }

  // A note starts or ends at `tick`: a tempo change before it has timed it.
  void noteEventAt(uint64_t tick) {
    if (pending_ && pending_->tick < tick) settle();
    appliedChanges_ = changes_;
  }

  void settle() {
    if (pending_->micros != inForce_) ++changes_;
    inForce_ = pending_->micros;
    pending_.reset();
  }

  Score score_;
  bool drums_;
  size_t mostNotes_;
  double end_ = 0;
  uint8_t volume_[16], expression_[16], pan_[16];
  // The sounding notes of each key of each channel, earliest first: a list
  // from first_ through next_ to last_.
  std::array<uint32_t, 16 * 128> first_, last_;
  std::vector<uint32_t> next_;
  std::array<bool, 2> named_{};
  std::set<uint16_t> lyricTracks_;  // tracks that hold karaoke markup
  struct Tempo {
    uint64_t tick;
    uint32_t micros;
  };
  std::optional<Tempo> pending_;           // the latest tempo event, not yet followed by a note event
  uint32_t inForce_ = Score{}.firstTempo;  // the tempo of a file that sets none
  size_t changes_ = 0, appliedChanges_ = 0;
};

}  // namespace

std::variant<Score, std::string> readScore(std::span<const uint8_t> file, bool drums, size_t mostNotes) {
  auto opened = MidiFile::open(file);
  if (auto* error = std::get_if<std::string>(&opened)) return std::move(*error);
  MidiFile& midi = std::get<MidiFile>(opened);
  ScoreBuilder builder(drums, mostNotes);
  MidiEvent e;
  while (midi.next(e))
    if (auto error = builder.take(e)) return std::move(*error);
  if (midi.error()) return *midi.error();
  return builder.finish(midi.smpte());
}

}  // namespace song
