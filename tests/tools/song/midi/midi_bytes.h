#pragma once
// Standard MIDI Files made by hand for the importer's tests and benches:
// events at ticks on tracks, or the bytes of each track as they stand.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace midi_test {

inline void AppendNumber(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value);
  while (n-- > 0) out.push_back(static_cast<uint8_t>(bytes[n] | (n ? 0x80 : 0)));
}

// A file of these track chunks (each the events' bytes, end-of-track
// included). Type 0 for one track, else 1.
inline std::vector<uint8_t> FileOfTracks(const std::vector<std::vector<uint8_t>>& tracks, uint16_t division = 50,
                                         int format = -1) {
  if (format < 0) format = tracks.size() == 1 ? 0 : 1;
  std::vector<uint8_t> file = {'M',
                               'T',
                               'h',
                               'd',
                               0,
                               0,
                               0,
                               6,
                               0,
                               static_cast<uint8_t>(format),
                               static_cast<uint8_t>(tracks.size() >> 8),
                               static_cast<uint8_t>(tracks.size()),
                               static_cast<uint8_t>(division >> 8),
                               static_cast<uint8_t>(division)};
  for (const auto& track : tracks) {
    for (char c : std::string("MTrk")) file.push_back(static_cast<uint8_t>(c));
    const auto length = static_cast<uint32_t>(track.size());
    for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<uint8_t>(length >> shift));
    file.insert(file.end(), track.begin(), track.end());
  }
  return file;
}

struct Ev {
  int track;
  uint32_t tick;
  std::vector<uint8_t> bytes;  // with their status byte
};

inline Ev On(uint32_t tick, int key, int velocity = 127, int channel = 0, int track = 0) {
  return {
      track, tick, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)}};
}
inline Ev Off(uint32_t tick, int key, int channel = 0, int track = 0) {
  return {track, tick, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0}};
}
inline Ev Control(uint32_t tick, int controller, int value, int channel = 0, int track = 0) {
  return {track,
          tick,
          {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller), static_cast<uint8_t>(value)}};
}
inline Ev Tempo(uint32_t tick, uint32_t microsPerQuarter, int track = 0) {
  return {track,
          tick,
          {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsPerQuarter >> 16), static_cast<uint8_t>(microsPerQuarter >> 8),
           static_cast<uint8_t>(microsPerQuarter)}};
}
inline Ev Text(int type, const std::string& text, int track = 0, uint32_t tick = 0) {
  Ev e{track, tick, {0xFF, static_cast<uint8_t>(type)}};
  AppendNumber(e.bytes, static_cast<uint32_t>(text.size()));
  for (char c : text) e.bytes.push_back(static_cast<uint8_t>(c));
  return e;
}

// A file of the events, each track ended after its last event. 50 pulses
// a quarter at the default 120 a minute: a pulse is 10 ms, one tick at 100
// ticks a second.
inline std::vector<uint8_t> MidiFile(std::vector<Ev> events, uint16_t division = 50) {
  int tracks = 1;
  for (const Ev& e : events) tracks = std::max(tracks, e.track + 1);
  std::stable_sort(events.begin(), events.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
  std::vector<std::vector<uint8_t>> chunks(static_cast<size_t>(tracks));
  std::vector<uint32_t> now(static_cast<size_t>(tracks), 0);
  for (const Ev& e : events) {
    auto& chunk = chunks[static_cast<size_t>(e.track)];
    AppendNumber(chunk, e.tick - now[static_cast<size_t>(e.track)]);
    now[static_cast<size_t>(e.track)] = e.tick;
    chunk.insert(chunk.end(), e.bytes.begin(), e.bytes.end());
  }
  for (auto& chunk : chunks) chunk.insert(chunk.end(), {0x00, 0xFF, 0x2F, 0x00});
  return FileOfTracks(chunks, division);
}

}  // namespace midi_test
