// The toolkit over the machine's own DOS and temporary host folders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/dos/toolkit.h"
#include "platform/dos/fixture.h"
#include "platform/dos/kernel.h"
#include "platform/bios/keyboard.h"
#include "platform/memory_map.h"
#include "program/dos/request_trace.h"

namespace dos {
namespace {

using platform::Regs;

constexpr uint16_t kLoadSegment = 0x2000;

// A test sets files and config first, then starts the machine, which takes config as it stands at
// that moment. Members are destroyed in reverse order, so the toolkit goes before its machine and
// the folders outlive both.
struct KernelFixture : ::testing::Test {
  dostest::TempTree c, d;
  platform::MachineConfig config;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<DosToolkit> toolkit;

  KernelFixture() {
    // A: and C: share one folder and differ in the flag: with true, A: answers with error 71 even
    // though its folder exists.
    config.dos.drives = {{'A', c.root(), true, ""}, {'C', c.root(), false, ""}, {'D', d.root(), false, ""}};
    config.dos.currentDrive = 'C';
  }
  // Each call builds a new machine from the current config, so references, vectors and injected
  // errors from an earlier machine are gone afterwards.
  DosToolkit& start() {
    toolkit.reset();  // before the machine it lives on
    machine = std::make_unique<platform::Machine>(config);
    toolkit = std::make_unique<DosToolkit>(*machine, platform::kProgramSegment);
    return *toolkit;
  }
  // Starts the machine on first use. kernel() and dos() do not, so a test that uses either of them
  // first has to call start() itself.
  DosToolkit& t() { return toolkit ? *toolkit : start(); }
  platform::DosKernel& kernel() { return machine->dos(); }
  int16_t open(const std::string& name) {
    int16_t handle = 0;
    t().FileOpenRead(name, handle);
    return handle;
  }
  // The registers go in by value and the changed copy comes back, so the caller's own set keeps
  // its request values.
  Regs dos(Regs r) {
    machine->interrupt(0x21, r);
    return r;
  }
};

TEST_F(KernelFixture, ReadsAnAlbumLineByLine) {
  c.file("ROCK.ALB", "ONE.CMS\r\nTWO.CMS\r\n\x1A");
  const int16_t handle = open("ROCK.ALB     ");  // blanks after the name, as the catalogue keeps it
  // Handles 0 to 4 are DOS's standard devices, so the first file a program opens gets 5 or more.
  ASSERT_GE(handle, 5);
  std::vector<std::string> lines;
  std::string buffer(128, ' ');
  while (t().FileAtEnd(handle) == 0) lines.push_back(t().FileReadLine(handle, buffer));
  // The third, empty line comes from the end-of-file mark: after two lines the file is not yet at
  // its end, and the next read stops at the mark.
  EXPECT_EQ(lines, (std::vector<std::string>{"ONE.CMS", "TWO.CMS", ""}));
  EXPECT_EQ(t().LastDosFailed(), 0);
  // The size counts the mark too: 9 + 9 bytes for the two lines with their CR LF, and 1 for 0x1A.
  EXPECT_EQ(t().FileSize(handle), 19u);
  t().FileClose(handle);
  EXPECT_EQ(t().LastDosFailed(), 0);
  // The handle is already closed, so a second close must report error 52 instead of passing
  // silently.
  t().FileClose(handle);
  EXPECT_EQ(t().LastDosError(), 52);
}

TEST_F(KernelFixture, OpenFailuresAndAReadOnlyFile) {
  c.file("LOCKED.CMS", "CM");
  c.mode("LOCKED.CMS", 0444);
  const int16_t handle = open("LOCKED.CMS");
  EXPECT_GE(handle, 5);  // opened for reading: the read-only attribute is no obstacle
  EXPECT_EQ(t().LastDosFailed(), 0);
  std::string buffer(2, ' ');
  t().FileReadBytes(handle, buffer);
  EXPECT_EQ(buffer, "CM");

  struct Case {
    std::string name;
    int16_t error;
  };
  // Q: is not among the configured drives and reports the same error as a missing folder, 76,
  // while a missing file in an existing folder gives 53.
  for (const Case& k : {Case{"NONE.CMS", 53}, Case{"NODIR\\X.CMS", 76}, Case{"Q:\\X.CMS", 76}, Case{"A:\\X.CMS", 71}}) {
    EXPECT_EQ(open(k.name), -1) << k.name;
    EXPECT_EQ(t().LastDosError(), k.error) << k.name;
  }
}

// A sharing or lock violation reported as access denied on an open.
TEST_F(KernelFixture, SharingAndLockViolationsOnOpen) {
  c.file("S.CMS", "CM");
  struct Case {
    uint8_t major;
    uint16_t extended;
    int16_t error;
  };
  // The extended error tells sharing (0x20) and lock (0x21) violations from plain denial (0x05).
  // DOS 2 has no call for extended errors, so there even 0x20 ends as the general 75.
  for (const Case& k : {Case{5, 0x20, 86}, Case{3, 0x21, 85}, Case{5, 0x05, 75}, Case{2, 0x20, 75}}) {
    config.dos.versionMajor = k.major;
    // The version is fixed when the machine is built, and the error has to be injected into that
    // new machine, so this order matters.
    start();
    kernel().injectExtendedError(0x3D, k.extended);
    EXPECT_EQ(open("S.CMS"), -1);
    EXPECT_EQ(t().LastDosError(), k.error) << int(k.major) << " " << k.extended;
  }
}

// Critical errors raised by the machine's DOS on each kind of request.
TEST_F(KernelFixture, CriticalErrorsOnEachKindOfRequest) {
  c.file("S.CMS", "CM\r\nXY");
  c.dir("SONGS");
  struct Case {
    uint8_t major;
    uint8_t function;
    platform::CriticalFault fault;
    int16_t error;
  };
  // Code 0x0B becomes 86 or 85 when the second field carries 0x20 or 0x21, but stays 57 on DOS 2
  // although the field is 0x20.
  const Case cases[] = {
      {5, 0x3D, {0x02, 0, platform::kAllowAll}, 71},
      {5, 0x3F, {0x02, 0, platform::kAllowAll}, 71},
      {5, 0x3B, {0x00, 0, platform::kAllowAll}, 70},
      {5, 0x3E, {0x0A, 0, platform::kAllowAll}, 25},
      {5, 0x3F, {0x0B, 0x20, platform::kAllowAll}, 86},
      {3, 0x3F, {0x0B, 0x21, platform::kAllowAll}, 85},
      {2, 0x3F, {0x0B, 0x20, 0}, 57},
      {5, 0x3D, {0x02, 0, platform::kAllowFail}, 71},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("DOS " + std::to_string(k.major) + ", function " + std::to_string(k.function));
    config.dos.versionMajor = k.major;
    start();
    // Interrupt 0x24 is DOS's critical error handler. The value is taken after the toolkit is
    // built, so the comparison below shows that the request itself left the vector as it found it.
    const platform::FarPtr before = machine->vector(0x24);
    kernel().injectCriticalError(k.function, k.fault);
    switch (k.function) {
      case 0x3B: t().ChangeDirectory("SONGS"); break;
      // FileLoadFar closes its file itself, so a fault on function 0x3E surfaces through its error
      // code. It asks for 1 x 2 bytes, which the 6-byte file can supply.
      case 0x3E: t().FileLoadFar("S.CMS", kLoadSegment, 0, 1, 2); break;
      case 0x3D: EXPECT_EQ(open("S.CMS"), -1); break;
      // For function 0x3F the open succeeds and the fault strikes the read, which must then return
      // an empty line.
      default: {
        std::string buffer(16, ' ');
        const int16_t handle = open("S.CMS");
        EXPECT_EQ(t().FileReadLine(handle, buffer), "");
      }
    }
    EXPECT_EQ(t().LastDosError(), k.error);
    EXPECT_EQ(machine->vector(0x24), before);
    // DOS went on with the open it was told to ignore: that handle is closed again.
    if (k.function == 0x3D) {
      // DOS hands out the lowest free handle, so a handle left open by the failed open would make
      // this one 6.
      EXPECT_EQ(open("S.CMS"), 5);
    }
  }
}

TEST_F(KernelFixture, ChangeDirectoryOnAnotherDriveKeepsTheCurrentDrive) {
  d.dir("SONGS");
  c.dir("MORE");
  start();
  t().ChangeDirectory("D:\\SONGS");
  EXPECT_EQ(t().LastDosFailed(), 0);
  EXPECT_EQ(dos({.ax = 0x1900}).al(), 2);  // still C:
  // Function 0x47 with DL = 4 asks for the directory of D:. It is written to DS:SI without drive
  // or leading backslash, so SONGS starts with its S at 0x8000.
  Regs cwd{.ax = 0x4700, .dx = 4, .si = 0x8000, .ds = platform::kProgramSegment};
  dos(cwd);
  EXPECT_EQ(machine->memory().read8(platform::kProgramSegment, 0x8000), 'S');
  t().ChangeDirectory("MORE                                            ");  // filled to 48
  EXPECT_EQ(t().LastDosFailed(), 0);
  t().ChangeDirectory("D:\\NONE");
  EXPECT_EQ(t().LastDosError(), 76);
  t().ChangeDirectory("A:\\");
  EXPECT_EQ(t().LastDosError(), 71);
}

TEST_F(KernelFixture, FileLoadFarReadsInPiecesAndCloses) {
  const std::string song = [] {
    std::string s(65534, '\0');
    // The first term repeats every 256 bytes; the second changes every 512, so a piece loaded at
    // the wrong place shows. Byte 0 is 0, for example, while byte 32768 is 64.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 13 + (i >> 9));
    return s;
  }();
  c.file("BIG.CMS", song);
  c.file("HALF.CMS", song.substr(0, 32768));
  start();
  struct Case {
    const char* name;
    uint16_t count;
    std::vector<uint16_t> pieces;
  };
  // The count is in items of 2 bytes: 32767 items are 65534 bytes, read as 32768 + 32766. Exactly
  // 32768 bytes still lead to a second request, for 0 bytes.
  for (const Case& k : {Case{"BIG.CMS", 32767, {32768, 32766}}, Case{"HALF.CMS", 16384, {32768, 0}}}) {
    SCOPED_TRACE(k.name);
    dostest::RequestTrace trace(*machine);
    t().FileLoadFar(k.name, kLoadSegment, 0, 2, k.count);
    EXPECT_EQ(t().LastDosFailed(), 0);
    std::vector<uint16_t> pieces;
    for (const Regs& r : trace.of(0x3F)) pieces.push_back(r.cx);
    EXPECT_EQ(pieces, k.pieces);
    const size_t n = 2u * k.count;
    std::string loaded(n, '\0');
    machine->memory().readBlock(kLoadSegment, 0, loaded.data(), static_cast<uint32_t>(n));
    EXPECT_TRUE(loaded == song.substr(0, n));
    ASSERT_EQ(trace.of(0x3E).size(), 1u);
    // Closing the traced handle once more must fail with carry set, which proves that FileLoadFar
    // had already closed it.
    const Regs close = dos({.ax = 0x3E00, .bx = trace.of(0x3E)[0].bx});
    EXPECT_TRUE(close.carry()) << "the handle was left open";
  }
  // A file shorter than asked: what was there stays in memory.
  c.file("SHORT.CMS", "CMSHORT");
  // CMSHORT fills offsets 0 to 6, so offset 7 is the first byte a short read must leave alone.
  machine->memory().write8(kLoadSegment, 7, 0xEE);
  t().FileLoadFar("SHORT.CMS", kLoadSegment, 0, 1, 100);
  EXPECT_EQ(t().LastDosError(), 62);
  std::string loaded(8, '\0');
  machine->memory().readBlock(kLoadSegment, 0, loaded.data(), 8);
  EXPECT_EQ(loaded, "CMSHORT\xEE");
}

// DOS finds Ctrl-C while it reads characters; the program goes on.
TEST_F(KernelFixture, CtrlCAndCtrlBreakDoNotEndTheProgram) {
  start();
  // Scan code 0x2E with character 3 is Ctrl-C. Function 0x0B only asks whether input is waiting,
  // but DOS checks for Ctrl-C there too.
  machine->keyboard().push(0x2E03);
  EXPECT_THROW(dos({.ax = 0x0B00}), platform::ProgramExit);  // DOS's own handler ends it

  start();
  t().IgnoreCtrlBreak(0);
  machine->keyboard().push(0x2E03);
  EXPECT_NO_THROW(dos({.ax = 0x0B00}));
  machine->keyboard().push(0x0000);  // the word the BIOS stores for Ctrl-Break
  machine->keyboard().push(0x1E61);
  // Function 0x08 waits for a character and also checks for Ctrl-C. Getting the a shows that
  // neither break key before it reaches the program as input.
  Regs read{.ax = 0x0800};
  EXPECT_NO_THROW(read = dos(read));
  EXPECT_EQ(read.al(), 'a');
}

}  // namespace
}  // namespace dos
