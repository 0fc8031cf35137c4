/*
 * Parses a Standard MIDI File held in memory and yields the events of all its tracks in time
 * order. open() checks the header and records the byte range of each track chunk, then reads every
 * track's first delta and puts the track on a heap. Each step of next() pops the soonest track,
 * decodes the event at its cursor, reads the delta behind it and pushes the track back. Tempo
 * events change the tick-to-seconds state shared by all tracks, which works because events are
 * decoded in tick order. An error is stored and empties the heap, which ends the reading.
 */
#include "song/midi/file.h"

#include <algorithm>
#include <cstdio>

#include "song/format/song_file.h"

namespace song {

namespace {

// Big-endian, as the format stores its numbers. There is no bounds check: the caller must know
// that four bytes stand at `at`.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]);
}

// The array of 5 takes a four-letter literal with its terminating zero, which the comparison
// leaves out.
bool isChunk(std::span<const uint8_t> b, size_t at, const char (&id)[5]) {
  return std::equal(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4), id);
}

enum class Number { Ok, CutOff, TooLong };

// A variable-length number of at most four bytes at `at`, inside `end`.
Number readNumber(std::span<const uint8_t> b, size_t& at, size_t end, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return Number::CutOff;
    const uint8_t byte = b[at++];
    // Seven bits a byte, highest first: 81h 48h gives 1, then 1 << 7 | 48h = 200. Four bytes make
    // 28 bits, so the value cannot overflow.
    value = value << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) return Number::Ok;
  }
  return Number::TooLong;
}

// The SMPTE frame rates a header may name, as the negative byte holds them.
std::optional<double> framesPerSecond(uint8_t code) {
  // The byte is a negative number in two's complement: E7h is 231, and 256 - 231 = 25 frames.
  switch (256 - code) {
    case 24: return 24.0;
    case 25: return 25.0;
    case 29: return 30000.0 / 1001.0;
    case 30: return 30.0;
    default: return std::nullopt;
  }
}

}  // namespace

namespace {

std::string offsetText(size_t offset) {
  char hex[24];
  std::snprintf(hex, sizeof hex, " (%zXh)", offset);
  return "offset " + grouped(offset) + hex;
}

}  // namespace

std::string midiPlace(size_t track, size_t offset) {
  return "track " + std::to_string(track + 1) + " at " + offsetText(offset);
}

std::variant<MidiFile, std::string> MidiFile::open(std::span<const uint8_t> file) {
  constexpr std::string_view kHeader = "MThd";
  // A file shorter than the signature is compared as far as it goes, so a file of just "MTh" is
  // reported as cut short and not as some other format.
  const size_t signature = std::min(file.size(), kHeader.size());
  if (signature == 0 ||
      !std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(signature), kHeader.begin()))
    return std::string("not a Standard MIDI File (no MThd header)");
  // The header proper is the signature, its length and at least 6 bytes.
  const uint32_t headerLength = file.size() >= 8 ? be32(file, 4) : 6;
  // The size is tested first, so that file.size() - 8 cannot wrap and the fields up to byte 13 can
  // be read below.
  if (file.size() < 14 || headerLength > file.size() - 8)
    return "the MThd header is cut short at " + offsetText(file.size()) + ", the end of the file (it takes " +
           grouped(std::max<uint64_t>(headerLength, 6) + 8) + " bytes)";
  if (headerLength < 6) return "the MThd header's length is " + std::to_string(headerLength) + ", not 6";
  MidiFile midi(file);
  midi.format_ = file[8] << 8 | file[9];
  const unsigned declared = file[10] << 8 | file[11];
  midi.division_ = static_cast<uint16_t>(file[12] << 8 | file[13]);
  if (midi.format_ == 2) return std::string("a type 2 MIDI file (separate patterns) is not played as one song");
  if (midi.format_ > 2) return "unknown MIDI file type " + std::to_string(midi.format_);
  if (declared == 0) return std::string("the file has no tracks");
  if (midi.format_ == 0 && declared != 1) return std::string("a type 0 MIDI file holds exactly one track");
  if (midi.division_ == 0) return std::string("the header's time division is 0");
  if (midi.division_ & 0x8000) {
    // smpte() later dereferences the rate without a test, so an unknown code has to be refused
    // here.
    if (!framesPerSecond(file[12]))
      return "SMPTE time division of " + std::to_string(256 - file[12]) +
             " frames a second, which is none of 24, 25, 29.97 and 30";
    if (file[13] == 0) return std::string("SMPTE time division of 0 ticks a frame");
  }
  // A header longer than 6 bytes is stepped over by its stated length. From here on `at` never
  // passes file.size(), which keeps the subtractions in the loop from wrapping.
  size_t at = 8 + headerLength;
  while (midi.tracks_.size() < declared) {
    if (file.size() - at < 8)
      return "the file ends after " + std::to_string(midi.tracks_.size()) + " of its " + std::to_string(declared) +
             " tracks";
    const uint32_t length = be32(file, at + 4);
    const bool track = isChunk(file, at, "MTrk");
    if (length > file.size() - at - 8)
      return track ? "track " + std::to_string(midi.tracks_.size() + 1) + "'s length runs past the end of the file"
                   : std::string("a chunk's length runs past the end of the file");
    // Just MTrk chunks count towards the declared number; a chunk of another kind is skipped by
    // its length.
    if (track) midi.tracks_.push_back({at + 8, at + 8 + length, 0, 0});
    at += 8 + length;
  }
  midi.heap_.reserve(midi.tracks_.size());
  // Each track needs its first tick before it goes on the heap, which is ordered by that tick.
  for (size_t t = 0; t < midi.tracks_.size(); ++t) {
    if (!midi.advance(t)) return *midi.error_;
    midi.push(t);
  }
  return midi;
}

std::optional<MidiFile::Smpte> MidiFile::smpte() const {
  if (!(division_ & 0x8000)) return std::nullopt;
  return Smpte{*framesPerSecond(static_cast<uint8_t>(division_ >> 8)), division_ & 0xFF};
}

bool MidiFile::fail(size_t track, size_t offset, const std::string& problem) {
  error_ = midiPlace(track, offset) + ": " + problem;
  // With the heap empty, further calls of next() return false and the stored error stays as it is.
  heap_.clear();
  return false;
}

bool MidiFile::advance(size_t t) {
  Track& track = tracks_[t];
  if (track.at >= track.end) return fail(t, track.at, "the track has no end-of-track event");
  const size_t start = track.at;
  uint32_t delta;
  switch (readNumber(file_, track.at, track.end, delta)) {
    case Number::Ok: break;
    case Number::CutOff: return fail(t, start, "an event is cut off by the end of the track");
    case Number::TooLong: return fail(t, start, "a time of more than four bytes");
  }
  // At least one byte must follow the delta, because decode() reads the status byte without a test
  // of its own.
  if (track.at >= track.end) return fail(t, start, "an event is cut off by the end of the track");
  // Deltas add up to an absolute tick, which is what makes tracks comparable on the heap.
  track.tick += delta;
  return true;
}

// Of two tracks, the one whose next event comes later; at one tick the later
// track in the file.
bool MidiFile::later(uint32_t a, uint32_t b) const {
  return tracks_[a].tick != tracks_[b].tick ? tracks_[a].tick > tracks_[b].tick : a > b;
}

void MidiFile::push(size_t t) {
  heap_.push_back(static_cast<uint32_t>(t));
  // The standard heap keeps its greatest element on top; with later() as the "less than", that is
  // the soonest track. A track's tick must not change while it is on the heap, so next() pops it
  // before advance() moves it.
  std::push_heap(heap_.begin(), heap_.end(), [this](uint32_t a, uint32_t b) { return later(a, b); });
}

size_t MidiFile::pop() {
  std::pop_heap(heap_.begin(), heap_.end(), [this](uint32_t a, uint32_t b) { return later(a, b); });
  const size_t t = heap_.back();
  heap_.pop_back();
  return t;
}

double MidiFile::secondsAt(uint64_t tick) const {
  if (const auto s = smpte()) return static_cast<double>(tick) / (s->framesPerSecond * s->ticksPerFrame);
  // Counts from the last tempo change: at 500000 microseconds a quarter and a division of 480, 960
  // ticks after it are 960 * 500000 / (1e6 * 480) = 1 second. The tick must not lie before
  // tempoTick_, as the difference is unsigned.
  return tempoSeconds_ + static_cast<double>(tick - tempoTick_) * microsPerQuarter_ / (1e6 * division_);
}

// The event at the track's cursor; false on an error.
bool MidiFile::decode(size_t t, MidiEvent& event) {
  Track& track = tracks_[t];
  const std::span<const uint8_t> b = file_;
  size_t at = track.at;
  const size_t end = track.end;
  event = MidiEvent{};
  event.track = static_cast<uint16_t>(t);
  event.offset = at;
  event.tick = track.tick;
  // Taken before a tempo event is applied, so that event itself is still timed by the old tempo.
  event.seconds = secondsAt(track.tick);
  uint8_t status = b[at];
  if (status & 0x80) {
    ++at;
  } else if (track.running) {
    // `at` stays on the byte just read, since it is already the first data byte of the repeated
    // status.
    status = track.running;
  } else {
    return fail(t, event.offset, "a data byte stands where an event should start");
  }
  if (status == 0xFF) {
    if (at >= end) return fail(t, event.offset, "a meta event is cut off by the end of the track");
    event.kind = MidiEvent::Kind::Meta;
    event.status = b[at++];
    uint32_t length;
    // readNumber() leaves `at` no further than `end`, so end - at cannot wrap, and a huge length
    // is caught without an addition that might overflow.
    if (readNumber(b, at, end, length) != Number::Ok || length > end - at)
      return fail(t, event.offset, "a meta event runs past the end of its track");
    event.bytes = b.subspan(at, length);
    at += length;
    if (event.status == kMetaTempo) {
      if (length != 3)
        return fail(
            t, event.offset,
            "a tempo event of " + std::to_string(length) + (length == 1 ? " byte" : " bytes") + " (a tempo takes 3)");
      const uint32_t micros = static_cast<uint32_t>(event.bytes[0] << 16 | event.bytes[1] << 8 | event.bytes[2]);
      if (!smpte()) {
        if (micros == 0) return fail(t, event.offset, "a tempo of 0 (no time at all a quarter note)");
        // The new tempo starts where the old one has led to, so time stays continuous across the
        // change.
        tempoSeconds_ = event.seconds;
        tempoTick_ = event.tick;
        microsPerQuarter_ = micros;
      }
    }
  } else if (status == 0xF0 || status == 0xF7) {
    uint32_t length;
    if (readNumber(b, at, end, length) != Number::Ok || length > end - at)
      return fail(t, event.offset, "a system-exclusive event runs past the end of its track");
    at += length;
    event.kind = MidiEvent::Kind::SysEx;
  } else if (status > 0xF0) {
    char what[64];
    std::snprintf(what, sizeof what, "a system message (%02Xh) that a file does not hold", status);
    return fail(t, event.offset, what);
  } else {
    event.status = status;
    // Program change (Cxh) and channel pressure (Dxh) carry one data byte, the other channel
    // messages two.
    const size_t data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
    for (size_t i = 0; i < data; ++i, ++at) {
      if (at >= end) return fail(t, event.offset, "an event is cut off by the end of the track");
      if (b[at] & 0x80) return fail(t, event.offset, "an event is cut short by a status byte");
      event.data[i] = b[at];
    }
    track.running = status;
  }
  // The cursor moves once the whole event has been accepted; it then stands on the next delta,
  // where advance() expects it.
  track.at = at;
  return true;
}

bool MidiFile::next(MidiEvent& event) {
  while (!heap_.empty()) {
    const size_t t = pop();
    if (!decode(t, event)) return false;
    // After its end-of-track event a track has nothing more to give.
    if (event.kind != MidiEvent::Kind::Meta || event.status != kMetaEndOfTrack) {
      // The next delta is read before this event is handed on, so an error there makes the call
      // return false although `event` is filled in.
      if (!advance(t)) return false;
      push(t);
    }
    if (event.kind != MidiEvent::Kind::SysEx) return true;
  }
  return false;
}

}  // namespace song
