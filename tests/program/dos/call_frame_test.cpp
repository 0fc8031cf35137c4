#include "program/dos/call_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "program/dos/error_codes.h"

#include "program/dos/toolkit.h"
#include "program/dos/fake_dos.h"
#include "platform/memory_map.h"

namespace dos {
namespace {

using platform::FarPtr;
using platform::Regs;

constexpr uint16_t kData = platform::kProgramSegment;

// A toolkit over the fake DOS, with a critical-error handler of its own
// already on INT 24h (as the program's start-up leaves one).
struct FrameFixture : ::testing::Test {
  platform::Machine machine;
  dostest::FakeDos dos{machine};
  FarPtr previousHandler = machine.addService([this](Regs&) { ++previousHandlerCalls; });
  int previousHandlerCalls = 0;
  DosToolkit toolkit{machine, kData};

  FrameFixture() {
    machine.setVector(0x24, previousHandler);
    dos.files["SONG.CMS"] = "AB\r\nCD";
  }
  std::string nameBuffer(size_t n) {
    std::string s(n, '\0');
    machine.memory().readBlock(kData, kNameBufferOffset, s.data(), static_cast<uint32_t>(n));
    return s;
  }
};

// Each routine with a critical error on one of its requests: its failure
// result, 71 from the critical error whatever DOS answers afterwards, no
// further request but LeaveDosFrame's (and FileLoadFar's close), and INT
// 24h back where it was.
TEST_F(FrameFixture, CriticalErrorAbandonsEveryRoutine) {
  struct Case {
    const char* name;
    uint8_t function;
    int nth;
    std::function<std::string(DosToolkit&)> run;
    std::string result;
    std::vector<uint8_t> after;  // requests after the interrupted one (59h: the handler's)
  };
  const auto handleOf = [](DosToolkit& t) {
    int16_t h = 0;
    t.FileOpenRead("SONG.CMS", h);
    return h;
  };
  const Case cases[] = {
      {"ChangeDirectory",
       0x3B,
       1,
       [](DosToolkit& t) {
         t.ChangeDirectory("A:\\SONGS");
         return std::string();
       },
       "",
       {0x59, 0x25}},
      {"FileOpenRead", 0x3D, 1, [&](DosToolkit& t) { return std::to_string(handleOf(t)); }, "-1", {0x59, 0x25}},
      {"FileClose",
       0x3E,
       1,
       [&](DosToolkit& t) {
         t.FileClose(handleOf(t));
         return std::string();
       },
       "",
       {0x59, 0x25}},
      {"FileAtEnd read",
       0x3F,
       1,
       [&](DosToolkit& t) { return std::to_string(t.FileAtEnd(handleOf(t))); },
       "-1",
       {0x59, 0x25}},
      {"FileAtEnd move back",
       0x42,
       1,
       [&](DosToolkit& t) { return std::to_string(t.FileAtEnd(handleOf(t))); },
       "-1",
       {0x59, 0x25}},
      {"FileReadBytes",
       0x3F,
       1,
       [&](DosToolkit& t) {
         std::string b = "xxxx";
         t.FileReadBytes(handleOf(t), b);
         return b.substr(2);
       },
       "xx",
       {0x59, 0x25}},
      {"FileSeek",
       0x42,
       1,
       [&](DosToolkit& t) {
         t.FileSeek(handleOf(t), 3);
         return std::string();
       },
       "",
       {0x59, 0x25}},
      {"FileSize position",
       0x42,
       1,
       [&](DosToolkit& t) { return std::to_string(t.FileSize(handleOf(t))); },
       "4294967295",
       {0x59, 0x25}},
      {"FileSize end",
       0x42,
       2,
       [&](DosToolkit& t) { return std::to_string(t.FileSize(handleOf(t))); },
       "4294967295",
       {0x59, 0x25}},
      {"FileSize restore",
       0x42,
       3,
       [&](DosToolkit& t) { return std::to_string(t.FileSize(handleOf(t))); },
       "4294967295",
       {0x59, 0x25}},
      {"FileReadLine read",
       0x3F,
       1,
       [&](DosToolkit& t) {
         std::string b(16, ' ');
         return "[" + t.FileReadLine(handleOf(t), b) + "]";
       },
       "[]",
       {0x59, 0x25}},
      {"FileReadLine move",
       0x42,
       1,
       [&](DosToolkit& t) {
         std::string b(16, ' ');
         return "[" + t.FileReadLine(handleOf(t), b) + "]";
       },
       "[AB]",
       {0x59, 0x25}},
      {"FileLoadFar open",
       0x3D,
       1,
       [](DosToolkit& t) {
         t.FileLoadFar("SONG.CMS", 0x2000, 0, 1, 6);
         return std::string();
       },
       "",
       {0x59, 0x25}},
      {"FileLoadFar read",
       0x3F,
       1,
       [](DosToolkit& t) {
         t.FileLoadFar("SONG.CMS", 0x2000, 0, 1, 6);
         return std::string();
       },
       "",
       {0x59, 0x3E, 0x25}},
      {"FileLoadFar close",
       0x3E,
       1,
       [](DosToolkit& t) {
         t.FileLoadFar("SONG.CMS", 0x2000, 0, 1, 6);
         return std::string();
       },
       "",
       {0x59, 0x25}},
  };
  for (const uint16_t afterCode : {uint16_t{0}, uint16_t{2}, uint16_t{0x53}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", DOS answers " + std::to_string(afterCode) + " afterwards");
      dos.raise({.function = c.function, .nth = c.nth, .code = 0x02, .afterCode = afterCode});
      dos.requests.clear();
      EXPECT_EQ(c.run(toolkit), c.result);
      EXPECT_EQ(toolkit.LastDosError(), 71);
      std::vector<uint8_t> after = c.after;
      // An open that DOS completed after being told to ignore the error
      // handed out a handle: it is closed again.
      if (c.function == 0x3D && afterCode == 0) after.insert(after.end() - 1, 0x3E);
      EXPECT_EQ(dos.functionsAfter(c.function), after);
      EXPECT_EQ(machine.vector(0x24), previousHandler);
      dos.critical.reset();
      if (c.function == 0x3D) {
        EXPECT_EQ(dos.openCount(), 0u);
      }
      toolkit.FileClose(5);  // the case's own handle, for the next case
    }
  }
  EXPECT_EQ(previousHandlerCalls, 0);
}

TEST_F(FrameFixture, HandlerIgnoresTheErrorAndKeepsTheOtherRegisters) {
  dos.raise({.function = 0x3B});
  toolkit.ChangeDirectory("A:\\");
  Regs expected = dos.criticalIn;
  expected.setAl(0);
  EXPECT_EQ(dos.criticalOut.ax, expected.ax);
  EXPECT_EQ(dos.criticalOut.bx, expected.bx);
  EXPECT_EQ(dos.criticalOut.bp, expected.bp);
  EXPECT_EQ(dos.criticalOut.si, expected.si);
  EXPECT_EQ(dos.criticalOut.di, expected.di);
  EXPECT_EQ(dos.criticalOut.es, expected.es);
  EXPECT_TRUE(dos.interruptsOnInHandler);
}

// A fresh machine with the test DOS of one version, and a file "F".
struct OnDos {
  platform::Machine machine;
  dostest::FakeDos dos;
  DosToolkit toolkit{machine, kData};
  OnDos(uint8_t major, uint16_t extended) : dos(machine, major) {
    dos.extendedError = extended;
    dos.files["F"] = "";
  }
  int16_t open() {
    int16_t handle = 0;
    toolkit.FileOpenRead("F", handle);
    return handle;
  }
};

// The handler asks for the extended error from DOS 3 on: sharing and lock
// violations have numbers of their own, anything else uses the critical
// error's entry. DOS 2 has no extended error and is not asked.
TEST(CriticalErrorHandler, ExtendedErrorOnDos3AndLater) {
  struct Case {
    uint8_t major;
    uint16_t extended;
    uint8_t code;
    uint16_t number;
  };
  const Case cases[] = {
      {3, 0x20, 0x02, 86}, {5, 0x20, 0x0C, 86}, {3, 0x21, 0x02, 85},  {5, 0x21, 0x0B, 85},
      {5, 0x15, 0x02, 71}, {5, 0x13, 0x00, 70}, {5, 0x53, 0x0D, 127}, {5, 0x53, 0xFF, 127},
      {2, 0x20, 0x02, 71}, {2, 0x21, 0x09, 27}, {2, 0x20, 0x0A, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("DOS " + std::to_string(c.major) + ", extended " + std::to_string(c.extended) + ", code " +
                 std::to_string(c.code));
    OnDos on(c.major, c.extended);
    on.dos.raise({.function = 0x3D, .code = c.code, .afterCode = 0x53});
    EXPECT_EQ(on.open(), -1);
    EXPECT_EQ(on.toolkit.LastDosError(), c.number);
    const auto asked = on.dos.functions();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 0x59), c.major >= 3 ? 1 : 0);
  }
}

// An open refused with access denied is looked at more closely from DOS 3
// on; other codes go through the table as they are.
TEST(FileOpenRead, RefinesAccessDenied) {
  struct Case {
    uint8_t major;
    uint16_t openCode;
    uint16_t extended;
    uint16_t number;
  };
  const Case cases[] = {
      {5, 5, 0x20, 86}, {3, 5, 0x21, 85}, {5, 5, 0x05, 75},   {2, 5, 0x20, 75},  {5, 2, 0x20, 53},
      {5, 3, 0x20, 76}, {5, 4, 0x20, 78}, {5, 12, 0x20, 127}, {5, 15, 0x20, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("DOS " + std::to_string(c.major) + ", open code " + std::to_string(c.openCode) + ", extended " +
                 std::to_string(c.extended));
    OnDos on(c.major, c.extended);
    on.dos.openFailure = c.openCode;
    EXPECT_EQ(on.open(), -1);
    EXPECT_EQ(on.toolkit.LastDosError(), c.number);
    // FileLoadFar's own open takes DOS's code as it is.
    on.toolkit.FileLoadFar("F", 0x2000, 0, 1, 1);
    EXPECT_EQ(on.toolkit.LastDosError(), DosErrorNumber(c.openCode));
  }
}

TEST_F(FrameFixture, NamesOfOneTo64CharactersReachDosUnchanged) {
  const std::string longest(64, 'N');
  toolkit.ChangeDirectory(longest);
  EXPECT_EQ(toolkit.LastDosFailed(), 0);
  EXPECT_EQ(nameBuffer(65), longest + '\0');
  toolkit.ChangeDirectory("SONG.CMS     ");  // trailing blanks stay: DOS ignores them
  EXPECT_EQ(nameBuffer(14), std::string("SONG.CMS     ") + '\0');

  const std::string before = nameBuffer(65);
  int16_t handle = 7;
  for (const std::string& bad : {std::string(), std::string(65, 'N')}) {
    dos.requests.clear();
    toolkit.ChangeDirectory(bad);
    EXPECT_EQ(toolkit.LastDosError(), 64);
    toolkit.FileOpenRead(bad, handle);
    EXPECT_EQ(toolkit.LastDosError(), 64);
    EXPECT_EQ(handle, -1);
    toolkit.FileLoadFar(bad, 0x2000, 0, 1, 1);
    EXPECT_EQ(toolkit.LastDosError(), 64);
    for (const uint8_t f : dos.functions()) EXPECT_TRUE(f == 0x25 || f == 0x35 || f == 0x30) << int(f);
    EXPECT_EQ(nameBuffer(65), before);
    EXPECT_EQ(machine.vector(0x24), previousHandler);
  }
}

TEST_F(FrameFixture, EachRoutineStartsWithTheErrorCleared) {
  toolkit.FileClose(3);
  EXPECT_EQ(toolkit.LastDosFailed(), -1);
  toolkit.ChangeDirectory("\\");
  EXPECT_EQ(toolkit.LastDosFailed(), 0);
  EXPECT_EQ(toolkit.LastDosError(), 0);
}

// Outside a routine's frame there is no exit path to leave through: a
// critical error shows as carry set on DOS's own answer.
TEST_F(FrameFixture, RequestWithoutResumePointReportsCarry) {
  CallFrame& frame = toolkit.frame();
  machine.setVector(0x24, frame.handlerAddress());
  dos.raise({.function = 0x3B});
  const auto reply = frame.DosRequest({.ax = 0x3B00});
  EXPECT_FALSE(reply.abandoned);
  EXPECT_TRUE(reply.failed());
  EXPECT_EQ(frame.errorNumber(), 71);
  // The flag was taken: the next request is DOS's answer as it is.
  const auto next = frame.DosRequest({.ax = 0x3B00});
  EXPECT_FALSE(next.abandoned);
  EXPECT_FALSE(next.failed());
}

}  // namespace
}  // namespace dos
