/*
 * Replays a song's register writes to learn which channels and generators it uses, and lays the
 * result out as a text report with the header's texts, sizes and duration. The replay gathers
 * masks of one bit per channel or generator, which the report then spells out chip by chip. The
 * header texts come from the raw file bytes, the rest from the song the driver accepted and the
 * file size.
 */
#include "song/format/info.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/bios/cp437.h"
#include "song/format/song_file.h"
#include "song/format/stream_events.h"

namespace song {

SongUse songUse(const platform::Song& song) {
  SongUse use;
  const StreamEvents events = readStream(song.stream);
  use.registerWrites = events.writes.size();
  std::array<std::array<uint8_t, 32>, 2> regs{};  // after the driver's reset
  // Adds what is in use at this moment to the masks; bits are never cleared, so one sounding tick
  // is enough. Channel 4 of chip 1 sets voice bit 10 and, when it plays noise, noise bit 3.
  auto check = [&](int chip) {
    for (int c = 0; c < 6; ++c) {
      const bool tone = regs[chip][kRegToneEnable] >> c & 1, noise = regs[chip][kRegNoiseEnable] >> c & 1;
      const bool on = (regs[chip][kRegControl] & 1) && regs[chip][kRegAmplitude + c] != 0;
      if (on && (tone || noise)) use.voiceMask = static_cast<uint16_t>(use.voiceMask | 1 << (6 * chip + c));
      if (on && noise) use.noiseMask = static_cast<uint8_t>(use.noiseMask | 1 << (2 * chip + c / 3));
    }
    for (int e = 0; e < 2; ++e)
      if (regs[chip][kRegEnvelope + e] & 0x80)
        use.envelopeMask = static_cast<uint8_t>(use.envelopeMask | 1 << (2 * chip + e));
  };
  // Writes of one tick act together: look after the last of them.
  for (size_t i = 0; i < events.writes.size(); ++i) {
    const RegisterWrite& w = events.writes[i];
    regs[w.chip][w.reg] = w.value;
    // A state that exists only between two writes of the same tick is not counted. This relies on
    // writes of one tick standing next to each other.
    if (i + 1 == events.writes.size() || events.writes[i + 1].tick != w.tick) {
      check(0);
      check(1);
    }
  }
  for (int b = 0; b < 12; ++b) use.voices += use.voiceMask >> b & 1;
  return use;
}

// Rounds to the nearest tenth before splitting, so that seconds never show as 60. 1000 ticks at 60
// a second give 10030 / 60 = 167 tenths, "0:16.7". The rate must not be 0.
std::string duration(uint64_t ticks, uint16_t tickRate) {
  const uint64_t tenths = (ticks * 10 + tickRate / 2) / tickRate;
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu.%llu", static_cast<unsigned long long>(tenths / 600),
                static_cast<unsigned long long>(tenths / 10 % 60), static_cast<unsigned long long>(tenths % 10));
  return text;
}

std::string headerText(std::span<const uint8_t> head, size_t offset) {
  // A head that ends inside the text shortens it, and one that ends before `offset` leaves end <=
  // offset and gives an empty text.
  size_t end = std::min(head.size(), offset + kTextBytes);
  while (end > offset && head[end - 1] == ' ') --end;
  if (end <= offset) return "";
  return fromCp437(std::string_view(reinterpret_cast<const char*>(head.data()) + offset, end - offset));
}

namespace {

// Splits a mask into groups of `perChip` bits, chip 0 lowest. Mask 43h with 6 a chip and "channel"
// gives "chip 0 channels 0 1, chip 1 channel 0"; a chip with no bits is left out.
std::string list(unsigned mask, int perChip, const char* what) {
  std::string out;
  for (int chip = 0; chip < 2; ++chip) {
    std::string items;
    int count = 0;
    for (int i = 0; i < perChip; ++i)
      if (mask >> (perChip * chip + i) & 1) items += (count++ ? " " : "") + std::to_string(i);
    if (count > 0)
      out += (out.empty() ? "" : ", ") + std::string("chip ") + std::to_string(chip) + " " + what +
             (count > 1 ? "s " : " ") + items;
  }
  return out.empty() ? "none" : out;
}

}  // namespace

std::string infoText(std::span<const uint8_t> head, uint64_t fileSize, const platform::Song& song) {
  const SongUse use = songUse(song);
  std::string out;
  out += "  title:      " + headerText(head, 32) + "\n";
  out += "  composer:   " + headerText(head, 64) + "\n";
  out += "  remarks:    " + headerText(head, 96) + "\n";
  out += "  tick rate:  " + std::to_string(song.tickRate) + " a second\n";
  out += "  length:     " + grouped(fileSize) + " bytes\n";
  out += "  duration:   " + duration(song.passTicks, song.tickRate) + " a pass\n";
  out += "  writes:     " + grouped(use.registerWrites) + " register writes\n";
  out += "  voices:     " + std::to_string(use.voices) + " (" + list(use.voiceMask, 6, "channel") + ")\n";
  out += "  noise:      " + list(use.noiseMask, 2, "generator") + "\n";
  out += "  envelopes:  " + list(use.envelopeMask, 2, "generator") + "\n";
  return out;
}

}  // namespace song
