/*
 * Calls the DOS services through INT 21h and checks the registers, memory and exit codes they
 * leave. The tests of process data, vectors and memory blocks go through DosRig, which returns the
 * registers after each call. The console tests run a small program inside a Harness that plays
 * scripted keys; the program ends with terminate, which gives run its exit code.
 */
#include <gtest/gtest.h>

#include "platform/dos/fixture.h"
#include "support/harness.h"

namespace {

using dostest::DosRig;
using platform::Regs;

TEST(DosProgram, PspAndEnvironmentNameTheProgram) {
  for (const uint8_t major : {uint8_t{2}, uint8_t{3}, uint8_t{5}}) {
    DosRig d;
    d.config.dos.versionMajor = major;
    d.config.dos.environment = {"COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\"};
    platform::Memory& m = d.m().memory();
    const uint16_t psp = platform::kProgramSegment;
    // The word is stored low byte first, so memory holds CD 20, the INT 20h instruction at the
    // start of the PSP.
    EXPECT_EQ(m.read16(psp, 0x00), 0x20CD);
    // An empty command tail is a length of zero followed directly by a carriage return.
    EXPECT_EQ(m.read8(psp, 0x80), 0);
    EXPECT_EQ(m.read8(psp, 0x81), 0x0D);
    const uint16_t env = m.read16(psp, 0x2C);
    std::string block(64, '\0');
    m.readBlock(env, 0, block.data(), 64);
    // The length is given because the text contains zero bytes: 22 characters and a zero, 8 and a
    // zero, then the zero that closes the list make 33.
    const std::string strings("COMSPEC=Z:\\COMMAND.COM\0PATH=Z:\\\0\0", 33);
    EXPECT_EQ(block.substr(0, 33), strings);
    if (major >= 3) {
      // From DOS 3 on, a word holding 1 follows the list, and the program path starts after it at
      // 33 + 2 = 35.
      EXPECT_EQ(block.substr(33, 2), std::string("\x01\x00", 2));
      EXPECT_EQ(d.asciiz(env, 35), "Z:\\MARROW.EXE");
      EXPECT_EQ(d.call(0x6200).bx, psp);
    } else {
      EXPECT_EQ(block[33], '\0');  // DOS 2 knows no program path
    }
    const Regs v = d.call(0x3000);
    // AL carries the major version and AH the minor one.
    EXPECT_EQ(v.al(), major);
    EXPECT_EQ(v.ah(), 0);
    EXPECT_EQ(v.bx, 0);
  }
}

TEST(DosProgram, VectorsTransferAreaBellAndExit) {
  DosRig d;
  int bells = 0;
  d.m().setBellHook([&] { ++bells; });
  Regs set;
  // Function 25h takes the vector number in AL and the address in DS:DX; function 35h below hands
  // it back in ES:BX.
  set.ax = 0x2560;
  set.ds = 0x1234;
  set.dx = 0x5678;
  d.call(set);
  const Regs got = d.call(0x3560);
  EXPECT_EQ(got.es, 0x1234);
  EXPECT_EQ(got.bx, 0x5678);
  EXPECT_EQ(d.m().vector(0x60), (platform::FarPtr{0x1234, 0x5678}));

  EXPECT_EQ(d.call(0x2F00).bx, 0x0080);  // the default transfer area
  EXPECT_EQ(d.call(0x0600, 0, 0, 0x0007).al(), 0x07);
  EXPECT_EQ(bells, 1);

  const Regs unknown = d.call(0x7700);
  EXPECT_TRUE(unknown.carry());
  EXPECT_EQ(unknown.ax, 0x01);
  try {
    // Exit leaves the call by an exception, so FAIL is reached only if the service returns.
    d.call(0x4C2A);
    FAIL();
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 0x2A);
  }
}

TEST(DosProgram, MemoryBlocks) {
  DosRig d;
  // Sizes are in paragraphs of 16 bytes: 1000h * 16 = 65536.
  const Regs a = d.call(0x4800, 0x1000);  // 64 KiB
  ASSERT_FALSE(a.carry());
  EXPECT_GT(a.ax, platform::kFreeMemoryStart);
  const Regs b = d.call(0x4800, 0x0800);
  ASSERT_FALSE(b.carry());
  EXPECT_GE(b.ax, a.ax + 0x1000);  // blocks never overlap

  const Regs tooMuch = d.call(0x4800, 0xFFFF);
  EXPECT_TRUE(tooMuch.carry());
  // Error 8 means too little memory, and BX then names the largest block still free. Taking it
  // below leaves not even one paragraph.
  EXPECT_EQ(tooMuch.ax, 0x08);
  const uint16_t largest = tooMuch.bx;
  EXPECT_FALSE(d.call(0x4800, largest).carry());  // the largest block DOS named can be had
  EXPECT_TRUE(d.call(0x4800, 1).carry());

  Regs freeIt;
  freeIt.ax = 0x4900;
  freeIt.es = a.ax;
  EXPECT_FALSE(d.call(freeIt).carry());
  const Regs again = d.call(freeIt);  // no longer a block
  EXPECT_TRUE(again.carry());
  EXPECT_EQ(again.ax, 0x09);
  // The rest of memory is still taken, so a request of the same size can only land where the freed
  // block was.
  EXPECT_EQ(d.call(0x4800, 0x1000).ax, a.ax);  // its room is given out again
}

// Ctrl-C on console input: DOS prints ^C through the BIOS and issues INT 23h.
TEST(DosProgram, CtrlCOnConsoleInput) {
  // A key word has the scan code in its high byte and the character in its low byte: 2E03h is scan
  // code 2Eh with character 03h. The loop below also tries 0000h, which has to count as a break
  // too.
  constexpr uint16_t kCtrlC = 0x2E03, kA = 0x1E61;
  struct Case {
    uint16_t function;
    bool checks;
    bool echoes;
  };
  for (const Case& c : {Case{0x0100, true, true}, Case{0x0800, true, false}, Case{0x0700, false, false}}) {
    for (const uint16_t breakKey : {kCtrlC, uint16_t{0x0000}}) {
      // With an IRET handler DOS carries on and reads the next key.
      harness::Harness h;
      std::string shown;
      // Takes the place of the BIOS video service and records teletype output, so the echo and the
      // ^C can be compared as text.
      h.machine().setVector(0x10, h.machine().addService([&](Regs& r) {
        if (r.ah() == 0x0E) shown += static_cast<char>(r.al());
      }));
      h.machine().setVector(0x23, h.machine().addService([](Regs&) {}));
      h.key(breakKey).key(kA);
      Regs r;
      const int code = h.run([&](platform::Machine& m) {
        r.ax = c.function;
        m.interrupt(0x21, r);
        m.terminate(0);
      });
      EXPECT_EQ(code, 0);
      // Functions 01h and 08h swallow the break key and go on to 'a'. Function 07h does not check,
      // so it returns the key's own low byte, 03h or 00h.
      const uint8_t expected = c.checks ? 'a' : static_cast<uint8_t>(breakKey & 0xFF);
      EXPECT_EQ(r.al(), expected) << std::hex << c.function << " " << breakKey;
      EXPECT_EQ(shown, std::string(c.checks ? "^C\r\n" : "") + (c.echoes ? "a" : "")) << std::hex << c.function;

      // DOS's own handler ends the program.
      harness::Harness plain;
      plain.key(breakKey).key(kA);
      const int ended = plain.run([&](platform::Machine& m) {
        Regs q;
        q.ax = c.function;
        m.interrupt(0x21, q);
        m.terminate(0);
      });
      // Function 07h never raises INT 23h, so its program runs on to terminate(0).
      EXPECT_EQ(ended, c.checks ? platform::kExitCtrlC : 0);
    }
  }
}

TEST(DosProgram, KeysWithoutACharacterComeInTwoReads) {
  harness::Harness h;
  h.key(0x4800);  // Up
  std::vector<uint8_t> got;
  h.run([&](platform::Machine& m) {
    // The script holds a single key. The first read gives 0 to announce a key without a character,
    // and the second gives its scan code, 48h.
    for (int i = 0; i < 2; ++i) {
      Regs r;
      r.ax = 0x0800;
      m.interrupt(0x21, r);
      got.push_back(r.al());
    }
    m.terminate(0);
  });
  EXPECT_EQ(got, (std::vector<uint8_t>{0x00, 0x48}));
}

TEST(DosProgram, ConsoleHandleReadsWholeLines) {
  harness::Harness h;
  h.text("hx").key(0x0E08).text("i").key(0x1C0D).ticks(1);  // h, x, Backspace, i, Enter; then a poll finds nothing
  std::vector<std::string> reads;
  Regs poll;
  h.run([&](platform::Machine& m) {
    // The first read asks for one byte, yet DOS edits the whole line up to Enter, giving "hi" and
    // CR LF. It hands out "h" and keeps the remainder for the second read.
    for (const uint16_t count : {uint16_t{1}, uint16_t{128}}) {
      Regs r;
      r.ax = 0x3F00;
      r.bx = 0;
      r.cx = count;
      r.ds = platform::kProgramSegment;
      r.dx = 0x1000;
      m.interrupt(0x21, r);
      // AX holds the number of bytes delivered, which may be fewer than CX asked for.
      std::string s(r.ax, '\0');
      m.memory().readBlock(r.ds, r.dx, s.data(), r.ax);
      reads.push_back(s);
    }
    poll.ax = 0x0600;  // DL = FFh: input without waiting; nothing waits, so ZF is set
    poll.dx = 0x00FF;
    m.interrupt(0x21, poll);
    m.terminate(0);
  });
  EXPECT_EQ(reads, (std::vector<std::string>{"h", "i\r\n"}));
  EXPECT_TRUE(poll.zero());
}

}  // namespace
