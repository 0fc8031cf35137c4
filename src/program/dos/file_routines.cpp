#include <algorithm>
#include <optional>

#include "program/dos/error_codes.h"
#include "program/dos/toolkit.h"

namespace dos {

namespace {

using platform::Regs;

constexpr uint16_t kPieceSize = 0x8000;        // FileLoadFar reads 32 KB at a time
constexpr uint16_t kPieceParagraphs = 0x0800;  // the same in paragraphs
constexpr uint8_t kEndOfFileMark = 0x1A;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

uint16_t word(int16_t v) { return static_cast<uint16_t>(v); }

Regs MoveRequest(uint8_t method, int16_t handle, int32_t distance) {
  const auto d = static_cast<uint32_t>(distance);
  return {.ax = static_cast<uint16_t>(0x4200 | method),
          .bx = word(handle),
          .cx = static_cast<uint16_t>(d >> 16),
          .dx = static_cast<uint16_t>(d)};
}

constexpr uint32_t kNoFileSize = 0xFFFFFFFF;  // both words FFFFh

int32_t Position(const Regs& r) { return static_cast<int32_t>((static_cast<uint32_t>(r.dx) << 16) | r.ax); }

// Element size codes of FileLoadFar: sizes themselves, or the sizes of the
// numeric types (-1 2 bytes, -2 and -3 4 bytes, -4 8 bytes).
uint32_t ElementSize(int16_t code) {
  if (code >= 0) return static_cast<uint32_t>(code);
  switch (code) {
    case -1: return 2;
    case -2:
    case -3: return 4;
    case -4: return 8;
    default: return 0;
  }
}

}  // namespace

struct DosToolkit::ReadResult {
  bool abandoned = false;           // a critical error cut the read short
  std::optional<uint16_t> failure;  // DOS's error code
  size_t count = 0;                 // bytes that arrived
};

// Reads through the transfer area, in chunks when count is longer than it;
// the chunks stop where one DOS read of count bytes would: at the first
// short chunk.
DosToolkit::ReadResult DosToolkit::ReadToString(int16_t handle, std::string& buffer, size_t count) {
  ReadResult result;
  while (result.count < count) {
    const auto ask = static_cast<uint16_t>(std::min<size_t>(count - result.count, kTransferAreaSize));
    const auto reply =
        frame_.DosRequest({.ax = 0x3F00, .bx = word(handle), .cx = ask, .dx = kTransferAreaOffset, .ds = dataSegment_});
    if (reply.abandoned) {
      result.abandoned = true;
      return result;
    }
    if (reply.failed()) {
      result.failure = reply.regs.ax;
      return result;
    }
    const uint16_t got = std::min(reply.regs.ax, ask);
    machine_.memory().readBlock(dataSegment_, kTransferAreaOffset, buffer.data() + result.count, got);
    result.count += got;
    if (got < ask) break;
  }
  return result;
}

void DosToolkit::ChangeDirectory(const std::string& path) {
  FrameScope scope(frame_);
  if (!frame_.MakeDosName(path)) {
    frame_.MapDosError(kBadName);
    return;
  }
  // Only the directory: a path on another drive leaves the current drive.
  const auto reply = frame_.DosRequest({.ax = 0x3B00, .dx = kNameBufferOffset, .ds = dataSegment_});
  if (!reply.abandoned && reply.failed()) frame_.MapDosError(reply.regs.ax);
}

void DosToolkit::FileOpenRead(const std::string& name, int16_t& handle) {
  FrameScope scope(frame_);
  if (!frame_.MakeDosName(name)) {
    frame_.MapDosError(kBadName);
    handle = -1;
    return;
  }
  // Read access only, compatibility sharing: a read-only file opens too.
  const auto reply = frame_.DosRequest({.ax = 0x3D00, .dx = kNameBufferOffset, .ds = dataSegment_});
  if (reply.abandoned) {
    frame_.CloseStrayHandle(reply);
    handle = -1;
    return;
  }
  if (reply.failed()) {
    frame_.MapDosError(frame_.RefineOpenFailure(reply.regs.ax));
    handle = -1;
    return;
  }
  handle = static_cast<int16_t>(reply.regs.ax);
}

void DosToolkit::FileClose(int16_t handle) {
  FrameScope scope(frame_);
  // The standard devices stay open; -1 is above them, compared unsigned.
  if (word(handle) <= 4) {
    frame_.MapDosError(kInvalidHandle);
    return;
  }
  const auto reply = frame_.DosRequest({.ax = 0x3E00, .bx = word(handle)});
  if (!reply.abandoned && reply.failed()) frame_.MapDosError(reply.regs.ax);
}

int16_t DosToolkit::FileAtEnd(int16_t handle) {
  FrameScope scope(frame_);
  const auto reply =
      frame_.DosRequest({.ax = 0x3F00, .bx = word(handle), .cx = 1, .dx = kScratchAreaOffset, .ds = dataSegment_});
  if (reply.abandoned) return -1;
  if (reply.failed()) {
    frame_.MapDosError(reply.regs.ax);
    return -1;
  }
  if (reply.regs.ax == 0) return -1;
  // Put the probe byte back; the outcome is not examined.
  if (frame_.DosRequest(MoveRequest(1, handle, -1)).abandoned) return -1;
  return 0;
}

void DosToolkit::FileReadBytes(int16_t handle, std::string& buffer) {
  FrameScope scope(frame_);
  if (buffer.empty()) {
    frame_.MapDosError(kBadSize);
    return;
  }
  const ReadResult read = ReadToString(handle, buffer, buffer.size());
  if (read.abandoned) return;
  if (read.failure) {
    frame_.MapDosError(*read.failure);
    return;
  }
  if (read.count < buffer.size()) frame_.MapDosError(kShortRead);
}

void DosToolkit::FileSeek(int16_t handle, int32_t position) {
  FrameScope scope(frame_);
  if (handle == 0) {
    frame_.MapDosError(kInvalidHandle);
    return;
  }
  const auto reply = frame_.DosRequest(MoveRequest(0, handle, position));
  if (!reply.abandoned && reply.failed()) frame_.MapDosError(reply.regs.ax);
}

uint32_t DosToolkit::FileSize(int16_t handle) {
  FrameScope scope(frame_);
  const auto here = frame_.DosRequest(MoveRequest(1, handle, 0));
  if (here.abandoned) return kNoFileSize;
  if (here.failed()) {
    frame_.MapDosError(here.regs.ax);
    return kNoFileSize;
  }
  const auto end = frame_.DosRequest(MoveRequest(2, handle, 0));
  if (end.abandoned) return kNoFileSize;
  if (end.failed()) {
    frame_.MapDosError(end.regs.ax);
    return kNoFileSize;
  }
  const auto back = frame_.DosRequest(MoveRequest(0, handle, Position(here.regs)));
  if (back.abandoned) return kNoFileSize;
  if (back.failed()) {
    frame_.MapDosError(back.regs.ax);
    return kNoFileSize;
  }
  return static_cast<uint32_t>(Position(end.regs));
}

// No read-ahead is kept: the DOS file position is the only state between
// calls. A line ends at CR LF, at a line feed alone or at a carriage return
// alone; the next call starts after the line end, so a lone CR keeps the
// byte after it.
std::string DosToolkit::FileReadLine(int16_t handle, std::string& buffer) {
  FrameScope scope(frame_);
  const size_t n = buffer.size();
  if (n == 0) {
    frame_.MapDosError(kBadSize);
    return {};
  }
  const ReadResult read = ReadToString(handle, buffer, n);
  if (read.abandoned) return {};
  if (read.failure) {
    frame_.MapDosError(*read.failure);
    return {};
  }
  const size_t m = read.count;
  if (m == 0) {
    frame_.MapDosError(kShortRead);
    return {};
  }
  const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(m);
  const auto lineEnd = std::find_if(buffer.begin(), end, [](char c) { return c == kCarriageReturn || c == kLineFeed; });
  const bool ended = lineEnd != end;
  std::string line(buffer.begin(), lineEnd);
  if (ended) {
    const size_t p = line.size();
    size_t endBytes = 1;  // LF, or CR without LF
    if (*lineEnd == kCarriageReturn && p + 1 < m && buffer[p + 1] == kLineFeed) endBytes = 2;
    if (*lineEnd == kCarriageReturn && p + 1 == m && m == n) {
      // The CR is the last byte read: whether an LF follows is in the file.
      if (!SkipLineFeed(handle)) return line;
    } else {
      // From just after the bytes read to just after the line end.
      const auto distance = static_cast<int32_t>(static_cast<int64_t>(p + endBytes) - static_cast<int64_t>(m));
      const auto moved = frame_.DosRequest(MoveRequest(1, handle, distance));
      if (moved.abandoned) return line;
      if (moved.failed()) frame_.MapDosError(moved.regs.ax);
    }
  }
  if (!line.empty() && static_cast<uint8_t>(line.back()) == kEndOfFileMark) line.pop_back();
  if (line.empty()) return {};
  if (ended || m < n) return line;
  frame_.MapDosError(kBadSize);  // the line goes on beyond the buffer
  return line;
}

// Reads the byte at the file position and keeps it read only when it is a
// line feed. False when a critical error cut a request short.
bool DosToolkit::SkipLineFeed(int16_t handle) {
  const auto probe =
      frame_.DosRequest({.ax = 0x3F00, .bx = word(handle), .cx = 1, .dx = kScratchAreaOffset, .ds = dataSegment_});
  if (probe.abandoned) return false;
  if (probe.failed()) {
    frame_.MapDosError(probe.regs.ax);
    return true;
  }
  if (probe.regs.ax == 0 || machine_.memory().read8(dataSegment_, kScratchAreaOffset) == kLineFeed) return true;
  const auto back = frame_.DosRequest(MoveRequest(1, handle, -1));
  if (back.abandoned) return false;
  if (back.failed()) frame_.MapDosError(back.regs.ax);
  return true;
}

void DosToolkit::FileLoadFar(const std::string& name, uint16_t segment, uint16_t offset, int16_t elementSizeCode,
                             uint16_t count) {
  FrameScope scope(frame_);
  if (!frame_.MakeDosName(name)) {
    frame_.MapDosError(kBadName);
    return;
  }
  const auto open = frame_.DosRequest({.ax = 0x3D00, .dx = kNameBufferOffset, .ds = dataSegment_});
  if (open.abandoned) {
    frame_.CloseStrayHandle(open);
    return;
  }
  if (open.failed()) {
    frame_.MapDosError(open.regs.ax);
    return;
  }
  const uint16_t handle = open.regs.ax;
  LoadPieces(handle, segment, offset, elementSizeCode, count);
  // Whatever happened to the load, the file is closed; the outcome is not examined.
  frame_.DosRequest({.ax = 0x3E00, .bx = handle});
}

// Reads size x count bytes straight into far memory, 32 KB pieces and then
// the rest (a 0-byte read when there is none), never across a segment's end.
void DosToolkit::LoadPieces(uint16_t handle, uint16_t segment, uint16_t offset, int16_t elementSizeCode,
                            uint16_t count) {
  const uint32_t size = ElementSize(elementSizeCode);
  if (size == 0 || count == 0) {
    frame_.MapDosError(kBadSize);
    return;
  }
  const uint32_t total = size * count;
  if (offset >= 0x8000) {
    offset &= 0x7FFF;
    segment = static_cast<uint16_t>(segment + kPieceParagraphs);
  }
  uint32_t fullPieces = total / kPieceSize;
  const auto rest = static_cast<uint16_t>(total % kPieceSize);
  for (;;) {
    const uint16_t ask = fullPieces > 0 ? kPieceSize : rest;
    const auto reply = frame_.DosRequest({.ax = 0x3F00, .bx = handle, .cx = ask, .dx = offset, .ds = segment});
    if (reply.abandoned) return;
    if (reply.failed()) {
      frame_.MapDosError(reply.regs.ax);
      return;
    }
    if (reply.regs.ax < ask) {
      frame_.MapDosError(kShortRead);
      return;
    }
    segment = static_cast<uint16_t>(segment + kPieceParagraphs);
    if (fullPieces == 0) return;
    --fullPieces;
  }
}

}  // namespace dos
