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

TEST(OutputRule, AStreamThatTakesNothingGivesWayToAStopSignal) {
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
  std::thread later([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGTERM);
  });
  EXPECT_FALSE(out->write(std::string(1 << 20, 'x'), &stop));  // more than the pipe holds
  later.join();
  EXPECT_EQ(out->stoppedBy(), SIGTERM);
  EXPECT_EQ(stop.take(), SIGTERM);
  close(reader);
}

}  // namespace
