// What the performed MIDI import plays, measured on real files against the
// plain arrangement. Each song is played back from its register writes into
// the state of the twelve voices; a note counts as heard at a tick when a
// voice playing a tone at that tick sounds its pitch (with its channel's
// bend then, in any octave, within the cents given). Usage:
//   bench_tools_song_performed_midi FILE.mid...
// (bench/tools/song/performed_midi.sh fetches a set from Debian's
// packages). Prints a line a file and the totals:
// - bent: notes under a bend of half a semitone or more at their middle,
//   and of those the ones a voice plays within 10 cents of the bent pitch;
// - swell: notes whose volume is 0 at their start and rises while they
//   sound, and of those the ones silent throughout;
// - pedal: notes whose key rose under a pedal, and of those the ones still
//   heard halfway to its release (a decaying instrument whose decay has
//   ended by then is left out);
// - lost: notes of sustained instruments not heard just before their key
//   rises, performed and plain;
// - struck: tonal note-ons of the files whose notes fit in the voices, and
//   of those the ones heard at their tick.
// - ms: the time of the import.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "song/format/song_file.h"
#include "song/format/stream_events.h"
#include "song/midi/import.h"
#include "song/midi/instruments.h"
#include "song/midi/score.h"
#include "tools/song/midi/chip_replay.h"

namespace {

using Heard = midi_test::ChipReplay;

// A channel's bend and level controls through time.
struct Controls {
  const song::Score& score;
  double bendAt(int channel, double seconds) const { return last(channel, seconds, song::MidiControl::Kind::Bend, 0); }
  double last(int channel, double seconds, song::MidiControl::Kind kind, double value) const {
    for (const auto& c : score.controls) {
      if (c.seconds > seconds) break;
      if (c.channel == channel && c.kind == kind) value = c.value;
    }
    return value;
  }
};

struct Figures {
  size_t bent = 0, bentRight = 0, swell = 0, swellSilent = 0, pedal = 0, pedalHeard = 0, lost = 0, lostPlain = 0,
         sustained = 0, struckNotes = 0, struck = 0;
  void add(const Figures& f) {
    bent += f.bent, bentRight += f.bentRight, swell += f.swell, swellSilent += f.swellSilent, pedal += f.pedal;
    pedalHeard += f.pedalHeard, lost += f.lost, lostPlain += f.lostPlain, sustained += f.sustained;
    struckNotes += f.struckNotes, struck += f.struck;
  }
};

uint64_t tickOf(double seconds, const song::Imported& imported) {
  return static_cast<uint64_t>(std::lround(std::max(0.0, seconds - imported.leadCut) * imported.tickRate));
}

}  // namespace

int main(int argc, char** argv) {
  Figures total;
  size_t files = 0, refused = 0;
  double slowest = 0;
  std::printf("%-34s %6s %11s %9s %11s %13s %13s %6s\n", "file", "notes", "bent ok", "swell 0", "pedal heard",
              "lost (plain)", "struck", "ms");
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string name = argv[i];
    name = name.substr(name.rfind('/') + 1);
    ++files;
    song::ImportOptions options, plainOptions;
    plainOptions.plain = true;
    const auto begin = std::chrono::steady_clock::now();
    const auto result = song::importMidi(file, options);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    slowest = std::max(slowest, ms);
    const auto plainResult = song::importMidi(file, plainOptions);
    auto read = song::readScore(file, true, SIZE_MAX);
    if (!std::holds_alternative<song::Imported>(result) || !std::holds_alternative<song::Imported>(plainResult) ||
        !std::holds_alternative<song::Score>(read)) {
      ++refused;
      std::printf("%-34s refused\n", name.c_str());
      continue;
    }
    const auto& imported = std::get<song::Imported>(result);
    const auto& plain = std::get<song::Imported>(plainResult);
    const song::Score& score = std::get<song::Score>(read);
    const Controls controls{score};
    Heard heard(imported.song), heardPlain(plain.song);
    Figures f;
    for (const song::MidiNote& n : score.notes) {
      if (n.drum()) continue;
      const double key = n.key, mid = (n.start + n.keyUp) / 2;
      const uint64_t start = tickOf(n.start, imported), up = tickOf(n.keyUp, imported);
      // Bent at its middle.
      const double bend = controls.bendAt(n.channel, mid);
      if (std::fabs(bend) >= 50 && up > start + 2) {
        ++f.bent;
        if (heard.hears(tickOf(mid, imported), key + bend / 100, 10))
          ++f.bentRight;
        else if (std::getenv("LOST"))
          std::printf("  off its bend: key %d channel %d at %.2f s to %.2f s, bent %.0f cents\n", n.key, n.channel,
                      n.start, n.keyUp, bend);
      }
      // A swell from 0.
      if (n.volume == 0 || n.expression == 0) {
        bool rises = false;
        for (const auto& c : score.controls)
          if (c.channel == n.channel && c.seconds > n.start && c.seconds < n.keyUp &&
              (c.kind == song::MidiControl::Kind::Volume || c.kind == song::MidiControl::Kind::Expression) &&
              c.value > 0)
            rises = true;
        if (rises) {
          ++f.swell;
          bool any = false;
          for (uint64_t t = start; t < up && !any; ++t)
            any = heard.hears(t, key + controls.bendAt(n.channel, n.start) / 100, 60);
          if (!any) ++f.swellSilent;
        }
      }
      const song::Shape shape = song::shapeOf(n.program);
      // Held on by the pedal.
      if (n.stop > n.keyUp + 0.05) {
        const double half = (n.keyUp + n.stop) / 2;
        // A decaying instrument ends by itself when its level falls below a half.
        const double level =
            15 * std::pow(n.velocity / 127.0, 2) * std::pow(n.volume / 100.0, 2) * std::pow(n.expression / 127.0, 2);
        const bool decayed =
            shape.decay > 0 && half - n.start > shape.decay * std::log(2 * std::min(15.0, level)) - 0.1;
        if (!decayed) {
          ++f.pedal;
          if (heard.hears(tickOf(half, imported), key + controls.bendAt(n.channel, half) / 100, 60)) ++f.pedalHeard;
        }
      }
      // Sustained and still down: heard just before the key rises.
      // (one the file has turned down to nothing is not lost)
      const double checked = n.keyUp - 2.0 / imported.tickRate;
      const bool audible = controls.last(n.channel, checked, song::MidiControl::Kind::Volume, n.volume) > 0 &&
                           controls.last(n.channel, checked, song::MidiControl::Kind::Expression, n.expression) > 0;
      if (shape.decay == 0 && up >= start + 4 && audible) {
        ++f.sustained;
        const uint64_t before = up - 2;
        const double b = controls.bendAt(n.channel, checked) / 100;
        if (!heard.hears(before, key + b, 60)) {
          ++f.lost;
          if (std::getenv("LOST"))
            std::printf("  lost: key %d channel %d program %d at %.2f s to %.2f s, bent %.0f cents\n", n.key, n.channel,
                        n.program, n.start, n.keyUp, b * 100);
        }
        if (!heardPlain.hears(tickOf(n.keyUp, plain) - 2, key, 60)) ++f.lostPlain;
      }
    }
    // Struck at pitch and tick, where the notes fit in the voices.
    if (plain.cutShort == 0) {
      for (const song::MidiNote& n : score.notes) {
        if (n.drum()) continue;
        ++f.struckNotes;
        const uint64_t t = tickOf(n.start, imported);
        const double key = n.key + n.bend / 100.0;
        if (heard.hears(t, key, imported.worstCents + 5) || heard.hears(t + 1, key, imported.worstCents + 5))
          ++f.struck;
      }
    }
    total.add(f);
    std::printf("%-34s %6zu %5zu/%-5zu %4zu/%-4zu %5zu/%-5zu %6zu (%5zu) %6zu/%-6zu %6.1f\n", name.c_str(),
                score.notes.size(), f.bentRight, f.bent, f.swellSilent, f.swell, f.pedalHeard, f.pedal, f.lost,
                f.lostPlain, f.struck, f.struckNotes, ms);
  }
  std::printf(
      "%zu files, %zu refused; bent notes within 10 cents at their middle %zu of %zu; notes swelling from 0 silent "
      "throughout %zu of %zu; pedal-held notes heard halfway %zu of %zu; sustained notes losing their voice before "
      "note-off %zu (plain %zu) of %zu; struck at pitch and tick %zu of %zu (%.2f%%); slowest import %.1f ms\n",
      files, refused, total.bentRight, total.bent, total.swellSilent, total.swell, total.pedalHeard, total.pedal,
      total.lost, total.lostPlain, total.sustained, total.struck, total.struckNotes,
      total.struckNotes ? 100.0 * static_cast<double>(total.struck) / static_cast<double>(total.struckNotes) : 100.0,
      slowest);
  return 0;
}
