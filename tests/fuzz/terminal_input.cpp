// The key decoder and the mouse tracker over fuzzed terminal bytes with
// fuzzed timing and Esc delay. The same bytes fed in the input's chunks and fed a byte at
// a time (at the same times) must give the same events: where a read()
// splits what the terminal sent must not matter.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "host/terminal/mouse_input.h"
#include "fuzz/require.h"

namespace {

using host::InputEvent;

struct Chunk {
  uint64_t at;  // micros
  std::string bytes;
  bool expireAfter;  // the wait after it ran out: expire at its deadline
};

void Append(std::vector<InputEvent>& to, const std::vector<InputEvent>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Runs the chunks through a decoder; byteWise feeds each byte on its own.
std::vector<InputEvent> Decode(const std::vector<Chunk>& chunks, uint64_t delay, bool byteWise) {
  host::KeyDecoder decoder(delay);
  std::vector<InputEvent> events;
  for (const Chunk& c : chunks) {
    if (byteWise) {
      for (char b : c.bytes) Append(events, decoder.feed(std::string_view(&b, 1), c.at));
    } else {
      Append(events, decoder.feed(c.bytes, c.at));
    }
    if (const auto d = decoder.deadline()) {
      Require(*d <= c.at + delay);
      if (c.expireAfter) {
        Append(events, decoder.expire(*d));
        Require(!decoder.deadline());  // past its delay, nothing waits any more
      }
    }
  }
  if (const auto d = decoder.deadline()) Append(events, decoder.expire(*d));
  Require(!decoder.deadline());
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Any delay but none: with no wait at all a sequence split by a read is keys.
  static constexpr uint64_t kDelays[] = {host::KeyDecoder::kEscapeDelayMicros, 1'000, 20'000, 1'000'000};
  const uint64_t delay = in.PickValueInArray(kDelays);
  std::vector<Chunk> chunks;
  uint64_t now = 1'000'000;
  while (in.remaining_bytes() > 0 && chunks.size() < 256) {
    const auto gap = in.ConsumeIntegral<uint8_t>();
    now += gap < 200 ? gap * 500u : (gap - 199u) * 100'000u;  // 0..100 ms in steps, or long pauses
    const auto flags = in.ConsumeIntegral<uint8_t>();
    std::string bytes = in.ConsumeRandomLengthString(128);
    chunks.push_back({now, std::move(bytes), (flags & 1) != 0});
  }
  const std::vector<InputEvent> whole = Decode(chunks, delay, false);
  const std::vector<InputEvent> bytes = Decode(chunks, delay, true);
  if (whole != bytes) {
    for (const Chunk& c : chunks) {
      std::fprintf(stderr, "at %llu%s:", static_cast<unsigned long long>(c.at), c.expireAfter ? " (expire after)" : "");
      for (char b : c.bytes) std::fprintf(stderr, " %02X", static_cast<uint8_t>(b));
      std::fprintf(stderr, "\n");
    }
    for (const auto* events : {&whole, &bytes}) {
      for (const InputEvent& e : *events)
        std::fprintf(stderr, e.kind == InputEvent::Kind::Key ? " %04X" : " mouse", e.key);
      std::fprintf(stderr, "\n");
    }
  }
  Require(whole == bytes);

  // Every mouse report lands on the screen, whatever its numbers, with
  // only the three buttons the driver knows.
  static constexpr int kSizes[][2] = {{80, 25}, {40, 25}, {80, 50}, {1, 1}, {300, 100}};
  for (const auto& [columns, rows] : kSizes) {
    host::MouseTracker tracker;
    for (const InputEvent& e : whole) {
      if (e.kind != InputEvent::Kind::Mouse) continue;
      const auto state = tracker.apply(e.mouse, columns, rows);
      if (!state) continue;
      const int cellWidth = columns <= 40 ? 16 : 8;
      Require(state->x >= 0 && state->x <= cellWidth * (columns - 1));
      Require(state->y >= 0 && state->y <= 8 * (rows - 1));
      Require((state->buttons & ~7u) == 0);
    }
  }
  return 0;
}
