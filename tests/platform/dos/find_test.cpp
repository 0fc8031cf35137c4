#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>

#include "platform/dos/fixture.h"

namespace {

using dostest::DosRig;
using platform::Regs;
using Names = std::vector<std::string>;

// A music folder as a user has it.
void musicFolder(DosRig& d) {
  d.tree.file("b.cms", "bb");
  d.tree.file("A.CMS", "a");
  d.tree.file("Zebra Song.cms", "z");
  d.tree.file("alpha beta.cms", "ab");
  d.tree.file("RO.CMS", "r");
  d.tree.mode("RO.CMS", 0444);
  d.tree.file(".secret.cms", "h");
  d.tree.file("LOCKED.CMS", "l");
  d.tree.mode("LOCKED.CMS", 0);
  d.tree.dir("X.CMS");
  d.tree.file("TUNE.ALB", "t");
  d.config.dos.drives[0].label = "MUSICDISK01";
}

TEST(DosFind, AttributeMaskDecidesWhatIsFound) {
  DosRig d;
  musicFolder(d);
  const Names files = {"A.CMS", "ALPHAB~1.CMS", "B.CMS", "LOCKED.CMS", "RO.CMS", "ZEBRAS~1.CMS"};
  const Names withHidden = {"A.CMS", "ALPHAB~1.CMS", "B.CMS", "LOCKED.CMS", "RO.CMS", "SECRET~1.CMS", "ZEBRAS~1.CMS"};
  const Names withDirs = {"A.CMS", "ALPHAB~1.CMS", "B.CMS", "LOCKED.CMS", "RO.CMS", "X.CMS", "ZEBRAS~1.CMS"};
  struct Case {
    uint8_t mask;
    Names names;
  };
  for (const Case& c : {
           Case{0x00, files},                               // normal and read-only files; unreadable ones are shown too
           Case{0x01, files}, Case{0x20, files},            // read-only and archive bits do not matter
           Case{0x02, withHidden}, Case{0x27, withHidden},  // hidden and system, never directories
           Case{0x10, withDirs}, Case{0x08, {"<error 2>"}},  // only the label, which does not match
       }) {
    EXPECT_EQ(d.find("*.CMS", c.mask), c.names) << "mask " << int(c.mask);
  }
  EXPECT_EQ(d.find("*.*", 0x08), Names{"MUSICDIS.K01"});
  EXPECT_EQ(d.find("*.*", 0x18).front(), "MUSICDIS.K01");
  EXPECT_EQ(d.find("*.ALB"), Names{"TUNE.ALB"});
  EXPECT_EQ(d.find("*.CMS"), files);  // an unchanged folder gives the same order again
}

TEST(DosFind, FindRecordAndErrors) {
  DosRig d;
  musicFolder(d);
  timeval times[2] = {{0, 0}, {0, 0}};
  struct tm tm {};
  tm.tm_year = 91;
  tm.tm_mon = 9;
  tm.tm_mday = 17;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 30;
  tm.tm_isdst = -1;
  times[0].tv_sec = times[1].tv_sec = mktime(&tm);
  ASSERT_EQ(utimes(d.tree.path("b.cms").c_str(), times), 0);

  const Regs r = d.named(0x4E00, "B.CMS", 0);
  ASSERT_FALSE(r.carry());
  platform::Memory& m = d.m().memory();
  EXPECT_EQ(m.read8(DosRig::kSeg, 0x80 + 0x15), 0x20);
  EXPECT_EQ(m.read16(DosRig::kSeg, 0x80 + 0x16), (13 << 11) | (45 << 5) | 15);
  EXPECT_EQ(m.read16(DosRig::kSeg, 0x80 + 0x18), (11 << 9) | (10 << 5) | 17);
  EXPECT_EQ(m.read16(DosRig::kSeg, 0x80 + 0x1A), 2);
  EXPECT_EQ(m.read16(DosRig::kSeg, 0x80 + 0x1C), 0);
  char name[13];
  m.readBlock(DosRig::kSeg, 0x80 + 0x1E, name, 13);
  EXPECT_EQ(std::string(name, 13), std::string("B.CMS\0\0\0\0\0\0\0\0", 13));
  d.named(0x4E00, "RO.CMS", 0);
  EXPECT_EQ(m.read8(DosRig::kSeg, 0x80 + 0x15), 0x21);

  EXPECT_EQ(d.find("*.MOD"), Names{"<error 2>"});  // the folder is there, nothing matches
  EXPECT_EQ(d.find("NOPE\\*.CMS"), Names{"<error 3>"});
  EXPECT_EQ(d.find("Q:\\*.CMS"), Names{"<error 3>"});
  EXPECT_EQ(d.find("A.CMS\\*.*"), Names{"<error 3>"});
  EXPECT_EQ(d.find(""), Names{"<error 2>"});
  EXPECT_EQ(d.find("*.CMS          "), d.find("*.CMS"));

  // Find next on a transfer area that holds no search of ours.
  d.m().memory().writeBlock(DosRig::kSeg, 0x80, std::string(43, '\x5A').data(), 43);
  const Regs next = d.call(0x4F00);
  EXPECT_TRUE(next.carry());
  EXPECT_EQ(next.ax, 0x12);
}

TEST(DosFind, SearchesInSubfoldersAndInterleavedTransferAreas) {
  DosRig d;
  d.tree.file("SONGS/ONE.CMS");
  d.tree.file("SONGS/TWO.CMS");
  d.tree.dir("SONGS/DEEP");
  d.tree.file("OTHER.CMS");
  EXPECT_EQ(d.find("songs\\*.*", 0x10), (Names{".", "..", "DEEP", "ONE.CMS", "TWO.CMS"}));
  EXPECT_EQ(d.find("\\*.*", 0x10), (Names{"OTHER.CMS", "SONGS"}));  // no dot entries at the root

  // Two searches, each with its own transfer area, go on independently.
  const auto setDta = [&](uint16_t at) { d.call(0x1A00, 0, 0, at); };
  const auto nameAt = [&](uint16_t at) { return d.asciiz(DosRig::kSeg, static_cast<uint16_t>(at + 0x1E)); };
  setDta(0x3000);
  d.named(0x4E00, "SONGS\\*.CMS", 0);
  setDta(0x3100);
  d.named(0x4E00, "*.CMS", 0);
  setDta(0x3000);
  EXPECT_FALSE(d.call(0x4F00).carry());
  EXPECT_EQ(nameAt(0x3000), "TWO.CMS");
  EXPECT_EQ(nameAt(0x3100), "OTHER.CMS");
  setDta(0x3100);
  EXPECT_TRUE(d.call(0x4F00).carry());
  const Regs dta = d.call(0x2F00);
  EXPECT_EQ(dta.es, DosRig::kSeg);
  EXPECT_EQ(dta.bx, 0x3100);
}

}  // namespace

namespace {

// The search's place in its matches is kept whole: past the 65,536th the
// search does not start over (which would never end).
TEST(DosFind, AFolderOfMoreThan65535FilesIsListedOnce) {
  DosRig d;
  constexpr int kFiles = 65'537;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = d.tree.path("F" + std::to_string(i));
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  d.putName("*.*");
  Regs r = d.call(0x4E00, 0, 0, DosRig::kName);
  int found = 0;
  while (!r.carry() && found <= kFiles) {
    ++found;
    r = d.call(0x4F00);
  }
  EXPECT_EQ(found, kFiles);
  EXPECT_EQ(r.ax, 0x12);
}

}  // namespace
