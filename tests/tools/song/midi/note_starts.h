#pragma once
// Whether an imported song strikes each tonal note of its MIDI file: the
// song's register writes are played into the state of the twelve channels,
// and a note counts as struck where, at its tick, a channel that did not
// sound its pitch the tick before sounds it (tone on, noise off, amplitude
// above 0). The notes are read with the file reader alone and timed as the
// importer times them (its tick rate, the silence it cut at the start).
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "song/midi/file.h"
#include "song/midi/import.h"
#include "song/format/song_file.h"
#include "song/format/stream_events.h"

namespace midi_test {

struct NoteStarts {
  size_t notes = 0;                              // tonal note-ons, one for each key, channel and tick
  size_t started = 0;                            // struck at their tick
  size_t late = 0;                               // struck a tick later
  std::vector<std::pair<uint64_t, int>> missed;  // tick, key
};

// The frequencies that start to sound at each tick of a song.
inline std::map<uint64_t, std::vector<double>> SoundStarts(std::span<const uint8_t> song) {
  std::map<uint64_t, std::vector<double>> starts;
  const auto writes = song::readStream(song.subspan(128)).writes;
  std::array<std::array<uint8_t, 32>, 2> regs{};
  struct Voice {
    bool sounding;
    song::ChipTone tone;
  };
  auto voice = [&](int v) {
    const auto& r = regs[static_cast<size_t>(v / 6)];
    const int c = v % 6;
    const bool sounding = (r[song::kRegControl] & 1) && r[song::kRegAmplitude + c] != 0 &&
                          (r[song::kRegToneEnable] >> c & 1) && !(r[song::kRegNoiseEnable] >> c & 1);
    const int pair = r[song::kRegOctave + c / 2];
    return Voice{sounding, {static_cast<uint8_t>((c & 1 ? pair >> 4 : pair) & 7), r[song::kRegTone + c]}};
  };
  for (size_t i = 0; i < writes.size();) {
    std::array<Voice, 12> before;
    for (int v = 0; v < 12; ++v) before[static_cast<size_t>(v)] = voice(v);
    const uint64_t tick = writes[i].tick;
    for (; i < writes.size() && writes[i].tick == tick; ++i) regs[writes[i].chip][writes[i].reg] = writes[i].value;
    for (int v = 0; v < 12; ++v) {
      const Voice now = voice(v), was = before[static_cast<size_t>(v)];
      if (now.sounding && (!was.sounding || was.tone.octave != now.tone.octave || was.tone.tone != now.tone.tone))
        starts[tick].push_back(song::frequencyOf(now.tone));
    }
  }
  return starts;
}

inline NoteStarts CheckNoteStarts(std::span<const uint8_t> midi, const song::Imported& imported, int transpose = 0) {
  NoteStarts out;
  auto opened = song::MidiFile::open(midi);
  if (!std::holds_alternative<song::MidiFile>(opened)) return out;
  auto& file = std::get<song::MidiFile>(opened);
  std::set<std::tuple<uint64_t, int, int>> notes;  // tick, key, channel
  song::MidiEvent e;
  while (file.next(e)) {
    const int channel = e.status & 0x0F;
    if (e.kind != song::MidiEvent::Kind::Channel || (e.status & 0xF0) != 0x90 || e.data[1] == 0 || channel == 9)
      continue;
    const auto tick = static_cast<uint64_t>(std::lround((e.seconds - imported.leadCut) * imported.tickRate));
    notes.insert({tick, e.data[0] + transpose, channel});
  }
  auto starts = SoundStarts(imported.song);
  // A start at the key's pitch, in any octave (notes out of range move).
  auto take = [&](uint64_t tick, int key) {
    auto it = starts.find(tick);
    if (it == starts.end()) return false;
    for (auto f = it->second.begin(); f != it->second.end(); ++f) {
      const double cents = 1200.0 * std::log2(*f / song::midiFrequency(key));
      if (std::fabs(cents - 1200.0 * std::round(cents / 1200.0)) <= imported.worstCents + 0.5) {
        it->second.erase(f);
        return true;
      }
    }
    return false;
  };
  // Those struck on time first, so that a late one takes no other's start.
  std::vector<std::pair<uint64_t, int>> notYet;
  // A key struck on several channels at one tick may sound once (a unison).
  std::set<std::pair<uint64_t, int>> struck;
  for (const auto& [tick, key, channel] : notes) {
    ++out.notes;
    if (struck.contains({tick, key})) {
      ++out.started;
    } else if (take(tick, key)) {
      struck.insert({tick, key});
      ++out.started;
    } else {
      notYet.push_back({tick, key});
    }
  }
  for (const auto& [tick, key] : notYet) {
    if (take(tick + 1, key))
      ++out.late;
    else
      out.missed.push_back({tick, key});
  }
  return out;
}

}  // namespace midi_test
