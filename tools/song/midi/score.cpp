#include "song/midi/score.h"

#include <algorithm>
#include <array>
#include <cmath>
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
    } else if (status == 0xC0) {
      program_[channel] = static_cast<uint8_t>(key);
    } else if (status == 0xE0) {
      if (channel != kDrumChannel) setBend(e, channel, (value << 7 | key) - 8192);
    } else if (status == 0xB0) {
      controller(e, channel, key, value);
    }
    return std::nullopt;
  }

  std::variant<Score, std::string> finish(std::optional<MidiFile::Smpte> smpte) {
    // Notes still sounding last until the last track ends. The song ends
    // with its last note's end (a pedal's hold included), however long
    // that note is held.
    double songEnd = 0;
    for (MidiNote& n : score_.notes) {
      if (n.keyUp < 0) n.keyUp = end_;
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
        bendRange_[c] = 200;
        rpn_[c] = {127, 127};
        bend_[c] = 0;
        bendValue_[c] = 0;
        sustain_[c] = sostenuto_[c] = false;
        if (channel < 0) program_[c] = 0;
      }
  }

  // Of the changes of one controller at one instant only the last counts.
  void control(const MidiEvent& e, int channel, MidiControl::Kind kind, int value) {
    auto& controls = score_.controls;
    for (size_t back = 0; back < 8 && back < controls.size(); ++back) {
      MidiControl& c = controls[controls.size() - 1 - back];
      if (c.seconds != e.seconds) break;
      if (c.channel == channel && c.kind == kind) {
        c.value = static_cast<int16_t>(value);
        return;
      }
    }
    controls.push_back({e.seconds, static_cast<uint8_t>(channel), kind, static_cast<int16_t>(value)});
  }

  // `value` from -8192 to 8191 through the channel's bend range.
  void setBend(const MidiEvent& e, int channel, int value) {
    bendValue_[channel] = value;
    const int cents = static_cast<int>(std::lround(value * bendRange_[channel] / 8192.0));
    if (cents == bend_[channel]) return;
    bend_[channel] = static_cast<int16_t>(cents);
    control(e, channel, MidiControl::Kind::Bend, cents);
  }

  void controller(const MidiEvent& e, int channel, int number, int value) {
    switch (number) {
      case 7:
        volume_[channel] = static_cast<uint8_t>(value);
        control(e, channel, MidiControl::Kind::Volume, value);
        break;
      case 10:
        pan_[channel] = static_cast<uint8_t>(value);
        control(e, channel, MidiControl::Kind::Pan, value);
        break;
      case 11:
        expression_[channel] = static_cast<uint8_t>(value);
        control(e, channel, MidiControl::Kind::Expression, value);
        break;
      case 101: rpn_[channel].first = static_cast<uint8_t>(value); break;
      case 100: rpn_[channel].second = static_cast<uint8_t>(value); break;
      case 98:
      case 99: rpn_[channel] = {127, 127}; break;  // an NRPN: data entry is not for RPN 0
      case 6:
      case 38:
        if (rpn_[channel] == std::pair<uint8_t, uint8_t>{0, 0}) {
          const int range = bendRange_[channel];
          bendRange_[channel] = number == 6 ? value * 100 + range % 100 : range / 100 * 100 + std::min(value, 99);
          setBend(e, channel, bendValue_[channel]);
        }
        break;
      case 64: pedal(e, channel, value >= 64, false); break;
      case 66: pedal(e, channel, value >= 64, true); break;
      case 121: {
        // Volume, pan, the program and the bend range stay.
        const uint8_t volume = volume_[channel], pan = pan_[channel], program = program_[channel];
        const int range = bendRange_[channel];
        setBend(e, channel, 0);
        pedal(e, channel, false, false);
        pedal(e, channel, false, true);
        resetControllers(channel);
        volume_[channel] = volume;
        pan_[channel] = pan;
        program_[channel] = program;
        bendRange_[channel] = range;
        control(e, channel, MidiControl::Kind::Expression, 127);
        break;
      }
      case 120:
      case 123:
        for (int k = 0; k < 128; ++k)
          while (first_[slot(channel, k)] != kNoNote) endNote(channel, k, e);
        if (number == 120) releaseHeld(channel, e, [](uint32_t) { return true; });
        break;
      default: break;
    }
  }

  // The sustain pedal holds every note released while it is down;
  // sostenuto holds the notes that sounded when it went down.
  void pedal(const MidiEvent& e, int channel, bool down, bool sostenuto) {
    bool& state = sostenuto ? sostenuto_[channel] : sustain_[channel];
    if (state == down) return;
    state = down;
    if (sostenuto && down) {
      for (int k = 0; k < 128; ++k)
        for (uint32_t n = first_[slot(channel, k)]; n != kNoNote; n = next_[n]) caught_.push_back(n);
      return;
    }
    if (down) return;
    if (sostenuto) {
      std::vector<uint32_t> caught;
      caught.swap(caught_);
      for (uint32_t n : caught)
        if (score_.notes[n].channel != channel) caught_.push_back(n);
    }
    releaseHeld(channel, e, [&](uint32_t n) { return !holds(channel, n); });
  }

  bool holds(int channel, uint32_t note) const {
    if (sustain_[channel]) return true;
    return sostenuto_[channel] && std::find(caught_.begin(), caught_.end(), note) != caught_.end();
  }

  // Pedal-held notes of the channel that `let` lets go end now.
  template <typename Let>
  void releaseHeld(int channel, const MidiEvent& e, Let let) {
    std::erase_if(held_[channel], [&](uint32_t n) {
      if (!let(n)) return false;
      score_.notes[n].stop = e.seconds;
      return true;
    });
  }

  std::optional<std::string> noteOn(const MidiEvent& e, int channel, int key, int velocity) {
    ++score_.noteOns;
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
    if (score_.notes.empty()) {
      // The tempo that times the first note is the song's own, no change.
      if (pending_ && pending_->tick <= e.tick) settle();
      score_.firstTempo = inForce_;
      changes_ = appliedChanges_ = 0;
    }
    const auto index = static_cast<uint32_t>(score_.notes.size());
    score_.notes.push_back({e.seconds, -1, -1, static_cast<uint8_t>(channel), static_cast<uint8_t>(key),
                            static_cast<uint8_t>(velocity), volume_[channel], expression_[channel], pan_[channel],
                            program_[channel], bend_[channel]});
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
    MidiNote& n = score_.notes[note];
    n.keyUp = e.seconds;
    if (holds(channel, note)) {
      held_[channel].push_back(note);
      ++score_.pedalHeld;
    } else {
      n.stop = e.seconds;
    }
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
  uint8_t volume_[16], expression_[16], pan_[16], program_[16];
  int bendRange_[16], bendValue_[16];  // cents; -8192 to 8191
  int16_t bend_[16];                   // cents
  std::pair<uint8_t, uint8_t> rpn_[16];
  bool sustain_[16], sostenuto_[16];
  std::array<std::vector<uint32_t>, 16> held_;  // notes whose key rose under a pedal, sounding on
  std::vector<uint32_t> caught_;                // notes the sostenuto pedal caught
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
