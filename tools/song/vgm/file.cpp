/*
 * Reads a VGM log into a VgmLog and writes a VgmRecording out as one. readVgm unpacks a gzip file
 * first, then LogReader checks the header, which fixes where the stream starts, ends and loops,
 * and walks the stream command by command, keeping the CMS writes and adding up the waits. The
 * first fault ends the reading with its offset. vgmBytes builds a log in one pass and fills in the
 * offsets of the tag and the end once they are known.
 */
#include "song/vgm/file.h"

#include <array>
#include <cstdio>

#include "platform/cms/chip.h"
#include "song/vgm/gzip_stream.h"
#include "song/vgm/header_fields.h"
#include "song/format/song_file.h"

namespace song {

namespace {

using namespace vgm_header;

constexpr size_t kWrittenDataStart = 0x100;
constexpr uint32_t kWrittenVersion = 0x171;

// Commands.
constexpr uint8_t kCmsWrite = 0xBD, kWait = 0x61, kWait60th = 0x62, kWait50th = 0x63, kEnd = 0x66, kDataBlock = 0x67,
                  kPcmWrite = 0x68, kCompat = 0x66;
// One frame at 60 and at 50 a second: 44100 / 60 and 44100 / 50.
constexpr uint32_t kSamples60th = 735, kSamples50th = 882;

// A chip counts as present when the clock at `field`, an offset in the header, is not zero.
struct OtherChip {
  size_t field;
  const char* name;
};
// The clock fields of the other chips a log may drive.
constexpr std::array<OtherChip, 40> kOtherChips = {{
    {0x0C, "SN76489"}, {0x10, "YM2413"},   {0x2C, "YM2612"},  {0x30, "YM2151"},     {0x38, "SegaPCM"},
    {0x40, "RF5C68"},  {0x44, "YM2203"},   {0x48, "YM2608"},  {0x4C, "YM2610"},     {0x50, "YM3812"},
    {0x54, "YM3526"},  {0x58, "Y8950"},    {0x5C, "YMF262"},  {0x60, "YMF278B"},    {0x64, "YMF271"},
    {0x68, "YMZ280B"}, {0x6C, "RF5C164"},  {0x70, "PWM"},     {0x74, "AY-3-8910"},  {0x80, "Game Boy DMG"},
    {0x84, "NES APU"}, {0x88, "MultiPCM"}, {0x8C, "uPD7759"}, {0x90, "OKIM6258"},   {0x98, "OKIM6295"},
    {0x9C, "K051649"}, {0xA0, "K054539"},  {0xA4, "HuC6280"}, {0xA8, "C140"},       {0xAC, "K053260"},
    {0xB0, "Pokey"},   {0xB4, "QSound"},   {0xB8, "SCSP"},    {0xC0, "WonderSwan"}, {0xC4, "VSU"},
    {0xCC, "ES5503"},  {0xD0, "ES5505"},   {0xD8, "X1-010"},  {0xDC, "C352"},       {0xE0, "GA20"},
}};

// `digits` is the least width, filled with zeros; a larger value prints in full.
std::string hex(uint64_t v, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llXh", digits, static_cast<unsigned long long>(v));
  return text;
}

// Operand bytes of a command; -1 for a byte that starts none. Data blocks
// (67h) say their own length.
int operandBytes(uint8_t op) {
  // The stream carries no lengths, so even commands that are skipped need the right count here:
  // one byte off and operands would be read as commands. The ranges do not overlap. What falls
  // through to -1 is all below 30h, and 60h, 64h, 65h, 69h to 6Fh and 96h to 9Fh.
  if (op >= 0x30 && op <= 0x3F) return 1;
  if (op >= 0x40 && op <= 0x4E) return 2;
  if (op == 0x4F || op == 0x50) return 1;
  if (op >= 0x51 && op <= 0x5F) return 2;
  if (op == kWait) return 2;
  if (op == kWait60th || op == kWait50th || op == kEnd) return 0;
  // The 66h, a type byte and four bytes of size; stream() adds the block's own bytes.
  if (op == kDataBlock) return 6;
  if (op == kPcmWrite) return 11;
  if (op >= 0x70 && op <= 0x8F) return 0;
  if (op == 0x90 || op == 0x91 || op == 0x95) return 4;
  if (op == 0x92) return 5;
  if (op == 0x93) return 10;
  if (op == 0x94) return 1;
  if (op >= 0xA0 && op <= 0xBF) return 2;
  if (op >= 0xC0 && op <= 0xDF) return 3;
  if (op >= 0xE0) return 4;
  return -1;
}

// Reads one log and borrows its bytes, which must outlive the reader. header() has to run before
// stream(), as it sets the three positions that stream() relies on.
class LogReader {
 public:
  explicit LogReader(std::span<const uint8_t> log) : b_(log) {}

  std::optional<VgmError> read(VgmLog& out);

 private:
  // A header field; bytes at or past the data start count as zero.
  uint32_t field(size_t at) const {
    // Little-endian. Older logs have shorter headers, and their stream may begin where a newer
    // field would lie: with data at 40h, the clock at 80h reads as zero and not as commands. Until
    // dataStart_ is set, each field reads as zero.
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
      if (at + i < dataStart_) v |= static_cast<uint32_t>(b_[at + i]) << (8 * i);
    return v;
  }
  std::optional<VgmError> header(VgmLog& out);
  std::optional<VgmError> stream(VgmLog& out);

  std::span<const uint8_t> b_;
  size_t end_ = 0;  // of the log: the end-of-file offset, or the file's end
  size_t dataStart_ = 0;
  size_t loopAt_ = 0;  // 0: no loop
};

std::optional<VgmError> LogReader::read(VgmLog& out) {
  if (auto e = header(out)) return e;
  return stream(out);
}

std::optional<VgmError> LogReader::header(VgmLog& out) {
  if (b_.size() < 4 || b_[0] != 'V' || b_[1] != 'g' || b_[2] != 'm' || b_[3] != ' ')
    return VgmError{0, false, "not a VGM log (no \"Vgm \" signature)"};
  if (b_.size() < kLeastHeaderBytes)
    return VgmError{b_.size(), false, "the header is cut off (a VGM header has at least 64 bytes)"};
  out.version = le32(b_, kVersionField);
  // Held in 64 bits, so that adding the field's own position to a large offset cannot wrap round
  // and pass the checks below.
  const uint64_t endField = le32(b_, kEndField);
  end_ = b_.size();
  if (endField != 0) {
    if (endField + kEndField > b_.size())
      return VgmError{kEndField, false,
                      "the header gives the file's end at " + hex(endField + kEndField, 4) + ", past its real end at " +
                          hex(b_.size(), 4) + " (the file is cut off)"};
    if (endField + kEndField < kLeastHeaderBytes)
      return VgmError{kEndField, false, "the header gives the file's end inside the header"};
    end_ = static_cast<size_t>(endField + kEndField);
  }
  // Offsets count from the field that holds them. A version too old to have this field, or a zero
  // in it, means data right after the 64-byte header.
  const uint64_t dataField = out.version >= kDataOffsetVersion ? le32(b_, kDataField) : 0;
  const uint64_t dataStart = dataField == 0 ? kLeastHeaderBytes : kDataField + dataField;
  if (dataStart < kLeastHeaderBytes)
    return VgmError{kDataField, false, "the data offset points into the header, at " + hex(dataStart, 2)};
  // A start equal to the end passes here; stream() then reports the missing end command.
  if (dataStart > end_)
    return VgmError{kDataField, false,
                    "the data offset points at " + hex(dataStart, 4) + ", past the end of the file at " + hex(end_, 4)};
  // Must come before the calls of field() below, which cut off at this position. It is at most
  // end_, so those reads stay inside the bytes.
  dataStart_ = static_cast<size_t>(dataStart);
  out.clockField = field(kClockField);
  // The mask drops the two top bits, which are flags, so a field with flags but no clock names no
  // chip.
  for (const OtherChip& chip : kOtherChips)
    if ((field(chip.field) & (kVgmTwoChips - 1)) != 0) out.otherChips.push_back(chip.name);

  if (const uint64_t gd3 = field(kGd3Field); gd3 != 0) {
    if (gd3 + kGd3Field >= end_)
      return VgmError{kGd3Field, false,
                      "the GD3 offset points at " + hex(gd3 + kGd3Field, 4) + ", past the end of the file"};
    // The tag reader sees the log only up to its stated end, not what may follow in the file.
    auto texts = readGd3(b_.first(end_), static_cast<size_t>(gd3 + kGd3Field));
    if (const auto* e = std::get_if<Gd3Error>(&texts)) return VgmError{e->offset, false, e->message};
    out.texts = std::move(std::get<Gd3Texts>(texts));
  }
  if (const uint64_t loop = field(kLoopField); loop != 0) {
    const uint64_t at = loop + kLoopField;
    if (at < dataStart_ || at >= end_)
      return VgmError{kLoopField, false,
                      "the loop offset points at " + hex(at, 4) + ", outside the stream (" + hex(dataStart_, 4) +
                          " to " + hex(end_, 4) + ")"};
    // Whether this position is the start of a command is not known yet; stream() finds out.
    loopAt_ = static_cast<size_t>(at);
    out.loopSamplesField = field(kLoopSamplesField);
  }
  return std::nullopt;
}

std::optional<VgmError> LogReader::stream(VgmLog& out) {
  size_t at = dataStart_;
  for (;;) {
    // Tested before the command is read, so the loop's first write is the next one to be stored. A
    // loop at the end command itself is recorded too, but has no time after it, so loops() is
    // false. Without a loop loopAt_ is 0, which `at` never equals, as data starts at 40h or later.
    if (at == loopAt_) out.loop = VgmLoop{out.writes.size(), out.samples};
    // The walk stepped over the loop point without landing on it, so it lies among a command's
    // operands or in a data block.
    if (loopAt_ > 0 && at > loopAt_ && !out.loop)
      return VgmError{kLoopField, false, "the loop offset points at " + hex(loopAt_, 4) + ", inside a command"};
    if (at >= end_) return VgmError{at, false, "the stream has no end command (66h) before the end of the file"};
    const uint8_t op = b_[at];
    const int operands = operandBytes(op);
    if (operands < 0) return VgmError{at, false, "unknown command " + hex(op, 2)};
    // `at` is below end_ here, so the subtraction cannot wrap. After this check the operands can
    // be read without further tests.
    if (end_ - at - 1 < static_cast<size_t>(operands))
      return VgmError{at, false, "the command " + hex(op, 2) + " is cut off by the end of the file"};
    const uint8_t* p = b_.data() + at + 1;
    size_t length = 1 + static_cast<size_t>(operands);
    if (op == kEnd) {
      // The stream ends here, so a loop point further on would never be reached. Bytes after the
      // end command are not read as commands.
      if (loopAt_ > at)
        return VgmError{kLoopField, false,
                        "the loop offset points at " + hex(loopAt_, 4) + ", past the end command at " + hex(at, 4)};
      return std::nullopt;
    } else if (op == kCmsWrite) {
      // Bounds the memory for a log that is nothing but writes.
      if (out.writes.size() >= kMostVgmWrites)
        return VgmError{
            at, false,
            "more than " + grouped(kMostVgmWrites) + " writes to the CMS chips, far more than songs can hold"};
      // The top bit of the first operand picks the chip, the rest is the register: 9Ch means chip
      // 1, register 1Ch.
      out.writes.push_back({out.samples, static_cast<uint8_t>(p[0] >> 7), static_cast<uint8_t>(p[0] & 0x7F), p[1]});
    } else if (op == kWait) {
      // Low byte first: 61 10 27 waits 2710h, or 10,000 samples.
      out.samples += static_cast<uint32_t>(p[0] | p[1] << 8);
    } else if (op == kWait60th) {
      out.samples += kSamples60th;
    } else if (op == kWait50th) {
      out.samples += kSamples50th;
    } else if (op >= 0x70 && op <= 0x7F) {
      // 70h waits 1 sample and 7Fh waits 16, while 80h to 8Fh below wait 0 to 15.
      out.samples += (op & 0x0Fu) + 1;
    } else if (op >= 0x80 && op <= 0x8F) {
      out.samples += op & 0x0Fu;  // after a write of another chip
      ++out.otherCommands;
    } else if (op == kDataBlock || op == kPcmWrite) {
      if (p[0] != kCompat) return VgmError{at, false, "the command " + hex(op, 2) + " lacks its 66h"};
      if (op == kDataBlock) {
        const uint32_t size = le32(b_, at + 3) & 0x7FFFFFFF;  // bit 31: for the second chip
        // `length` still covers only the command and its six operands, known to fit, so the
        // subtraction cannot wrap. Testing before adding keeps `at` from passing end_.
        if (size > end_ - at - length)
          return VgmError{at, false, "the data block of " + grouped(size) + " bytes runs past the end of the file"};
        length += size;
      }
      ++out.otherCommands;
    } else {
      ++out.otherCommands;
    }
    at += length;
  }
}

// Little-endian, the low 32 bits of `v`. It overwrites bytes that are already there and does not
// grow the vector.
void put32(std::vector<uint8_t>& out, size_t at, uint64_t v) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool looksLikeVgm(std::span<const uint8_t> head) {
  return isGzip(head) || (head.size() >= 4 && head[0] == 'V' && head[1] == 'g' && head[2] == 'm' && head[3] == ' ');
}

std::variant<VgmLog, VgmError> readVgm(std::span<const uint8_t> file) {
  VgmLog log;
  log.fileBytes = file.size();
  // Declared outside the branch because `bytes` views it until the reader is done.
  std::vector<uint8_t> unpacked;
  std::span<const uint8_t> bytes = file;
  if (isGzip(file)) {
    auto result = gunzip(file, kMostVgmBytes);
    // Carries over which stream the offset counts in, with the sense reversed: `packed` in a
    // VgmError is the opposite of `unpacked` here.
    if (const auto* e = std::get_if<GunzipError>(&result)) return VgmError{e->offset, !e->unpacked, e->message};
    unpacked = std::move(std::get<std::vector<uint8_t>>(result));
    bytes = unpacked;
    log.packed = true;
  }
  log.logBytes = bytes.size();
  // For plain files; gunzip is given the same limit for what it unpacks.
  if (bytes.size() > kMostVgmBytes)
    return VgmError{kMostVgmBytes, false,
                    "the log is larger than the " + grouped(kMostVgmBytes) + " bytes read of one"};
  LogReader reader(bytes);
  if (auto e = reader.read(log)) return *e;
  return log;
}

void appendVgmWait(std::vector<uint8_t>& out, uint64_t samples) {
  // A wait of 0 adds nothing. One of 1 to 16 samples, or of exactly one frame, takes one byte;
  // others take three bytes for up to 65,535 samples, and what is left goes round again: 66,270
  // gives 61 FF FF and then 62, for the last 735.
  while (samples > 0) {
    if (samples == kSamples60th || samples == kSamples50th) {
      out.push_back(samples == kSamples60th ? kWait60th : kWait50th);
      return;
    }
    if (samples <= 16) {
      out.push_back(static_cast<uint8_t>(0x70 + samples - 1));
      return;
    }
    const uint64_t chunk = std::min<uint64_t>(samples, 0xFFFF);
    out.push_back(kWait);
    out.push_back(static_cast<uint8_t>(chunk));
    out.push_back(static_cast<uint8_t>(chunk >> 8));
    samples -= chunk;
  }
}

std::vector<uint8_t> vgmBytes(const VgmRecording& r) {
  // Starts as a header of zeros, so fields not set below read as absent: no other chips, no loop.
  std::vector<uint8_t> out(kWrittenDataStart, 0);
  out[0] = 'V';
  out[1] = 'g';
  out[2] = 'm';
  out[3] = ' ';
  put32(out, kVersionField, kWrittenVersion);
  // Stored relative to the field itself at 34h: 100h - 34h is CCh. The loop, tag and end offsets
  // are made the same way.
  put32(out, kDataField, kWrittenDataStart - kDataField);
  put32(out, kClockField, platform::kCmsClockHz | (r.twoChips ? kVgmTwoChips : 0));
  put32(out, kSamplesField, r.samples);
  if (r.loopWhole) {
    put32(out, kLoopField, kWrittenDataStart - kLoopField);
    put32(out, kLoopSamplesField, r.samples);
  }
  uint64_t now = 0;
  for (const VgmWrite& w : r.writes) {
    // The difference is unsigned, so a write earlier than the one before it would turn into an
    // enormous wait; the list must be in time order. Writes at the same sample get no wait between
    // them.
    appendVgmWait(out, w.sample - now);
    now = w.sample;
    out.push_back(kCmsWrite);
    out.push_back(static_cast<uint8_t>((w.chip ? 0x80 : 0) | (w.reg & 0x7F)));
    out.push_back(w.value);
  }
  // Covers the time after the last write; `r.samples` must not be less than that write's sample,
  // for the same reason.
  appendVgmWait(out, r.samples - now);
  out.push_back(kEnd);
  // Taken now, while the size is still the place where the tag will start; the end offset below
  // has to wait until the tag is in.
  put32(out, kGd3Field, out.size() - kGd3Field);
  const std::vector<uint8_t> tag = gd3Bytes(r.texts);
  out.insert(out.end(), tag.begin(), tag.end());
  put32(out, kEndField, out.size() - kEndField);
  return out;
}

}  // namespace song
