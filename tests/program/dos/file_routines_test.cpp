/*
 * Runs the toolkit's file routines against FakeDos and checks both sides: the results and error
 * numbers a caller sees, and the registers of the requests DOS received. The fixture puts file
 * contents into the fake's map, opens them through the toolkit and clears the request log, so a
 * test sees just the requests of its own calls. Many cases turn on short reads, refused handles
 * and sizes that do not fit in 16 bits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program/dos/call_frame.h"
#include "program/dos/toolkit.h"
#include "program/dos/fake_dos.h"
#include "platform/memory_map.h"

namespace dos {
namespace {

using platform::Regs;

constexpr uint16_t kData = platform::kProgramSegment;
constexpr uint16_t kLoadSegment = 0x2000;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // The i / 251 term shifts the sequence now and then. Without it the text would repeat every 26
  // bytes, and a chunk misplaced by a multiple of 26 could pass unnoticed. Byte 251 is 'Q' instead
  // of 'P'.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
  return s;
}

struct FileFixture : ::testing::Test {
  platform::Machine machine;
  // Members are built in this order, so the fake is on vector 21h before the toolkit exists.
  dostest::FakeDos dos{machine};
  DosToolkit toolkit{machine, kData};

  int16_t open(const std::string& name, const std::string& content) {
    dos.files[name] = content;
    int16_t handle = -1;
    toolkit.FileOpenRead(name, handle);
    EXPECT_EQ(toolkit.LastDosFailed(), 0);
    // The requests made by opening are dropped here, so later counts and register checks start
    // from zero.
    dos.requests.clear();
    return handle;
  }
  std::vector<Regs> requestsOf(uint8_t function) const {
    std::vector<Regs> out;
    for (const Regs& r : dos.requests)
      if (r.ah() == function) out.push_back(r);
    return out;
  }
  std::string memory(uint16_t segment, uint16_t offset, size_t n) const {
    std::string s(n, '\0');
    machine.memory().readBlock(segment, offset, s.data(), static_cast<uint32_t>(n));
    return s;
  }
};

// Successive calls on one file: each gives a line and an error number.
TEST_F(FileFixture, FileReadLineSequences) {
  struct Step {
    std::string line;
    int16_t error;
  };
  struct Case {
    const char* name;
    std::string content;
    size_t bufferSize;
    std::vector<Step> steps;
  };
  const std::string l128(128, 'L');
  const std::string a40k(40000, 'A');
  // The buffer size limits one read. With 4 bytes, "ABCDEFG" gives "ABCD" and 83 because no line
  // end was met, then "EFG" and 0. A line of exactly 128 characters fills its buffer the same way,
  // so its line end is left over and reads as an empty line on the next call.
  const Case cases[] = {
      {"CR LF, then a last line without one", "ABC\r\nDEF", 128, {{"ABC", 0}, {"DEF", 0}, {"", 62}}},
      {"CR alone keeps the next line's first character", "ABC\rDEF\r\n", 128, {{"ABC", 0}, {"DEF", 0}, {"", 62}}},
      {"LF alone, as editors write", "ABC\nDEF\n\nG", 128, {{"ABC", 0}, {"DEF", 0}, {"", 0}, {"G", 0}, {"", 62}}},
      {"mixed line ends",
       "A\r\nB\nC\rD\r\r\nE",
       128,
       {{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}, {"", 0}, {"E", 0}, {"", 62}}},
      {"128-character line fills the buffer", l128 + "\r\nNEXT\r\n", 128, {{l128, 83}, {"", 0}, {"NEXT", 0}, {"", 62}}},
      {"end-of-file mark after the last line", "LAST\r\n\x1A", 128, {{"LAST", 0}, {"", 0}, {"", 62}}},
      {"end-of-file mark ending a line", "AB\x1A\r\nCD\x1A", 128, {{"AB", 0}, {"CD", 0}, {"", 62}}},
      {"only one end-of-file mark goes", "\x1A\x1A", 128, {{"\x1A", 0}, {"", 62}}},
      {"empty lines", "\r\n\r\nX", 128, {{"", 0}, {"", 0}, {"X", 0}, {"", 62}}},
      {"long line in pieces", "ABCDEFG\r\nH", 4, {{"ABCD", 83}, {"EFG", 0}, {"H", 0}, {"", 62}}},
      {"CR as the last byte read, no LF after it", "ABC\rXYZ", 4, {{"ABC", 0}, {"XYZ", 0}, {"", 62}}},
      {"CR as the last byte read, its LF in the next bytes", "ABC\r\nXYZ", 4, {{"ABC", 0}, {"XYZ", 0}, {"", 62}}},
      {"CR as the file's last byte", "ABC\r", 4, {{"ABC", 0}, {"", 62}}},
      {"LF as the last byte read", "ABC\nXYZ", 4, {{"ABC", 0}, {"XYZ", 0}, {"", 62}}},
      {"128-character line before a lone LF", l128 + "\nNEXT\n", 128, {{l128, 83}, {"", 0}, {"NEXT", 0}, {"", 62}}},
      {"empty file", "", 128, {{"", 62}}},
      {"buffer longer than the transfer area", a40k + "\r\nB", 50000, {{a40k, 0}, {"B", 0}, {"", 62}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int16_t handle = open("T.ALB", c.content);
    std::string buffer(c.bufferSize, ' ');
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("call " + std::to_string(i + 1));
      EXPECT_EQ(toolkit.FileReadLine(handle, buffer), c.steps[i].line);
      EXPECT_EQ(toolkit.LastDosError(), c.steps[i].error);
      // The line is the return value; the buffer must never be shortened to fit it.
      EXPECT_EQ(buffer.size(), c.bufferSize);
    }
    toolkit.FileClose(handle);
  }
}

TEST_F(FileFixture, FileReadLineKeepsTheRawBytesInTheBufferAndRefusesAnEmptyOne) {
  const int16_t handle = open("T.ALB", "AB\r\nCD");
  std::string buffer(8, ' ');
  EXPECT_EQ(toolkit.FileReadLine(handle, buffer), "AB");
  // The read brought in 6 of the 8 bytes asked for, line end and start of the next line included;
  // the last two spaces are the old content.
  EXPECT_EQ(buffer, std::string("AB\r\nCD  "));
  // The position went to 6 and then back by 2, so the next call starts at "CD".
  EXPECT_EQ(dos.position(handle), 4u);  // one read, one move back
  EXPECT_EQ(dos.functionsAfter(0x3F), (std::vector<uint8_t>{0x42, 0x25}));

  std::string empty;
  dos.requests.clear();
  EXPECT_EQ(toolkit.FileReadLine(handle, empty), "");
  EXPECT_EQ(toolkit.LastDosError(), 83);
  // An empty buffer is refused before DOS is asked for a read.
  EXPECT_TRUE(requestsOf(0x3F).empty());
  EXPECT_EQ(toolkit.FileReadLine(-1, buffer), "");
  EXPECT_EQ(toolkit.LastDosError(), 52);
}

TEST_F(FileFixture, FileReadBytesShortReadKeepsTheBufferTail) {
  const std::string content = Pattern(40);
  const int16_t handle = open("S.CMS", content);
  toolkit.FileSeek(handle, 32);
  std::string buffer(32, 'x');
  toolkit.FileReadBytes(handle, buffer);
  // From offset 32 just 8 of the 40 bytes are left, so the other 24 keep their 'x' and the short
  // read is reported as 62.
  EXPECT_EQ(buffer, content.substr(32) + std::string(24, 'x'));
  EXPECT_EQ(toolkit.LastDosError(), 62);

  toolkit.FileSeek(handle, 0);
  toolkit.FileReadBytes(handle, buffer);
  EXPECT_EQ(buffer, content.substr(0, 32));
  EXPECT_EQ(toolkit.LastDosFailed(), 0);

  std::string empty;
  dos.requests.clear();
  toolkit.FileReadBytes(handle, empty);
  EXPECT_EQ(toolkit.LastDosError(), 83);
  EXPECT_TRUE(requestsOf(0x3F).empty());
  toolkit.FileReadBytes(-1, buffer);
  EXPECT_EQ(toolkit.LastDosError(), 52);
}

// Longer than the transfer area: read in chunks that behave as one read.
TEST_F(FileFixture, FileReadBytesBeyondTheTransferArea) {
  const std::string content = Pattern(70000);
  const int16_t handle = open("BIG", content);
  // 70000 does not fit in the 16-bit count of a single request, so at least two reads are needed.
  std::string buffer(70000, 'x');
  toolkit.FileReadBytes(handle, buffer);
  EXPECT_TRUE(buffer == content);
  EXPECT_EQ(toolkit.LastDosFailed(), 0);
  for (const Regs& r : requestsOf(0x3F)) {
    EXPECT_EQ(r.ds, kData);
    EXPECT_EQ(r.dx, kTransferAreaOffset);
    EXPECT_LE(r.cx, kTransferAreaSize);
  }
  toolkit.FileSeek(handle, 1);
  toolkit.FileReadBytes(handle, buffer);
  // From offset 1 there are 69999 bytes for 70000 places. The last place still holds what the
  // previous full read put there, which is the file's last byte.
  const std::string expected = content.substr(1) + content.back();  // the last byte stays
  // Comparing this way reports the first differing offset instead of printing two strings of 70000
  // bytes.
  const auto diff = std::mismatch(buffer.begin(), buffer.end(), expected.begin());
  EXPECT_TRUE(diff.first == buffer.end()) << "differs at " << (diff.first - buffer.begin());
  EXPECT_EQ(toolkit.LastDosError(), 62);
}

TEST_F(FileFixture, FileAtEndProbesWithoutMoving) {
  const int16_t handle = open("S.CMS", "ABC");
  toolkit.FileSeek(handle, 2);
  EXPECT_EQ(toolkit.FileAtEnd(handle), 0);
  // The probe reads one byte, which moves the position to 3, so it has to be moved back to 2.
  EXPECT_EQ(dos.position(handle), 2u);
  const auto reads = requestsOf(0x3F);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].cx, 1);
  EXPECT_EQ(reads[0].dx, kScratchAreaOffset);
  toolkit.FileSeek(handle, 3);
  EXPECT_EQ(toolkit.FileAtEnd(handle), -1);
  EXPECT_EQ(toolkit.LastDosFailed(), 0);
  // A bad handle also counts as the end; the error number is what tells it from a real end of
  // file.
  EXPECT_EQ(toolkit.FileAtEnd(-1), -1);
  EXPECT_EQ(toolkit.LastDosError(), 52);
}

TEST_F(FileFixture, FileCloseLeavesTheStandardDevicesOpen) {
  // These are refused by the toolkit itself: the error is set, yet no 3Eh request goes out.
  for (const int16_t handle : {int16_t{0}, int16_t{3}, int16_t{4}}) {
    toolkit.FileClose(handle);
    EXPECT_EQ(toolkit.LastDosError(), 52) << handle;
  }
  EXPECT_TRUE(requestsOf(0x3E).empty());
  toolkit.FileClose(-1);  // above 4 unsigned: DOS refuses it
  EXPECT_EQ(requestsOf(0x3E).size(), 1u);
  EXPECT_EQ(toolkit.LastDosError(), 52);
  const int16_t handle = open("S.CMS", "ABC");
  toolkit.FileClose(handle);
  EXPECT_EQ(toolkit.LastDosFailed(), 0);
  EXPECT_FALSE(dos.isOpen(static_cast<uint16_t>(handle)));
}

TEST_F(FileFixture, FileSeekRefusesOnlyHandleZero) {
  toolkit.FileSeek(0, 10);
  EXPECT_EQ(toolkit.LastDosError(), 52);
  EXPECT_TRUE(requestsOf(0x42).empty());
  // Handle 3 is not open in the fake, but requests are recorded before they are answered, so the
  // registers can be checked all the same. 0x12345 is split into CX 0x0001 and DX 0x2345.
  toolkit.FileSeek(3, 0x12345);
  const auto moves = requestsOf(0x42);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].ax, 0x4200);
  EXPECT_EQ(moves[0].bx, 3);
  EXPECT_EQ(moves[0].cx, 0x0001);
  EXPECT_EQ(moves[0].dx, 0x2345);
  const int16_t handle = open("S.CMS", "ABC");
  toolkit.FileSeek(handle, 2);
  EXPECT_EQ(dos.position(handle), 2u);
  EXPECT_EQ(toolkit.LastDosFailed(), 0);
}

TEST_F(FileFixture, FileSizeRestoresThePosition) {
  const int16_t handle = open("BIG", Pattern(70000));
  toolkit.FileSeek(handle, 5);
  // 70000 is 0x11170, so the result is right only if both DX and AX of the move to the end are
  // used.
  EXPECT_EQ(toolkit.FileSize(handle), 70000u);
  EXPECT_EQ(dos.position(handle), 5u);
  EXPECT_EQ(toolkit.LastDosFailed(), 0);
  EXPECT_EQ(toolkit.FileSize(-1), 0xFFFFFFFFu);
  EXPECT_EQ(toolkit.LastDosError(), 52);
}

TEST_F(FileFixture, FileOpenReadAsksForReadAccessOnly) {
  int16_t handle = 0;
  dos.files["S.CMS"] = "ABC";
  toolkit.FileOpenRead("S.CMS", handle);
  EXPECT_GE(handle, 5);
  ASSERT_EQ(requestsOf(0x3D).size(), 1u);
  EXPECT_EQ(requestsOf(0x3D)[0].al(), 0x00);
  toolkit.FileOpenRead("NONE.CMS", handle);
  // A failed open overwrites the handle left from the successful one.
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(toolkit.LastDosError(), 53);
}

TEST_F(FileFixture, ChangeDirectoryAsksForTheDirectoryOnly) {
  toolkit.ChangeDirectory("A:\\SONGS");
  // The directory request is bracketed by vector calls: one vector is read and set before it, and
  // a vector is set again after it.
  EXPECT_EQ(dos.functions(), (std::vector<uint8_t>{0x35, 0x25, 0x30, 0x3B, 0x25}));
  EXPECT_EQ(toolkit.LastDosFailed(), 0);
}

// Pieces of 32 KB straight into far memory, then the rest, each into the
// next 32 KB of the destination.
TEST_F(FileFixture, FileLoadFarPieces) {
  struct Case {
    const char* name;
    size_t fileSize;
    int16_t sizeCode;
    uint16_t count;
    std::vector<uint16_t> pieces;
    int16_t error;
  };
  // The total is the element size times the count. 2 * 32767 is 65534, asked for as 32768 and
  // 32766; 2 * 16384 is one whole piece and a rest of 0, which is still requested. A negative code
  // selects a size, so -1 with count 3 asks for 6 bytes. Error 62 means the file ended before the
  // total was reached.
  const Case cases[] = {
      {"a song buffer's worth", 65534, 2, 32767, {32768, 32766}, 0},
      {"whole pieces end with a 0-byte read", 32768, 2, 16384, {32768, 0}, 0},
      {"a few bytes", 10, 1, 10, {10}, 0},
      {"the file goes on beyond the total", 100, 1, 10, {10}, 0},
      {"short file", 10, 1, 20, {20}, 62},
      {"short in the second piece", 40000, 1, 50000, {32768, 17232}, 62},
      {"code -1 is 2 bytes", 100, -1, 3, {6}, 0},
      {"code -2 is 4 bytes", 100, -2, 3, {12}, 0},
      {"code -3 is 4 bytes", 100, -3, 3, {12}, 0},
      {"code -4 is 8 bytes", 100, -4, 3, {24}, 0},
      {"code -5 is no size", 100, -5, 3, {}, 83},
      {"size 0", 100, 0, 3, {}, 83},
      {"count 0", 100, 1, 0, {}, 83},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = Pattern(c.fileSize);
    dos.files["S.CMS"] = content;
    dos.requests.clear();
    toolkit.FileLoadFar("S.CMS", kLoadSegment, 0, c.sizeCode, c.count);
    EXPECT_EQ(toolkit.LastDosError(), c.error);
    std::vector<uint16_t> pieces;
    uint16_t expectedSegment = kLoadSegment;
    for (const Regs& r : requestsOf(0x3F)) {
      pieces.push_back(r.cx);
      EXPECT_EQ(r.ds, expectedSegment);
      EXPECT_EQ(r.dx, 0);
      // 0x800 paragraphs of 16 bytes are 32768 bytes, so the segment advances by one piece while
      // the offset stays 0.
      expectedSegment = static_cast<uint16_t>(expectedSegment + 0x800);
    }
    EXPECT_EQ(pieces, c.pieces);
    size_t loaded = 0;
    for (const uint16_t p : c.pieces) loaded += p;
    // The pieces are what was asked for, not what arrived: 50000 requested from a file of 40000
    // leaves 40000 bytes to compare. For a refused size the sum is 0 and nothing is compared.
    loaded = std::min(loaded, c.fileSize);
    EXPECT_EQ(memory(kLoadSegment, 0, loaded), content.substr(0, loaded));
    // This holds for the refused sizes too, so the file is already open when they are turned down.
    EXPECT_EQ(requestsOf(0x3E).size(), 1u);  // closed either way
    EXPECT_EQ(dos.functions().back(), 0x25);
  }
}

TEST_F(FileFixture, FileLoadFarNormalisesTheDestination) {
  dos.files["S.CMS"] = "0123456789";
  // A guard byte right behind the 10 bytes to be loaded; 2800h:001Ah is the same place as
  // 2000h:801Ah.
  machine.memory().write8(0x2800, 0x0010 + 10, 0xEE);
  toolkit.FileLoadFar("S.CMS", kLoadSegment, 0x8010, 1, 10);
  const auto reads = requestsOf(0x3F);
  ASSERT_EQ(reads.size(), 1u);
  // 0x8000 of the offset moves into the segment as 0x800 paragraphs and 0x0010 remains. With the
  // offset below 0x8000, a piece of 32 KB cannot run past the end of the segment.
  EXPECT_EQ(reads[0].ds, 0x2800);
  EXPECT_EQ(reads[0].dx, 0x0010);
  EXPECT_EQ(memory(kLoadSegment, 0x8010, 11), "0123456789\xEE");
}

TEST_F(FileFixture, FileLoadFarWithoutAFileClosesNothing) {
  toolkit.FileLoadFar("NONE.CMS", kLoadSegment, 0, 1, 10);
  EXPECT_EQ(toolkit.LastDosError(), 53);
  // With no handle obtained there is nothing to close, unlike the refused sizes above.
  EXPECT_TRUE(requestsOf(0x3E).empty());
  EXPECT_TRUE(requestsOf(0x3F).empty());
}

}  // namespace
}  // namespace dos
