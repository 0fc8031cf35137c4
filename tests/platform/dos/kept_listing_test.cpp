// The kernel keeps each folder's listing and short names between requests:
// names stay bound to their files while the folder changes, and no change
// of the folder is ever missed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/dos/fixture.h"
#include "platform/dos/folder.h"

namespace {

using dostest::DosRig;
using platform::Regs;
using Names = std::vector<std::string>;

std::string readAll(DosRig& d, const std::string& name) {
  const int h = d.open(name);
  if (h < 0) return "<error " + std::to_string(-h) + ">";
  std::string s = d.read(static_cast<uint16_t>(h), 64);
  d.call(0x3E00, static_cast<uint16_t>(h));
  return s;
}

TEST(DosKeptListing, AnAliasStaysBoundToItsFileWhileTheFolderChanges) {
  DosRig d;
  d.tree.file("Collision name number 1.cms", "one");
  EXPECT_EQ(d.find("*.CMS"), Names{"COLLIS~1.CMS"});

  // A name that sorts first arrives: it gets the next alias, not ~1.
  d.tree.file("Collision name number 0.cms", "zero");
  EXPECT_EQ(d.find("*.CMS"), (Names{"COLLIS~1.CMS", "COLLIS~2.CMS"}));
  EXPECT_EQ(readAll(d, "COLLIS~1.CMS"), "one");
  EXPECT_EQ(readAll(d, "COLLIS~2.CMS"), "zero");

  // A removed file's alias opens nothing and is given to no other file.
  std::filesystem::remove(d.tree.path("Collision name number 1.cms"));
  d.tree.file("Collision name number 5.cms", "five");
  EXPECT_EQ(readAll(d, "COLLIS~1.CMS"), "<error 2>");
  EXPECT_EQ(d.find("*.CMS"), (Names{"COLLIS~2.CMS", "COLLIS~3.CMS"}));

  // A file that comes back has its old name again.
  d.tree.file("Collision name number 1.cms", "one again");
  EXPECT_EQ(readAll(d, "COLLIS~1.CMS"), "one again");
}

TEST(DosKeptListing, EveryChangeOfTheFolderIsSeen) {
  DosRig d;
  d.tree.file("first.cms", "1");
  EXPECT_EQ(d.find("*.CMS").size(), 1u);
  // Changes much faster than any time-stamp granule, each seen at once.
  for (int i = 0; i < 20; ++i) {
    d.tree.file("quick" + std::to_string(i) + ".cms", "q");
    ASSERT_EQ(d.find("*.CMS").size(), static_cast<size_t>(i + 2)) << i;
  }
  std::filesystem::remove(d.tree.path("quick7.cms"));
  EXPECT_EQ(readAll(d, "QUICK7.CMS"), "<error 2>");
  // A file that becomes a folder of the same name is a folder.
  std::filesystem::remove(d.tree.path("quick8.cms"));
  d.tree.dir("quick8.cms");
  EXPECT_EQ(d.find("QUICK8.CMS"), Names{"<error 2>"});
  EXPECT_EQ(d.find("QUICK8.CMS", 0x10), Names{"QUICK8.CMS"});

  // Once the folder has settled its listing is kept; a change after that
  // is seen too, and so is a file that changed in place (no change of the
  // folder at all): its size and permissions are read afresh.
  std::this_thread::sleep_for(std::chrono::seconds(platform::FolderStore::kUnsettledSeconds + 1));
  EXPECT_EQ(d.find("*.CMS").size(), 19u);
  EXPECT_EQ(d.find("*.CMS").size(), 19u);
  d.tree.file("late.cms", "l");
  EXPECT_EQ(d.find("LATE.CMS"), Names{"LATE.CMS"});
  d.tree.file("first.cms", "grown");
  EXPECT_EQ(d.find("FIRST.CMS"), Names{"FIRST.CMS"});
  EXPECT_EQ(d.m().memory().read16(DosRig::kSeg, 0x80 + 0x1A), 5);
  d.tree.mode("first.cms", 0444);
  EXPECT_EQ(d.open("FIRST.CMS", 2), -5);
  EXPECT_EQ(readAll(d, "FIRST.CMS"), "grown");

  // A folder listed while unreadable is entered once it may be read.
  d.tree.dir("shut");
  d.tree.mode("shut", 0);
  EXPECT_EQ(d.find("SHUT", 0x10), Names{"SHUT"});
  if (d.chdir("SHUT") == 0) GTEST_SKIP() << "permissions stop nobody here";
  d.tree.mode("shut", 0755);
  EXPECT_EQ(d.chdir("SHUT"), 0);
  EXPECT_EQ(d.chdir(".."), 0);
}

// Sparse files: DOS gives sizes up to FFFFFFFFh; a file of 4 GiB or more
// has no size it could give, and is neither listed nor opened.
TEST(DosKeptListing, FilesOf4GiBOrMoreAreNotThere) {
  DosRig d;
  struct Sparse {
    const char* name;
    off_t size;
  };
  for (const Sparse& s : {Sparse{"THREE.CMS", off_t{3} << 30}, Sparse{"EDGE.CMS", (off_t{1} << 32) - 1},
                          Sparse{"FOUR.CMS", off_t{1} << 32}, Sparse{"HUGE.CMS", off_t{5} << 32}}) {
    const int fd = ::open(d.tree.path(s.name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const bool sized = ::ftruncate(fd, s.size) == 0;
    ::close(fd);
    if (!sized) GTEST_SKIP() << "no sparse files of " << s.size << " bytes here";
  }
  EXPECT_EQ(d.find("*.CMS"), (Names{"EDGE.CMS", "THREE.CMS"}));
  EXPECT_EQ(d.open("FOUR.CMS"), -2);
  EXPECT_EQ(d.open("HUGE.CMS"), -2);
  struct End {
    const char* name;
    uint16_t high, low;
  };
  for (const auto& [name, high, low] : {End{"THREE.CMS", 0xC000, 0x0000}, End{"EDGE.CMS", 0xFFFF, 0xFFFF}}) {
    const int h = d.open(name);
    ASSERT_GE(h, 0) << name;
    const Regs end = d.call(0x4202, static_cast<uint16_t>(h));
    EXPECT_EQ(end.dx, high) << name;
    EXPECT_EQ(end.ax, low) << name;
    d.call(0x3E00, static_cast<uint16_t>(h));
  }
}

}  // namespace
