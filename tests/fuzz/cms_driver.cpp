// The resident driver's requests over fuzzed song data in emulated memory
// and fuzzed requests with time passing between them: a play is accepted
// exactly when the song check accepts the buffer, PlayStatus says whether a
// song plays (1 from an accepted play until a stop or the song's end, never
// 1 after a refused one), only AX changes, and anything unknown answers FFFFh.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cms/driver.h"
#include "platform/cms/song.h"
#include "platform/machine.h"
#include "platform/memory_map.h"
#include "fuzz/require.h"

namespace {

using platform::Regs;

constexpr uint16_t kSongSegment = 0x5000;
constexpr uint16_t kStatusSegment = platform::kProgramSegment;

struct Rig {
  std::unique_ptr<platform::Machine> machine;
  Rig() {
    platform::MachineConfig config;
    config.cms.sampleRate = 22050;
    machine = std::make_unique<platform::Machine>(config);
  }
  uint16_t status(uint16_t offset) const { return machine->memory().read16(kStatusSegment, offset); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  platform::Machine& m = *rig.machine;
  const uint8_t vector = m.cms()->vectorNumber();
  // Nothing plays from the last input.
  Regs stop{.ax = 0x0400};
  m.interrupt(vector, stop);

  FuzzedDataProvider in(data, size);
  const std::vector<uint8_t> song = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));
  std::vector<uint8_t> buffer(platform::kSongBufferBytes, 0);
  std::copy(song.begin(), song.end(), buffer.begin());
  m.memory().writeBlock(kSongSegment, 0, buffer.data(), static_cast<uint32_t>(buffer.size()));
  const platform::SongCheck check = platform::checkSong(buffer);

  uint16_t statusAt = 0x9000;
  bool playing = false, paused = false;
  for (int n = 0; n < 16 && in.remaining_bytes() > 0; ++n) {
    Regs r{
        .bx = 0x1111, .cx = 0x2222, .dx = 0x3333, .bp = 0x4444, .si = 0x5555, .di = 0x6666, .ds = 0x7777, .es = 0x8888};
    const auto op = in.ConsumeIntegral<uint8_t>();
    switch (op % 6) {
      case 0:  // play, with the status word somewhere in the program's segment
        statusAt = static_cast<uint16_t>(0x9000 + 2 * (op >> 4));
        rig.machine->memory().write16(kStatusSegment, statusAt, 0xBEEF);
        r.ax = static_cast<uint16_t>(0x0100 | in.ConsumeIntegral<uint8_t>());
        r.es = kStatusSegment;
        r.bx = statusAt;
        r.cx = kSongSegment;
        break;
      case 1: r.ax = 0x0200; break;
      case 2: r.ax = 0x0300; break;
      case 3: r.ax = 0x0400; break;
      case 4: r.ax = 0x00FF; break;
      default:  // any other request (a play only as above)
        r.ax = in.ConsumeIntegral<uint16_t>();
        if (r.ah() == 0x01) r.ax ^= 0x0800;
        break;
    }
    const Regs before = r;
    m.interrupt(vector, r);
    Regs unchanged = r;
    unchanged.ax = before.ax;
    Require(unchanged == before);  // only AX changes
    const uint8_t ah = before.ah();
    if (before.ax == 0x00FF) {
      Require(r.ax == platform::kCmsDriverVersion);
    } else if (ah == 0x01) {
      Require(r.ax == static_cast<uint16_t>(check.fault));
      playing = check.fault == platform::SongFault::None;
      paused = false;
      // A song without waits has ended by the time the request returns.
      if (playing && check.song.passTicks == 0) playing = false, Require(rig.status(statusAt) == 0);
      if (playing) Require(rig.status(statusAt) == 1);
      if (check.fault != platform::SongFault::None) Require(rig.status(statusAt) != 1);
    } else if (before.ax == 0x0200 || before.ax == 0x0300 || before.ax == 0x0400) {
      Require(r.ax == 0);
      if (before.ax == 0x0400) playing = false;
      if (before.ax == 0x0200 && playing) paused = true;
      if (before.ax == 0x0300) paused = false;
    } else {
      Require(r.ax == platform::kCmsUnknownRequest);
    }
    if (!playing && statusAt) Require(rig.status(statusAt) == 0 || rig.status(statusAt) == 0xBEEF);

    // Time passes: up to two seconds, and past the end of a short song played once.
    const auto step = in.ConsumeIntegralInRange<uint32_t>(0, 2'000'000);
    m.virtualClock()->advanceMicros(step);
    m.pump();
    if (playing && !m.cms()->sequencer().playing()) playing = false;
    if (playing) Require(rig.status(statusAt) == 1);
    if (!playing && rig.status(statusAt) != 0xBEEF) Require(rig.status(statusAt) == 0);
    if (playing && !paused && (before.ax & 0xFF00) == 0x0100 && before.al() == 1 &&
        check.fault == platform::SongFault::None) {
      const uint64_t micros = check.song.passTicks * 1'000'000 / check.song.tickRate;
      if (step > micros + 1'000) Require(!m.cms()->sequencer().playing());
    }
  }
  return 0;
}
