/*
 * Steps through an event stream one command at a time, with one table of operand counts deciding
 * the step both for the reader of writes and waits and for the walk that finds where a stream
 * ends.
 */
#include "song/format/stream_events.h"

#include "platform/cms/song.h"

namespace song {

namespace {

int operands(uint8_t op) {
  if (op < platform::kOpShortWait) return 1;
  if (op < platform::kOpLongWait) return 0;
  if (op == platform::kOpLongWait) return 2;
  return op == platform::kOpEnd ? 0 : -1;
}

}  // namespace

StreamEvents readStream(std::span<const uint8_t> stream) {
  StreamEvents out;
  for (size_t at = 0; at < stream.size();) {
    const uint8_t op = stream[at];
    const int n = operands(op);
    // The end mark has no operands, so it needs its own test; a write whose value is cut off is
    // dropped.
    if (n < 0 || op == platform::kOpEnd || at + static_cast<size_t>(n) >= stream.size()) break;
    if (op < platform::kOpShortWait) {
      out.writes.push_back({out.ticks, static_cast<uint8_t>(op / platform::kOpChip1Base),
                            static_cast<uint8_t>(op % platform::kOpChip1Base), stream[at + 1]});
    } else {
      out.ticks += platform::waitTicks(&stream[at]);
    }
    at += 1 + static_cast<size_t>(n);
  }
  return out;
}

StreamWalk walkStream(std::span<const uint8_t> file) {
  // A file no longer than the header skips the loop and is CutOff at the header's length.
  size_t at = platform::kSongHeaderBytes;
  while (at < file.size()) {
    const uint8_t op = file[at];
    const int n = operands(op);
    if (n < 0) return {StreamWalk::Stop::InvalidOpcode, at};
    if (op == platform::kOpEnd) return {StreamWalk::Stop::EndMark, at};
    if (at + static_cast<size_t>(n) >= file.size()) break;
    at += 1 + static_cast<size_t>(n);
  }
  return {StreamWalk::Stop::CutOff, at};
}

}  // namespace song
