#include <gtest/gtest.h>

#include "platform/dos/fixture.h"

namespace {

using dostest::DosRig;
using platform::Regs;

TEST(DosFiles, OpenReadSeekCloseAsOnDos) {
  DosRig d;
  d.tree.file("ROCK.CMS", "CM0123456789");
  const int h = d.open("ROCK.CMS     ");  // padded with blanks as the program passes names
  ASSERT_EQ(h, 5);                        // 0 to 4 are the standard devices
  EXPECT_EQ(d.read(5, 4), "CM01");

  struct Seek {
    uint8_t mode;
    int32_t distance;
    uint32_t expected;
  };
  for (const Seek& s : {Seek{0, 10, 10}, Seek{1, -3, 7}, Seek{2, -1, 11}, Seek{2, 0, 12}, Seek{0, 0x12345, 0x12345}}) {
    const uint32_t u = static_cast<uint32_t>(s.distance);
    const Regs r =
        d.call(static_cast<uint16_t>(0x4200 | s.mode), 5, static_cast<uint16_t>(u >> 16), static_cast<uint16_t>(u));
    ASSERT_FALSE(r.carry());
    EXPECT_EQ((static_cast<uint32_t>(r.dx) << 16) | r.ax, s.expected) << "mode " << int(s.mode) << " " << s.distance;
  }
  EXPECT_EQ(d.read(5, 10), "");  // past the end: 0 bytes, no error
  d.call(0x4200, 5, 0, 8);
  EXPECT_EQ(d.read(5, 10), "6789");  // a short read at the end

  // Before the start is no error; the position wraps and reads give nothing.
  Regs r = d.call(0x4200, 5, 0xFFFF, 0xFFFF);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(r.dx, 0xFFFF);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(d.read(5, 4), "");

  r = d.call(0x4203, 5, 0, 0);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x01);

  EXPECT_FALSE(d.call(0x3E00, 5).carry());
  for (const uint16_t bad : {uint16_t{5}, uint16_t{19}, uint16_t{20}, uint16_t{0xFFFF}}) {
    for (const uint16_t fn : {uint16_t{0x3E00}, uint16_t{0x3F00}, uint16_t{0x4200}}) {
      r = d.call(fn, bad, 1, DosRig::kBuffer);
      EXPECT_TRUE(r.carry());
      EXPECT_EQ(r.ax, 0x06) << std::hex << fn << " handle " << bad;
    }
  }
}

TEST(DosFiles, AccessModesAndReadOnlyFiles) {
  DosRig d;
  d.tree.file("RO.CMS", "x");
  d.tree.file("RW.CMS", "y");
  d.tree.mode("RO.CMS", 0444);  // no write bit: read-only even for root

  EXPECT_EQ(d.open("RO.CMS", 0), 5);
  EXPECT_EQ(d.open("RO.CMS", 1), -5);
  EXPECT_EQ(d.open("RO.CMS", 2), -5);
  EXPECT_EQ(d.open("RW.CMS", 2), 6);
  EXPECT_EQ(d.read(6, 1), "y");
  EXPECT_EQ(d.open("RW.CMS", 1), 7);
  EXPECT_EQ(d.read(7, 1), "<error 5>");      // a handle opened for writing only
  const Regs end = d.call(0x4202, 7, 0, 0);  // its end is still the file's
  EXPECT_EQ((static_cast<uint32_t>(end.dx) << 16) | end.ax, 1u);
  for (const int sharing : {0x10, 0x20, 0x30, 0x40, 0x80})
    EXPECT_GT(d.open("RW.CMS", static_cast<uint8_t>(sharing)), 0);
  for (const int bad : {0x03, 0x07, 0x08, 0x50, 0x70})
    EXPECT_EQ(d.open("RW.CMS", static_cast<uint8_t>(bad)), -0x0C) << bad;
}

TEST(DosFiles, TwentyHandlesAndTheLowestFreeOneIsGiven) {
  DosRig d;
  d.tree.file("A.CMS", "a");
  for (int i = 5; i < 20; ++i) ASSERT_EQ(d.open("A.CMS"), i);
  EXPECT_EQ(d.open("A.CMS"), -4);
  EXPECT_EQ(d.open("NOPE.CMS"), -4);  // DOS takes a handle before it looks
  d.call(0x3E00, 9);
  EXPECT_EQ(d.open("A.CMS"), 9);
  EXPECT_EQ(d.m().memory().read8(DosRig::kSeg, 0x18 + 9), 9);  // the PSP's table follows
  // Standard handles can be closed and their numbers reused.
  EXPECT_FALSE(d.call(0x3E00, 3).carry());
  EXPECT_EQ(d.open("A.CMS"), 3);
}

TEST(DosFiles, RefusalsGiveTheFunctionsCodes) {
  DosRig d;
  d.tree.file("SONGS/A.CMS", "a");
  d.tree.file("SECRET.CMS", "s");
  d.tree.mode("SECRET.CMS", 0);
  d.tree.dir("LOCKED");
  d.tree.file("LOCKED/B.CMS", "b");
  d.tree.mode("LOCKED", 0);

  struct Case {
    const char* name;
    int result;  // handle, or minus the error code
    uint16_t extended;
  };
  for (const Case& c : {
           Case{"SONGS\\A.CMS", 5, 0},
           Case{"c:/songs/a.cms", 6, 0},
           Case{"SONGS", -5, 5},
           Case{"NOPE.CMS", -2, 2},
           Case{"NOPE\\A.CMS", -3, 3},
           Case{"SONGS\\A.CMS\\X", -3, 3},
           Case{"Q:\\A.CMS", -3, 0x0F},
           Case{"SECRET.CMS", -5, 5},  // unreadable: refused, not missing
           Case{"LOCKED\\B.CMS", -5, 5},
           Case{"NUL", 7, 0},
       }) {
    EXPECT_EQ(d.open(c.name), c.result) << c.name;
    if (c.extended != 0) {
      EXPECT_EQ(d.extended(), c.extended) << c.name;
    }
  }
  EXPECT_EQ(d.read(7, 10), "");  // NUL reads nothing
}

TEST(DosFiles, BadNamesGiveDosErrorsNeverAHostFile) {
  DosRig d;
  d.tree.file("MNT/INSIDE.TXT", "inside");
  d.tree.file("SECRET.TXT", "secret");
  d.tree.dir("MNT/SUB");
  d.tree.link("../SECRET.TXT", "MNT/OUT.TXT");  // points out of the mount
  d.tree.link(d.tree.root(), "MNT/OUTDIR");     // a folder out of the mount
  d.tree.link("INSIDE.TXT", "MNT/IN.TXT");      // stays inside
  d.config.dos.drives[0].hostPath = d.tree.path("MNT");

  const std::string longName(200, 'A');
  const std::vector<std::string> names = {
      "",
      "            ",
      "A:B",
      "ROCK\xFF.CMS",
      "\xFF",
      "RO<K.CMS",
      "RO:K.CMS",
      longName,
      "ROCK.CMS.X",
      "..\\SECRET.TXT",
      "..\\..\\..\\SECRET.TXT",
      "C:\\..\\SECRET.TXT",
      "SUB/../../SECRET.TXT",
      "/" + d.tree.path("SECRET.TXT"),
      d.tree.path("SECRET.TXT"),
      "OUT.TXT",
      "OUTDIR\\SECRET.TXT",
      "SUB\\\\..\\SECRET.TXT",
      "*.TXT",
      "INSIDE.T?T",
      "SUB\\",
      "\\\\SECRET.TXT",
      "1:\\SECRET.TXT",
  };
  for (const std::string& n : names) {
    const int h = d.open(n);
    EXPECT_LT(h, 0) << n;
    EXPECT_TRUE(h == -2 || h == -3) << n << " gave " << h;
  }
  // What may be opened stays inside: the 0 byte ends a name, .. stops at the root.
  d.putName(std::string("INSIDE.TXT\0/../SECRET.TXT", 25));
  Regs r = d.call(0x3D00, 0, 0, DosRig::kName);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(d.read(r.ax, 20), "inside");
  EXPECT_EQ(d.read(static_cast<uint16_t>(d.open("..\\..\\INSIDE.TXT")), 20), "inside");
  EXPECT_EQ(d.read(static_cast<uint16_t>(d.open("IN.TXT")), 20), "inside");
  EXPECT_EQ(d.chdir("OUTDIR"), 3);
}

TEST(DosFiles, SymlinkLoopsAndSwappedFoldersStayInsideTheMount) {
  DosRig d;
  d.tree.file("OUTSIDE/SECRET.TXT", "secret");
  d.tree.file("MNT/SUB/TUNE.CMS", "tune");
  d.tree.file("MNT/IN.TXT", "inside");
  d.tree.link("SELF", "MNT/SELF");  // a link to itself
  d.tree.link("PONG", "MNT/PING");  // two links to each other
  d.tree.link("PING", "MNT/PONG");
  d.tree.link(".", "MNT/HERE");  // a folder link back to the mount's root
  d.config.dos.drives[0].hostPath = d.tree.path("MNT");

  using Names = std::vector<std::string>;
  EXPECT_EQ(d.find("*.*", 0x10), (Names{"HERE", "IN.TXT", "SUB"}));
  for (const char* name : {"SELF", "PING", "PONG\\X"}) {
    EXPECT_LT(d.open(name), 0) << name;
    EXPECT_NE(d.chdir(name), 0) << name;
  }
  EXPECT_EQ(d.chdir("HERE\\HERE\\HERE\\SUB"), 0);  // a way round inside is fine
  EXPECT_EQ(d.cwd(), "HERE\\HERE\\HERE\\SUB");
  EXPECT_EQ(d.chdir("\\SUB"), 0);

  // The current folder is swapped for a link out of the mount; so is a file.
  namespace fs = std::filesystem;
  fs::rename(d.tree.path("MNT/SUB"), d.tree.path("OLDSUB"));
  d.tree.link(d.tree.path("OUTSIDE"), "MNT/SUB");
  fs::remove(d.tree.path("MNT/IN.TXT"));
  d.tree.link(d.tree.path("OUTSIDE/SECRET.TXT"), "MNT/IN.TXT");
  EXPECT_EQ(d.find("*.*"), (Names{"<error 3>"}));
  EXPECT_LT(d.open("SECRET.TXT"), 0);
  EXPECT_LT(d.open("\\SUB\\SECRET.TXT"), 0);
  EXPECT_LT(d.open("\\IN.TXT"), 0);
  EXPECT_NE(d.chdir("\\SUB"), 0);
  EXPECT_EQ(d.chdir("\\"), 0);
  EXPECT_EQ(d.find("*.*", 0x10), (Names{"HERE"}));
}

TEST(DosFiles, LongHostNamesAreReachedByTheirAliases) {
  DosRig d;
  d.tree.file("My Music/Long Song Name.cms", "long");
  d.tree.file("My Music/rock.cms", "lower");
  d.tree.file("My Music/ROCK.CMS", "upper");
  d.tree.file("My Music/Café.cms", "utf8");
  EXPECT_EQ(d.read(static_cast<uint16_t>(d.open("MYMUSI~1\\LONGSO~1.CMS")), 9), "long");
  EXPECT_EQ(d.read(static_cast<uint16_t>(d.open("mymusi~1\\rock.cms")), 9), "upper");
  EXPECT_EQ(d.read(static_cast<uint16_t>(d.open("MYMUSI~1\\ROCK~1.CMS")), 9), "lower");
  EXPECT_EQ(d.read(static_cast<uint16_t>(d.open("MYMUSI~1\\CAF_~1.CMS")), 9), "utf8");
  EXPECT_EQ(d.open("MYMUSI~1\\Long Song Name.cms"), -2);  // the host name is no DOS name
}

}  // namespace
