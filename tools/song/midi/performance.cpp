#include "song/midi/performance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>

#include "song/format/chip_channels.h"
#include "song/midi/instruments.h"

namespace song {

namespace {

constexpr int kDrumVoices[] = {5, 11};
constexpr double kDrumToneCents = 150;  // a drum's falling tone is retuned in steps of this

// (x / reference)^2: the gain of 40 log10 (x / reference).
double curve(int x, double reference) { return (x / reference) * (x / reference); }

class Performance {
 public:
  Performance(const Score& score, const ImportOptions& options, uint16_t rate, const Thinning& thinning)
      : score_(score), options_(options), rate_(rate), thin_(thinning), chips_(writer_) {
    timed_ = timeNotes(score.notes, rate, out_.strikes);
    voiceOf_.assign(score.notes.size(), -1);
    drums_ = std::any_of(score.notes.begin(), score.notes.end(), [](const MidiNote& n) { return n.drum(); });
    for (int c = 0; c < kVoices; ++c)
      if (!drums_ || (c != kDrumVoices[0] && c != kDrumVoices[1])) tonal_.push_back(c);
    for (int ch = 0; ch < 16; ++ch) channels_[ch] = {100, 127, 64, 0};
    side_.fill(-1);
  }

  Arranged build(const Texts& texts) {
    const std::vector<Event> events = timeline();
    const std::vector<MidiControl>& controls = score_.controls;
    size_t e = 0, k = 0;
    uint32_t end = 0;
    for (;;) {
      uint32_t tick = e < events.size() ? events[e].tick : UINT32_MAX;
      if (k < controls.size()) tick = std::min(tick, tickAt(controls[k].seconds, rate_));
      for (const Voice& v : voices_)
        if (v.active) tick = std::min(tick, v.next);
      if (tick == UINT32_MAX) break;
      // The song lasts while notes sound, not for controls after them.
      const bool sounding = std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; });
      if (sounding || (e < events.size() && events[e].tick == tick)) end = tick;
      // At one tick: notes end, controls change, notes start.
      for (; e < events.size() && events[e].tick == tick && events[e].kind == Kind::Off; ++e) take(events[e], tick);
      for (; k < controls.size() && tickAt(controls[k].seconds, rate_) == tick; ++k) control(controls[k]);
      for (; e < events.size() && events[e].tick == tick; ++e) take(events[e], tick);
      // A voice is looked at when its shape moves, its channel's controls
      // changed, or it has just begun.
      for (int c = 0; c < kVoices; ++c) {
        const Voice& v = voices_[c];
        if (v.active && (v.next <= tick || v.written < 0 || v.role != Role::Tonal ||
                         std::any_of(v.notes.begin(), v.notes.end(),
                                     [&](uint32_t n) { return touched_[score_.notes[n].channel]; })))
          update(c, tick);
      }
      touched_.fill(false);
    }
    writer_.extendTo(end);
    out_.song = writer_.build(texts, rate_);
    return std::move(out_);
  }

 private:
  enum class Kind : uint8_t { Off, On };  // at one tick in this order
  struct Event {
    uint32_t tick;
    Kind kind;
    uint32_t note;
  };
  enum class Role : uint8_t { Tonal, Drum, DrumTone };
  struct Voice {
    bool active = false;
    Role role = Role::Tonal;
    std::vector<uint32_t> notes;  // Tonal: those it sounds, the first setting the pitch; else the hit
    Drum drum{};
    uint32_t start = 0, next = UINT32_MAX, freed = 0;
    int octaves = 0;
    int written = -1;  // the level last written
    uint8_t pan = 64;  // with it
    double cents = 0;  // the bend last tuned to
    int level = 0;
    double full = 0;  // the level before the shape
    std::optional<ChipTone> tone;
  };
  struct Channel {
    uint8_t volume, expression, pan;
    int16_t bend;
  };

  std::vector<Event> timeline() const {
    std::vector<Event> events;
    events.reserve(score_.notes.size() * 2);
    for (uint32_t i = 0; i < score_.notes.size(); ++i) {
      if (timed_[i].merged) continue;
      events.push_back({timed_[i].start, Kind::On, i});
      if (!score_.notes[i].drum()) events.push_back({timed_[i].stop, Kind::Off, i});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind;
    });
    return events;
  }

  void take(const Event& e, uint32_t tick) {
    if (e.kind == Kind::Off)
      release(e.note, tick);
    else if (score_.notes[e.note].drum())
      hit(e.note, tick);
    else
      strike(e.note, tick);
  }

  void control(const MidiControl& c) {
    touched_[c.channel] = true;
    Channel& ch = channels_[c.channel];
    switch (c.kind) {
      case MidiControl::Kind::Bend: ch.bend = c.value; break;
      case MidiControl::Kind::Volume: ch.volume = static_cast<uint8_t>(c.value); break;
      case MidiControl::Kind::Expression: ch.expression = static_cast<uint8_t>(c.value); break;
      case MidiControl::Kind::Pan: ch.pan = static_cast<uint8_t>(c.value); break;
    }
  }

  double fullLevel(const MidiNote& n) const {
    const Channel& ch = channels_[n.channel];
    return std::min(15.0, 15.0 * curve(n.velocity, 127) * curve(ch.volume, 100) * curve(ch.expression, 127));
  }

  uint32_t keyUpTick(uint32_t note) const {
    const Timed& t = timed_[note];
    return std::clamp(tickAt(score_.notes[note].keyUp, rate_), t.start, t.stop);
  }

  double keyOf(const MidiNote& n) const { return n.key + options_.transpose; }

  // A tonal note starts: it joins a unison, takes a free voice, or the
  // voice that matters least.
  void strike(uint32_t note, uint32_t tick) {
    const MidiNote& n = score_.notes[note];
    ++out_.notes;
    out_.mostTogether = std::max(out_.mostTogether, ++together_);
    for (int c : tonal_) {
      Voice& v = voices_[c];
      if (!v.active || v.role != Role::Tonal || v.start != tick) continue;
      const MidiNote& p = score_.notes[v.notes.front()];
      if (p.channel != n.channel && keyOf(p) == keyOf(n) && p.bend == n.bend) {
        v.notes.push_back(note);
        voiceOf_[note] = static_cast<int8_t>(c);
        ++out_.unison;
        return;
      }
    }
    const Placed& p = placed(static_cast<int>(keyOf(n)));
    if (p.octaves != 0) ++out_.octaveMoved;
    if (p.nearest) ++out_.nearest;
    out_.worstCents = std::max(out_.worstCents, p.cents);

    const std::optional<ChipTone> tone = toneAt(keyOf(n) + 12 * p.octaves + n.bend / 100.0);
    const int octaves = p.octaves;
    int c = freeVoice(tick, side_[n.channel], tone);
    if (c < 0) c = victim(tick);
    side_[n.channel] = static_cast<int8_t>(c / 6);
    Voice& v = begin(c, Role::Tonal, tick);
    v.notes.push_back(note);
    v.octaves = octaves;
    voiceOf_[note] = static_cast<int8_t>(c);
    chips_.source(tick, c, Source::Tone);
  }

  // A free tonal voice, on `side` where there is one, and not one that
  // stops sounding `tone` at this very tick; -1 when none is free.
  int freeVoice(uint32_t tick, int side, std::optional<ChipTone> tone) const {
    int best = -1, bestCost = 0;
    for (int c : tonal_) {
      const Voice& v = voices_[c];
      if (v.active) continue;
      const bool same =
          tone && v.tone && v.freed == tick && v.tone->octave == tone->octave && v.tone->tone == tone->tone;
      const int cost = (same ? 2 : 0) + (side >= 0 && c / 6 != side ? 1 : 0);
      if (best < 0 || cost < bestCost) {
        best = c;
        bestCost = cost;
      }
    }
    return best;
  }

  double pitchOf(const Voice& v) const { return keyOf(score_.notes[v.notes.front()]) + 12 * v.octaves; }

  // 0 for a drum's tone and a voice whose keys are all up (released or
  // held by the pedal), 1 for one that has decayed (to half its level, or
  // for a quarter of its decay time), 2 for one held.
  int standing(const Voice& v, uint32_t tick) const {
    if (v.role != Role::Tonal) return 0;
    if (std::all_of(v.notes.begin(), v.notes.end(), [&](uint32_t n) { return keyUpTick(n) <= tick; })) return 0;
    const Shape shape = thin_.shapes ? shapeOf(score_.notes[v.notes.front()].program) : Shape{0, 0};
    if (shape.decay <= 0) return 2;  // one that swells in is not decaying
    return v.level * 2 <= v.full || tick - v.start >= shape.decay * rate_ / 4 ? 1 : 2;
  }

  int victim(uint32_t tick) {
    int highest = -1, lowest = -1;
    for (int c : tonal_) {
      const Voice& v = voices_[c];
      if (v.role != Role::Tonal) continue;
      if (highest < 0 || pitchOf(v) > pitchOf(voices_[highest])) highest = c;
      if (lowest < 0 || pitchOf(v) < pitchOf(voices_[lowest])) lowest = c;
    }
    int best = -1;
    // A note struck at this tick goes last; one still swelling in counts
    // at the level it swells to.
    auto rank = [&](int c) {
      const Voice& v = voices_[c];
      const bool swelling = v.role == Role::Tonal && v.written >= 0 && v.level < v.full && thin_.shapes &&
                            shapeOf(score_.notes[v.notes.front()].program).decay <= 0;
      return std::tuple(v.start == tick, standing(v, tick), swelling ? v.full : v.level, v.start, c);
    };
    for (int c : tonal_) {
      if ((c == highest || c == lowest) && tonal_.size() > 2) continue;
      if (best < 0 || rank(c) < rank(best)) best = c;
    }
    if (standing(voices_[best], tick) == 2)
      ++out_.cutShort;
    else if (voices_[best].role == Role::Tonal)
      ++out_.gaveWay;
    finish(best, tick, false);
    return best;
  }

  Voice& begin(int c, Role role, uint32_t tick) {
    Voice& v = voices_[c];
    v.active = true;
    v.role = role;
    v.notes.clear();
    v.start = tick;
    v.next = UINT32_MAX;
    v.written = -1;
    v.octaves = 0;
    v.level = 0;
    v.full = 0;
    v.cents = 0;
    v.tone.reset();
    return v;
  }

  // The voice falls silent; `write` false when a note takes it at once.
  void finish(int c, uint32_t tick, bool write = true) {
    Voice& v = voices_[c];
    for (uint32_t n : v.notes) voiceOf_[n] = -1;
    v.notes.clear();
    v.active = false;
    v.freed = tick;
    if (write) chips_.amplitude(tick, c, 0, 0);
  }

  void release(uint32_t note, uint32_t tick) {
    --together_;
    const int c = voiceOf_[note];
    if (c < 0) return;
    Voice& v = voices_[c];
    voiceOf_[note] = -1;
    std::erase(v.notes, note);
    if (v.notes.empty()) finish(c, tick);
  }

  // A drum hit takes a noise voice by its priority, and a free tonal voice
  // for its tone.
  void hit(uint32_t note, uint32_t tick) {
    const MidiNote& n = score_.notes[note];
    const Drum drum = drumOf(n.key);
    ++out_.drumHits;
    // A closed hi-hat cuts an open one: they are one instrument.
    if (drum.kind == DrumKind::ClosedHat)
      for (int c : kDrumVoices)
        if (voices_[c].active && voices_[c].drum.kind == DrumKind::OpenHat) finish(c, tick);
    int chosen = -1;
    auto rank = [&](int c) {
      const Voice& v = voices_[c];
      return v.active ? std::tuple(v.drum.priority, v.level) : std::tuple(-1, 0);
    };
    for (int c : kDrumVoices)
      if (chosen < 0 || rank(c) < rank(chosen)) chosen = c;
    if (voices_[chosen].active) {
      if (std::get<0>(rank(chosen)) > drum.priority) {
        ++out_.drumsLeftOut;
        return;
      }
      ++out_.drumsCut;
      finish(chosen, tick, false);
    }
    Voice& v = begin(chosen, Role::Drum, tick);
    v.drum = drum;
    v.notes.push_back(note);
    chips_.source(tick, chosen, Source::Noise);
    chips_.noiseRate(tick, chosen, drum.noiseRate);
    if (!thin_.shapes || drum.toneFrom <= 0) return;
    const int c = freeVoice(tick, -1, std::nullopt);
    if (c < 0) return;
    ++out_.drumTones;
    Voice& t = begin(c, Role::DrumTone, tick);
    t.drum = drum;
    t.notes.push_back(note);
    chips_.source(tick, c, Source::Tone);
  }

  void setLevel(uint32_t tick, int c, Voice& v, int level, uint8_t pan) {
    const bool moved =
        v.written < 0 || std::abs(level - v.written) >= thin_.levelStep || (level == 0) != (v.written == 0);
    if (!moved && pan == v.pan) return;
    v.written = level;
    v.pan = pan;
    const double left = std::min(1.0, (127 - pan) / 63.0), right = std::min(1.0, pan / 64.0);
    chips_.amplitude(tick, c, static_cast<uint8_t>(std::lround(level * left)),
                     static_cast<uint8_t>(std::lround(level * right)));
  }

  // Where a key plays: the octaves it moves by, whether it lies just
  // outside the range, and its error in cents; kept for every key met.
  struct Placed {
    int octaves;
    bool nearest;
    double cents;
    ChipTone tone;
  };
  const Placed& placed(int key) {
    const size_t at = static_cast<size_t>(std::clamp(key + kKeyOffset, 0, static_cast<int>(placed_.size()) - 1));
    if (!placed_[at]) {
      const int octaves = octavesInto(key);
      const double f = midiFrequency(key + 12 * octaves);
      const ChipTone tone = nearestTone(key + 12 * octaves);
      placed_[at] =
          Placed{octaves, f < frequencyOf({0, 0}) || f > frequencyOf({7, 255}), std::fabs(centsOff(tone, f)), tone};
    }
    return *placed_[at];
  }

  // The tone of a key with cents; a whole key's from those kept.
  ChipTone toneAt(double key) {
    const double whole = std::round(key);
    if (key == whole && placed(static_cast<int>(whole)).octaves == 0) return placed(static_cast<int>(whole)).tone;
    return nearestTone(key);
  }

  void tune(uint32_t tick, int c, Voice& v, double key) {
    const ChipTone tone = toneAt(key);
    chips_.tone(tick, c, tone);
    v.tone = tone;
  }

  void update(int c, uint32_t tick) {
    Voice& v = voices_[c];
    if (v.role == Role::Tonal)
      updateTonal(c, v, tick);
    else
      updateDrum(c, v, tick);
  }

  void updateTonal(int c, Voice& v, uint32_t tick) {
    const MidiNote& first = score_.notes[v.notes.front()];
    double full = 0;
    for (uint32_t n : v.notes) full = std::max(full, fullLevel(score_.notes[n]));
    const Shape shape = thin_.shapes ? shapeOf(first.program) : Shape{0, 0};
    const double dt = tick - v.start, attack = shape.attack * rate_, decay = shape.decay * rate_;
    double s = 1;
    const bool rising = attack >= 1 && dt < attack;
    if (rising) s = (dt + 1) / (attack + 1);
    if (decay > 0) s *= std::exp(-dt / decay);
    int level = static_cast<int>(std::lround(full * s));
    if (decay > 0 && full > 0 && level == 0 && dt > 0) {
      finish(c, tick);  // decayed away: the note has ended itself
      return;
    }
    if (full > 0 && level == 0) level = 1;
    if (v.written >= 0 && !thin_.follow) return;  // as struck
    v.full = full;
    v.level = level;
    const Channel& ch = channels_[first.channel];
    if (v.written < 0 || std::fabs(ch.bend - v.cents) >= thin_.bendCents) {
      v.cents = ch.bend;
      tune(tick, c, v, pitchOf(v) + ch.bend / 100.0);
    }
    setLevel(tick, c, v, level, ch.pan);
    v.next = UINT32_MAX;
    if (rising) {
      v.next = tick + 1;
    } else if (decay > 0 && v.written > 0) {
      // The tick at which the decay has fallen by a step.
      const double below = std::max(0, v.written - thin_.levelStep) + 0.5;
      const double at = full > below ? decay * std::log(full / below) : 0;
      v.next = std::max(tick + 1, v.start + static_cast<uint32_t>(std::floor(at)) + 1);
    }
  }

  void updateDrum(int c, Voice& v, uint32_t tick) {
    const MidiNote& n = score_.notes[v.notes.front()];
    const double fade = std::max(1.0, v.drum.fade * rate_), dt = tick - v.start;
    const double full = fullLevel(n) * v.drum.level;
    const int level = static_cast<int>(std::lround(full * (1 - dt / fade)));
    if (dt >= fade || (level <= 0 && dt > 0)) {
      finish(c, tick);
      return;
    }
    v.full = full;
    v.level = std::max(level, full > 0 ? 1 : 0);
    if (v.role == Role::DrumTone) {
      const double key =
          69 + 12 * std::log2(v.drum.toneFrom / 440.0) + 12 * std::log2(v.drum.toneTo / v.drum.toneFrom) * dt / fade;
      const double cents = key * 100;
      if (v.written < 0 || std::fabs(cents - v.cents) >= std::max(kDrumToneCents, thin_.bendCents)) {
        v.cents = cents;
        tune(tick, c, v, key);
      }
    }
    setLevel(tick, c, v, v.level, channels_[n.channel].pan);
    v.next = tick + 1;
  }

  const Score& score_;
  const ImportOptions& options_;
  uint16_t rate_;
  Thinning thin_;
  std::vector<Timed> timed_;
  std::vector<int8_t> voiceOf_;
  bool drums_ = false;
  std::vector<int> tonal_;
  std::array<Voice, kVoices> voices_{};
  std::array<Channel, 16> channels_{};
  std::array<bool, 16> touched_{};       // channels whose controls changed at this tick
  static constexpr int kKeyOffset = 64;  // keys from -64 (transposed down) to 191
  std::array<std::optional<Placed>, 256> placed_{};
  std::array<int8_t, 16> side_{};
  SongWriter writer_;
  ChipChannels chips_;
  Arranged out_;
  int together_ = 0;
};

}  // namespace

Arranged perform(const Score& score, const ImportOptions& options, uint16_t rate, const Thinning& thinning,
                 const Texts& texts) {
  return Performance(score, options, rate, thinning).build(texts);
}

}  // namespace song
