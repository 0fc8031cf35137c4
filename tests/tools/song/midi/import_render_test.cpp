// An imported scale played through the driver's sequencer and the card:
// each note sounds at its frequency within the pitch error the import
// reported.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/cms/card.h"
#include "platform/cms/render.h"
#include "platform/cms/sequencer.h"
#include "song/midi/import.h"
#include "song/format/check.h"
#include "song/format/song_file.h"
#include "tools/song/midi/midi_bytes.h"

namespace {

// A type 0 file, 50 pulses a quarter at 120 a minute (10 ms a pulse): the
// keys one after another, 25 pulses each with 5 of silence before.
std::vector<uint8_t> Scale(const std::vector<int>& keys) {
  std::vector<midi_test::Ev> events;
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto at = static_cast<uint32_t>(30 * i);
    events.push_back(midi_test::On(at + 5, keys[i]));
    events.push_back(midi_test::Off(at + 30, keys[i]));
  }
  return midi_test::MidiFile(events);
}

TEST(MidiImportRender, EachNoteOfAScaleSoundsAtItsFrequencyWithinTheReportedCents) {
  // Three octaves of C major, from C2 to C5, and the top of the range.
  std::vector<int> keys;
  for (int octave = 0; octave < 3; ++octave)
    for (int step : {0, 2, 4, 5, 7, 9, 11}) keys.push_back(36 + 12 * octave + step);
  keys.push_back(72);
  keys.push_back(96);
  const auto imported = song::importMidi(Scale(keys), {});
  ASSERT_TRUE(std::holds_alternative<song::Imported>(imported));
  const auto& result = std::get<song::Imported>(imported);
  const auto verdict = song::judgeSong(result.song, result.song.size());
  ASSERT_TRUE(verdict.valid);

  constexpr uint32_t kRate = 48000;
  platform::CmsSequencer sequencer(kRate);
  platform::CmsCard card(kRate);
  cms_test::Capture out;
  card.setSink(&out);
  sequencer.play(verdict.song, 1);
  const auto total = static_cast<uint32_t>(static_cast<double>(keys.size()) * 0.3 * kRate + kRate / 10);
  sequencer.render(total, card);
  ASSERT_GE(out.left.size(), total);

  for (size_t i = 0; i < keys.size(); ++i) {
    // The middle of the note: from 0.1 s after its start (0.05 s of
    // silence before it) to 0.02 s before its end.
    const auto from = static_cast<size_t>((0.3 * static_cast<double>(i) + 0.1) * kRate);
    const auto to = static_cast<size_t>((0.3 * static_cast<double>(i) + 0.28) * kRate);
    const std::vector<float> note(out.left.begin() + static_cast<std::ptrdiff_t>(from),
                                  out.left.begin() + static_cast<std::ptrdiff_t>(to));
    const double measured = cms_test::MeasuredFrequency(note, kRate);
    const double wanted = song::midiFrequency(keys[i]);
    ASSERT_GT(measured, 0) << keys[i];
    // A small allowance for the measurement itself.
    EXPECT_LE(std::fabs(1200.0 * std::log2(measured / wanted)), result.worstCents + 0.5)
        << "key " << keys[i] << ": " << measured << " Hz for " << wanted;
  }
}

}  // namespace
