// The output rule from the inside: what is not committed never replaces the
// old file, and a stream that takes nothing gives way to a stop signal.
#include "base/output_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "base/stop_signals.h"
#include "support/temp_tree.h"

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t filesIn(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(OutputRule, OnlyACommittedFileReplacesTheOldOne) {
  const harness::TempTree tree;
  tree.file("song.cms", "old");
  const std::string path = tree.path("song.cms");
  std::string error;
  {
    auto out = base::OutputFile::open(path, error);
    ASSERT_TRUE(out) << error;
    EXPECT_FALSE(out->streamed());
    ASSERT_TRUE(out->write("half of it"));
    EXPECT_EQ(filesIn(tree.root()), 2u);  // the old file and the temporary one
  }                                       // ended before its commit: a crash, an exception, a failed write
  EXPECT_EQ(contents(path), "old");
  EXPECT_EQ(filesIn(tree.root()), 1u);
  auto out = base::OutputFile::open(path, error);
  ASSERT_TRUE(out && out->write("new") && out->commit());
  EXPECT_EQ(contents(path), "new");
  EXPECT_EQ(filesIn(tree.root()), 1u);
  EXPECT_FALSE(base::OutputFile::open(tree.root(), error));
  EXPECT_EQ(error, "is a folder");
}

// A stream that takes nothing gives way to a stop signal, and to a program
// that is ending and stops waiting from another thread.
TEST(OutputRule, AStreamThatTakesNothingGivesWayToAStopSignalOrAnEnd) {
  for (const bool signal : {true, false}) {
    SCOPED_TRACE(signal ? "a stop signal" : "the program ending");
    const harness::TempTree tree;
    const std::string fifo = tree.path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // there, never reading
    ASSERT_GE(reader, 0);
    base::StopSignals stop;
    std::string error;
    auto out = base::OutputFile::open(fifo, error);
    ASSERT_TRUE(out) << error;
    EXPECT_TRUE(out->streamed());
    // Made after the signals are held back, so it holds them back too.
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (signal)
        kill(getpid(), SIGTERM);
      else
        out->stopWaiting();
    });
    EXPECT_FALSE(out->write(std::string(1 << 20, 'x'), &stop));  // more than the pipe holds
    later.join();
    EXPECT_EQ(out->stoppedBy(), signal ? SIGTERM : 0);
    EXPECT_EQ(stop.take(), signal ? SIGTERM : 0);
    EXPECT_FALSE(out->write("more", &stop));  // and every write after it
    close(reader);
  }
}

// A set of files is put in place whole or not at all: a name that cannot
// be written anywhere in the set, or a stop signal while one is written,
// leaves every old file as it was and no temporary file.
TEST(OutputRule, ASetOfFilesIsPutInPlaceWholeOrNotAtAll) {
  struct Case {
    const char* what;
    const char* blocked;  // a folder in the way of this name, if any
    bool stopped;         // a stop signal comes while the last file is written
  };
  for (const Case& c : {Case{"a folder in the way of the last part", "C3", false},
                        Case{"a folder in the way of the first", "C1", false}, Case{"a stop signal", nullptr, true}}) {
    SCOPED_TRACE(c.what);
    const harness::TempTree tree;
    for (const char* name : {"C1", "C2", "C3"}) tree.file(name, std::string("old ") + name);
    if (c.blocked) {
      std::filesystem::remove(tree.path(c.blocked));
      tree.dir(c.blocked);
    }
    const std::string big(1 << 20, 'x');
    std::vector<base::FileContent> files = {{tree.path("C1"), "new C1"},
                                            {tree.path("C2"), "new C2"},
                                            {tree.path("C3"), "new C3"},
                                            {tree.path("ALB"), "new album"}};
    int reader = -1;
    std::thread later;
    sigset_t saved;
    pthread_sigmask(SIG_SETMASK, nullptr, &saved);
    if (c.stopped) {
      // The last file a FIFO that is never read: its write waits until the
      // signal comes.
      ASSERT_EQ(mkfifo(tree.path("ALB").c_str(), 0600), 0);
      reader = open(tree.path("ALB").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      files.back().bytes = big;
      sigset_t term;
      sigemptyset(&term);
      sigaddset(&term, SIGTERM);
      pthread_sigmask(SIG_BLOCK, &term, nullptr);  // kept from the signal's thread too
      later = std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(getpid(), SIGTERM);
      });
    }
    const base::WriteOutcome outcome = base::writeWholeFiles(files);
    if (later.joinable()) later.join();
    if (reader >= 0) close(reader);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.path, c.stopped ? tree.path("ALB") : tree.path(c.blocked));
    EXPECT_EQ(outcome.stoppedBy, c.stopped ? SIGTERM : 0);
    for (const char* name : {"C1", "C2", "C3"})
      if (!c.blocked || std::string(name) != c.blocked) {
        EXPECT_EQ(contents(tree.path(name)), std::string("old ") + name);
      }
    EXPECT_EQ(filesIn(tree.root()), c.stopped ? 4u : 3u);
    if (!c.stopped) {
      EXPECT_FALSE(std::filesystem::exists(tree.path("ALB")));
    }
  }
}

TEST(OutputRule, AWholeSetReplacesEveryFileAndLeavesHardLinksTheOldContent) {
  const harness::TempTree tree;
  tree.file("C1", "old C1");
  ASSERT_EQ(link(tree.path("C1").c_str(), tree.path("other").c_str()), 0);
  tree.file("C2", "old C2");
  ASSERT_TRUE(tree.mode("C2", 06750));  // as far as this user may set it
  const base::WriteOutcome outcome =
      base::writeWholeFiles({{tree.path("C1"), "new C1"}, {tree.path("C2"), "new C2"}, {tree.path("ALB"), "album"}});
  ASSERT_FALSE(outcome.error) << *outcome.error;
  EXPECT_EQ(contents(tree.path("C1")), "new C1");
  EXPECT_EQ(contents(tree.path("C2")), "new C2");
  EXPECT_EQ(contents(tree.path("ALB")), "album");
  EXPECT_EQ(contents(tree.path("other")), "old C1");  // a new inode; the other name keeps the old one
  EXPECT_EQ(filesIn(tree.root()), 4u);
  struct stat st {};
  ASSERT_EQ(stat(tree.path("C2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);  // the mode kept, never setuid or setgid
}

// An output is refused when it is one of its inputs by any path, and only
// then.
TEST(OutputRule, AnOutputThatIsAnInputIsRefusedByAnyPath) {
  const harness::TempTree tree;
  tree.file("in/A.CMS", "song");
  tree.file("in/B.CMS", "song");
  tree.link("in/A.CMS", "link.wav");
  tree.link("link.wav", "link2.wav");
  tree.link("missing", "dangling.wav");
  ASSERT_EQ(link(tree.path("in/A.CMS").c_str(), tree.path("hard.wav").c_str()), 0);
  struct Case {
    const char* output;
    bool refused;
  };
  for (const Case& c :
       {Case{"in/A.CMS", true}, Case{"in/../in/A.CMS", true}, Case{"link.wav", true}, Case{"link2.wav", true},
        Case{"hard.wav", true}, Case{"in/B.CMS", false}, Case{"new.wav", false}, Case{"dangling.wav", false}}) {
    SCOPED_TRACE(c.output);
    const auto refused =
        base::outputIsAnInput(tree.path(c.output), {tree.path("in/B.CMS.none"), tree.path("in/A.CMS")});
    EXPECT_EQ(refused.has_value(), c.refused);
    if (refused) {
      EXPECT_NE(refused->find("in/A.CMS"), std::string::npos) << *refused;
    }
  }
  EXPECT_EQ(contents(tree.path("in/A.CMS")), "song");
}

}  // namespace
