#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "platform/dos/fixture.h"

namespace {

using dostest::DosRig;
using dostest::TempTree;
using platform::CriticalFault;
using platform::Regs;

// A program's INT 24h handler: records what DOS passed and answers.
struct Handler {
  std::vector<Regs> calls;
  std::vector<uint16_t> extendedInside;
  std::vector<Regs> openInside;
  uint8_t answer = platform::kCriticalFail;
  bool tryOpen = false;

  void install(DosRig& d) {
    platform::Machine& m = d.m();
    m.setVector(0x24, m.addService([this, &d, &m](Regs& r) {
      calls.push_back(r);
      Regs e;
      e.ax = 0x5900;
      m.interrupt(0x21, e);
      extendedInside.push_back(e.ax);
      if (tryOpen) openInside.push_back(d.named(0x3D00, "A.CMS"));
      r.setAl(answer);
    }));
  }
};

struct Rig : DosRig {
  TempTree floppy;
  Handler handler;
  explicit Rig(uint8_t major = 5) {
    tree.file("A.CMS", "abc");
    config.dos.versionMajor = major;
    config.dos.drives.push_back({'A', floppy.root(), true, ""});
    handler.install(*this);
  }
};

TEST(DosCritical, DriveNotReadyRaisesInt24WithDosRegisters) {
  Rig d;
  const Regs r = d.named(0x4E00, "A:\\*.CMS");
  ASSERT_EQ(d.handler.calls.size(), 1u);
  const Regs& in = d.handler.calls[0];
  EXPECT_EQ(in.ah() & 0x80, 0);                                     // a disk
  EXPECT_EQ(in.ah() & 0x38, 0x38);                                  // fail, retry and ignore allowed
  EXPECT_EQ(in.ah() & 0x06, 0x04);                                  // the directory area
  EXPECT_EQ(in.al(), 0);                                            // drive A:
  EXPECT_EQ(in.di & 0xFF, 0x02);                                    // drive not ready
  EXPECT_EQ(d.m().memory().read16(in.bp, in.si + 4u) & 0x8000, 0);  // a block device's header
  EXPECT_EQ(d.handler.extendedInside[0], 0x15);
  // Fail: carry with a code of the function; 59h reports 53h.
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x03);
  const Regs e = d.call(0x5900);
  EXPECT_EQ(e.ax, 0x53);
  EXPECT_EQ(e.bh(), 0x0D);
  EXPECT_EQ(e.bl(), 0x04);
  EXPECT_EQ(e.ch(), 0x01);

  struct Case {
    uint16_t function;
    const char* name;
    uint16_t code;
  };
  for (const Case& c : {Case{0x3D00, "A:\\X.CMS", 0x05}, Case{0x3B00, "A:\\", 0x03}, Case{0x3B00, "A:SUB", 0x03}}) {
    const Regs f = d.named(c.function, c.name);
    EXPECT_TRUE(f.carry()) << c.name;
    EXPECT_EQ(f.ax, c.code) << c.name;
  }
  EXPECT_EQ(d.handler.calls.size(), 4u);
  EXPECT_EQ(d.cwd(1), "");  // 47h does not touch the disk
}

TEST(DosCritical, IgnoreGoesOnAsIfNothingWasRead) {
  Rig d;
  d.handler.answer = platform::kCriticalIgnore;
  d.tree.dir("SUB");
  EXPECT_EQ(d.chdir("SUB"), 0);

  Regs r = d.named(0x3D00, "A:\\X.CMS");  // an open gives a handle that reads nothing
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(d.read(r.ax, 10), "");
  EXPECT_FALSE(d.call(0x3E00, r.ax).carry());
  EXPECT_EQ(d.chdir("A:\\SUB"), 0);  // succeeds, nothing changes
  EXPECT_EQ(d.cwd(1), "");
  EXPECT_EQ(d.find("A:\\*.*"), std::vector<std::string>{"<error 2>"});

  const int h = d.open("\\A.CMS");
  d.dos().injectCriticalError(0x3F, 0x0B);
  r = d.call(0x3F00, static_cast<uint16_t>(h), 3, DosRig::kBuffer);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(d.read(static_cast<uint16_t>(h), 3), "abc");  // the position did not move

  d.dos().injectCriticalError(0x3E, 0x0C);
  EXPECT_FALSE(d.call(0x3E00, static_cast<uint16_t>(h)).carry());
  EXPECT_EQ(d.read(static_cast<uint16_t>(h), 1), "<error 6>");  // closed all the same
  d.named(0x4E00, "*.CMS");
  d.dos().injectCriticalError(0x4F, 0x0C);
  r = d.call(0x4F00);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x12);
}

TEST(DosCritical, RetryRepeatsAndIsBounded) {
  {
    Rig d;
    d.handler.answer = platform::kCriticalRetry;
    d.dos().injectCriticalError(0x3D, 0x02);
    const int h = d.open("A.CMS");
    EXPECT_EQ(d.read(static_cast<uint16_t>(h), 3), "abc");  // the fault is used up, the retry works
    EXPECT_EQ(d.handler.calls.size(), 1u);

    // A drive that never gets ready: the handler is asked a bounded number of times, then fail.
    d.handler.calls.clear();
    EXPECT_EQ(d.open("A:\\X.CMS"), -5);
    EXPECT_EQ(d.handler.calls.size(), static_cast<size_t>(platform::kMaxCriticalRetries + 1));
    EXPECT_EQ(d.extended(), 0x53);
  }
  {
    Rig d(2);  // DOS 2 knows no fail: the endless retry ends the program
    d.handler.answer = platform::kCriticalRetry;
    try {
      d.open("A:\\X.CMS");
      FAIL() << "the program should have ended";
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.code, platform::kExitCriticalAbort);
    }
  }
}

TEST(DosCritical, AnswersThatAreNotAllowedAreConverted) {
  struct Case {
    uint8_t allowed;
    uint8_t answer;
    int result;  // -code, or 1 when the program ends
  };
  for (const Case& c : {
           Case{platform::kAllowFail, platform::kCriticalIgnore, -5},
           Case{platform::kAllowFail, platform::kCriticalRetry, -5},
           Case{platform::kAllowIgnore | platform::kAllowRetry, platform::kCriticalFail, 1},
           Case{platform::kAllowAll, 7, -5},  // an unknown answer counts as fail
           Case{platform::kAllowAll, platform::kCriticalAbort, 1},
       }) {
    Rig d;
    d.handler.answer = c.answer;
    CriticalFault f;
    f.code = 0x0C;
    f.allowed = c.allowed;
    d.dos().injectCriticalError(0x3D, f);
    int result = 0;
    try {
      result = d.open("A.CMS");
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.code, platform::kExitCriticalAbort);
      result = 1;
    }
    EXPECT_EQ(result, c.result) << "allowed " << int(c.allowed) << " answer " << int(c.answer);
    EXPECT_EQ(d.handler.calls.at(0).ah() & 0x38, c.allowed);
  }
}

TEST(DosCritical, InjectedCodesReachTheHandler) {
  Rig d;
  for (uint8_t code = 0; code <= 0x0C; ++code) d.dos().injectCriticalError(0x3D, code);
  for (uint8_t code = 0; code <= 0x0C; ++code) {
    EXPECT_EQ(d.open("A.CMS"), -5);
    EXPECT_EQ(d.handler.calls.back().di & 0xFF, code);
    EXPECT_EQ(d.handler.extendedInside.back(), 0x13 + code);
  }
  EXPECT_GT(d.open("A.CMS"), 0);  // all used up

  // The extended error that 59h gives inside the handler can be chosen too.
  CriticalFault sharing;
  sharing.code = 0x0C;
  sharing.extendedError = 0x20;
  d.dos().injectCriticalError(0x3F, sharing);
  d.read(5, 1);
  EXPECT_EQ(d.handler.extendedInside.back(), 0x20);
  EXPECT_EQ(d.handler.calls.back().ah() & 0x06, 0x06);  // the data area

  EXPECT_THROW(d.dos().injectCriticalError(0x19, 2), std::invalid_argument);
  EXPECT_THROW(d.dos().injectExtendedError(0x30, 0x20), std::invalid_argument);
}

TEST(DosCritical, OnlyCharacterFunctionsVersionAndExtendedErrorInsideTheHandler) {
  Rig d;
  d.handler.tryOpen = true;
  d.open("A:\\X.CMS");
  ASSERT_EQ(d.handler.openInside.size(), 1u);
  EXPECT_TRUE(d.handler.openInside[0].carry());
  EXPECT_EQ(d.handler.openInside[0].ax, 0x01);
  EXPECT_EQ(d.extended(), 0x53);  // the refused request did not touch the extended error
}

TEST(DosCritical, HostErrorsOfTheDeviceBecomeCriticalErrors) {
  Rig d;
  struct Case {
    uint8_t function;
    int hostErrno;
    int critical;  // the INT 24h code, -1: none
    uint16_t code;
  };
  for (const Case& c : {Case{0x3F, EIO, 0x0B, 0x05}, Case{0x3D, EIO, 0x0C, 0x05}, Case{0x3D, ENOMEDIUM, 0x02, 0x05},
                        Case{0x4E, ESTALE, 0x0C, 0x03}, Case{0x3D, EACCES, -1, 0x05},
                        Case{0x3D, ENOENT, -1, 0x03}}) {  // an open's first access reads the folder
    const int h = d.open("A.CMS");
    ASSERT_GT(h, 0);
    d.handler.calls.clear();
    d.dos().injectHostError(c.function, c.hostErrno);
    Regs r = c.function == 0x3F   ? d.call(0x3F00, static_cast<uint16_t>(h), 1, DosRig::kBuffer)
             : c.function == 0x3D ? d.named(0x3D00, "A.CMS")
                                  : d.named(0x4E00, "*.*");
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, c.code) << c.hostErrno;
    if (c.critical < 0) {
      EXPECT_TRUE(d.handler.calls.empty());
    } else {
      ASSERT_EQ(d.handler.calls.size(), 1u);
      EXPECT_EQ(d.handler.calls[0].di & 0xFF, c.critical);
    }
    d.call(0x3E00, static_cast<uint16_t>(h));
  }
}

TEST(DosCritical, ExtendedErrorsOnAChosenRequest) {
  struct Case {
    uint8_t major;
    uint16_t injected;
    uint16_t code;
  };
  for (const Case& c : {Case{5, 0x20, 0x05}, Case{5, 0x21, 0x05}, Case{3, 0x20, 0x05}, Case{5, 0x02, 0x02}}) {
    Rig d(c.major);
    d.dos().injectExtendedError(0x3D, c.injected);
    EXPECT_EQ(d.open("A.CMS"), -c.code);
    const Regs e = d.call(0x5900);
    EXPECT_EQ(e.ax, c.injected);
    if (c.injected >= 0x20) {
      EXPECT_EQ(e.bh(), 0x0A);  // locked
      EXPECT_EQ(e.bl(), 0x02);  // retry after a delay
      EXPECT_EQ(e.ch(), 0x02);  // a disk
    }
    EXPECT_GT(d.open("A.CMS"), 0);
  }
  Rig d;
  d.dos().injectExtendedError(0x3F, 0x21);
  const Regs r = d.call(0x3F00, static_cast<uint16_t>(d.open("A.CMS")), 1, DosRig::kBuffer);
  EXPECT_EQ(r.ax, 0x05);
  d.dos().injectExtendedError(0x42, 0x20);
  EXPECT_EQ(d.call(0x4200, 5).ax, 0x06);  // 42h has no access denied: its last code
}

TEST(DosCritical, Dos2AgainstDos3) {
  // DOS 2: no extended error and no PSP function; no allowed bits, ignore still taken.
  Rig d2(2);
  Regs r = d2.call(0x5900);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x01);
  EXPECT_TRUE(d2.call(0x6200).carry());
  d2.handler.answer = platform::kCriticalIgnore;
  EXPECT_GT(d2.open("A:\\X.CMS"), 0);
  EXPECT_EQ(d2.handler.calls.at(0).ah() & 0x38, 0);
  d2.handler.answer = platform::kCriticalFail;
  EXPECT_THROW(d2.open("A:\\X.CMS"), platform::ProgramExit);

  Rig d3(3);
  EXPECT_EQ(d3.call(0x6200).bx, platform::kProgramSegment);
  EXPECT_EQ(d3.open("A:\\X.CMS"), -5);
  EXPECT_EQ(d3.call(0x5900).ax, 0x53);
}

TEST(DosCritical, TheDefaultHandlerFails) {
  DosRig d;
  TempTree floppy;
  d.config.dos.drives.push_back({'A', floppy.root(), true, ""});
  EXPECT_EQ(d.open("A:\\X.CMS"), -5);
  EXPECT_EQ(d.extended(), 0x53);
}

}  // namespace
