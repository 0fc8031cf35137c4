/*
 * Drives the DOS directory calls of an emulated machine through interrupt 21h, over temporary host
 * folders mounted as drives. Each test fills a tree and the configuration first, because the rig
 * builds its machine from that configuration at the first call. After that, the current directory
 * lives in the machine, so every check depends on the changes made before it.
 */
#include <gtest/gtest.h>

#include "platform/dos/fixture.h"

namespace {

using dostest::DosRig;
using dostest::TempTree;
using platform::Regs;

TEST(DosDirectory, CurrentDirectoryPerDriveAndTheCurrentDriveStays) {
  DosRig d;
  TempTree other;
  d.tree.dir("MUSIC/CMS");
  d.tree.dir("My Music");
  other.dir("SONGS");
  d.config.dos.drives.push_back({'D', other.root(), false, ""});

  // Function 19h counts drives from 0, so C: is 2; function 47h counts from 1 and takes 0 as the
  // current drive, so below C: is 3 and D: is 4.
  EXPECT_EQ(d.call(0x1900).al(), 2);
  EXPECT_EQ(d.cwd(), "");  // at the root: empty
  struct Step {
    const char* path;
    uint16_t error;
    const char* cwd;
  };
  // The steps share one machine and their order matters: each path starts from the directory the
  // last step left, and a refused one must leave it unchanged.
  for (const Step& s : {
           Step{"MUSIC", 0, "MUSIC"},
           Step{"cms", 0, "MUSIC\\CMS"},
           Step{"..", 0, "MUSIC"},
           Step{"..\\..\\..", 0, ""},  // .. at the root stays at the root
           Step{"/music/./cms/", 0, "MUSIC\\CMS"},
           Step{"\\", 0, ""},
           Step{"C:\\MUSIC                                        ", 0, "MUSIC"},  // padded to 48
           Step{"MYMUSI~1", 3, "MUSIC"},                                           // relative to MUSIC
           Step{"\\MYMUSI~1", 0, "MYMUSI~1"},
           Step{"\\NOPE", 3, "MYMUSI~1"},
           Step{"", 3, "MYMUSI~1"},
           Step{"   ", 3, "MYMUSI~1"},
           Step{"Q:\\", 3, "MYMUSI~1"},
           Step{"\\MUSIC\\\\CMS", 3, "MYMUSI~1"},
           Step{"C:", 0, "MYMUSI~1"},
       }) {
    EXPECT_EQ(d.chdir(s.path), s.error) << s.path;
    EXPECT_EQ(d.cwd(), s.cwd) << s.path;
  }
  EXPECT_EQ(d.chdir("D:\\SONGS"), 0);
  EXPECT_EQ(d.call(0x1900).al(), 2);  // the current drive does not change
  EXPECT_EQ(d.cwd(), "MYMUSI~1");
  EXPECT_EQ(d.cwd(4), "SONGS");
  EXPECT_EQ(d.cwd(3), "MYMUSI~1");
  const Regs bad = d.call(0x4700, 0, 0, 9);  // I: is not mounted
  EXPECT_TRUE(bad.carry());
  EXPECT_EQ(bad.ax, 0x0F);
  Regs ok;
  ok.ax = 0x4700;
  ok.ds = DosRig::kSeg;
  ok.si = DosRig::kBuffer;
  EXPECT_EQ(d.call(ok).ax, 0x0100);
}

TEST(DosDirectory, LimitsAndRefusals) {
  DosRig d;
  d.tree.file("FILE.CMS");
  d.tree.dir("LOCKED");
  d.tree.mode("LOCKED", 0);
  // 7 levels of 8 characters: 62 with the backslashes; one more is too deep.
  std::string deep;
  for (int i = 0; i < 8; ++i) deep += (i ? "/" : "") + std::string("DDDDDDD") + char('0' + i);
  d.tree.dir(deep);
  std::string dos = deep;
  for (char& c : dos)
    if (c == '/') c = '\\';

  EXPECT_EQ(d.chdir("FILE.CMS"), 3);
  // Refused, not missing: AX carries a code of the function, 59h the real one.
  EXPECT_EQ(d.chdir("LOCKED"), 3);
  // Read straight after the refusal, before another call can replace the stored error.
  EXPECT_EQ(d.extended(), 5);
  EXPECT_EQ(d.find("LOCKED\\*.*"), std::vector<std::string>{"<error 18>"});
  EXPECT_EQ(d.extended(), 5);
  // The 63 characters are seven levels, 7 * 8 + 6 = 62, plus a trailing backslash, which the
  // reported directory drops.
  EXPECT_EQ(d.chdir("\\" + dos.substr(0, 63)), 0);
  EXPECT_EQ(d.cwd().size(), 62u);
  EXPECT_EQ(d.chdir("DDDDDDD7"), 3);  // would be 71 characters
  EXPECT_EQ(d.chdir("\\" + std::string(64, 'A')), 3);
  EXPECT_EQ(d.chdir(std::string(65, ' ')), 3);
}

TEST(DosDirectory, StartsInTheConfiguredDirectory) {
  DosRig d;
  d.tree.dir("Songs/Rock");
  d.config.dos.currentDirectory = "songs\\rock";
  EXPECT_EQ(d.cwd(), "SONGS\\ROCK");
  // A start that can't be entered falls back to the root, not to its deepest existing parent:
  // SONGS\NOPE doesn't end in SONGS.
  for (const char* start : {"NOPE", "\\", "", "SONGS\\NOPE"}) {
    DosRig e;
    e.tree.dir("SONGS");
    e.config.dos.currentDirectory = start;
    EXPECT_EQ(e.cwd(), "") << start;
  }
  DosRig f;
  f.tree.dir("SONGS");
  f.config.dos.currentDirectory = "\\SONGS";
  EXPECT_EQ(f.cwd(), "SONGS");
}

}  // namespace
