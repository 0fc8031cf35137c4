#pragma once
// A Standard MIDI File read in one pass: the chunk layout is checked first,
// then the events of every track are handed on merged into the order of
// time (events of one tick by track, then as they stand), each with its
// time in seconds through the tempo map. Nothing is copied: the reader
// keeps a cursor per track and a heap of them.
//
// - Types 0 and 1; type 2 (separate patterns) is refused.
// - Time division in pulses a quarter note, or SMPTE (frames a second x
//   ticks a frame: 24, 25, 29.97 or 30 frames), where tempo events have no
//   effect.
// - Running status: a data byte where an event should start repeats the
//   last channel status of the track, also after a meta or system-exclusive
//   event in between (as widely used readers take it).
// - System-exclusive events (F0h) and escapes or continuations (F7h) are
//   skipped by their length; meta events may be of any length; a tempo
//   event holds exactly 3 bytes and a tempo above 0.
// - A track ends at its end-of-track event; a track without one, an event
//   cut off by the end of its track, and a chunk longer than the file are
//   errors naming the track and the offset.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace song {

inline constexpr uint8_t kMetaText = 0x01;
inline constexpr uint8_t kMetaCopyright = 0x02;
inline constexpr uint8_t kMetaTrackName = 0x03;
inline constexpr uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr uint8_t kMetaTempo = 0x51;

struct MidiEvent {
  enum class Kind : uint8_t { Channel, Meta, SysEx };  // system-exclusive events are not handed on
  Kind kind = Kind::Channel;
  uint8_t status = 0;    // Channel: the status byte (with the channel); Meta: the type
  uint8_t data[2] = {};  // Channel: the data bytes (the second 0 for one)
  uint16_t track = 0;    // from 0, in the order of the file
  size_t offset = 0;     // of the event's first byte after its delta
  uint64_t tick = 0;
  double seconds = 0;
  std::span<const uint8_t> bytes;  // Meta: its data
};

// "track 2 at offset 1,234 (4D2h)": where an event stands, for messages.
std::string midiPlace(size_t track, size_t offset);

class MidiFile {
 public:
  // The header and the chunk layout; the error says why the file cannot be
  // read.
  static std::variant<MidiFile, std::string> open(std::span<const uint8_t> file);

  int format() const { return format_; }
  size_t tracks() const { return tracks_.size(); }
  // SMPTE time: frames a second (29.97 for the drop-frame code) and ticks
  // a frame; nullopt for pulses a quarter note.
  struct Smpte {
    double framesPerSecond;
    int ticksPerFrame;
  };
  std::optional<Smpte> smpte() const;

  // The next event; false at the end of the last track or on an error,
  // which error() then holds.
  bool next(MidiEvent& event);
  const std::optional<std::string>& error() const { return error_; }

 private:
  struct Track {
    size_t at = 0, end = 0;
    uint64_t tick = 0;  // of the event at `at`
    uint8_t running = 0;
  };
  MidiFile(std::span<const uint8_t> file) : file_(file) {}
  bool fail(size_t track, size_t offset, const std::string& problem);
  // Reads the delta before the track's next event; false (with the error
  // set) when the track ends without its end-of-track event.
  bool advance(size_t track);
  bool decode(size_t track, MidiEvent& event);
  bool later(uint32_t a, uint32_t b) const;
  void push(size_t track);
  size_t pop();
  double secondsAt(uint64_t tick) const;

  std::span<const uint8_t> file_;
  int format_ = 0;
  uint16_t division_ = 0;
  std::vector<Track> tracks_;
  std::vector<uint32_t> heap_;  // tracks with events left, soonest first
  std::optional<std::string> error_;
  // The tempo in force since tempoTick_ (which was at tempoSeconds_).
  uint64_t tempoTick_ = 0;
  double tempoSeconds_ = 0;
  uint32_t microsPerQuarter_ = 500000;
};

}  // namespace song
