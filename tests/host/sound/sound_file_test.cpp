// Sound files, the recorder's ring and --render, read back with libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "host/sound/recorder.h"
#include "host/sound/song_render.h"
#include "host/sound/sound_file.h"
#include "platform/cms/fixture.h"
#include "support/temp_tree.h"

namespace {

struct Read {
  SF_INFO info{};
  std::vector<float> samples;  // interleaved
};

Read ReadBack(const std::string& path) {
  Read r;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
  if (!f) {
    ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
    return r;
  }
  r.samples.resize(static_cast<size_t>(r.info.frames * r.info.channels));
  sf_readf_float(f, r.samples.data(), r.info.frames);
  sf_close(f);
  return r;
}

// The format tag of a WAV file's fmt chunk (1: PCM), or -1.
int FormatTag(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(256, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  const size_t at = head.find("fmt ");
  if (at == std::string::npos) return -1;
  return static_cast<uint8_t>(head[at + 8]) | static_cast<uint8_t>(head[at + 9]) << 8;
}

// A ramp of stereo frames, left rising, right falling.
std::vector<float> Ramp(uint32_t frames) {
  std::vector<float> v(2 * frames);
  for (uint32_t i = 0; i < frames; ++i) {
    v[2 * i] = static_cast<float>(i % 1000) / 1000.0f - 0.5f;
    v[2 * i + 1] = -v[2 * i];
  }
  return v;
}

TEST(SoundFile, TheRecorderWritesEveryFrameInOrderAsWavOrFlac) {
  const harness::TempTree tree;
  for (const std::string name : {"take.wav", "take.FLAC"}) {
    std::string error;
    auto file = host::SoundFile::create(tree.path(name), 44100, error);
    ASSERT_TRUE(file) << error;
    const std::vector<float> ramp = Ramp(30000);
    {
      // A small ring, which wraps many times; the writer is woken for
      // every 500 frames.
      host::Recorder recorder(std::move(file), 4096, 500);
      for (uint32_t at = 0; at < 30000; at += 500) {
        recorder.take(ramp.data() + 2 * at, 500);
        // Now and then the writer catches up; the ring never overflows.
        while (at % 3000 == 0 && recorder.pendingFrames() > 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_EQ(recorder.finish(), "") << name;
    }
    const Read r = ReadBack(tree.path(name));
    EXPECT_EQ(r.info.samplerate, 44100) << name;
    EXPECT_EQ(r.info.channels, 2);
    ASSERT_EQ(r.samples.size(), ramp.size()) << name;
    for (size_t i = 0; i < ramp.size(); i += 997) EXPECT_NEAR(r.samples[i], ramp[i], 1e-4) << name << " " << i;
  }
  std::string error;
  EXPECT_FALSE(host::SoundFile::create(tree.path("take.ogg"), 44100, error));
  EXPECT_NE(error.find(".wav or .flac"), std::string::npos);
  EXPECT_FALSE(host::SoundFile::create(tree.path("no/such/folder/take.wav"), 44100, error));
}

TEST(SongRender, WritesTheSongAndRefusesWhatTheDriverRefuses) {
  const harness::TempTree tree;
  // One second at 10 ticks a second: a constant level on channel 0.
  tree.file("ONE.CMS", [] {
    const auto b = cms_test::SongBytes(10, {0x00, 0xFF, 0x49, 0xFF});
    return std::string(b.begin(), b.end());
  }());
  tree.file("BAD.CMS", [] {
    const auto b = cms_test::SongBytes(10, {0x00, 0xFF, 0x49, 0x90, 0xFF});
    return std::string(b.begin(), b.end());
  }());

  struct Case {
    const char* song;
    int repeat;
    double seconds;  // 0: none
    int status;
    const char* message;          // part of the one line on error
    double minLength, maxLength;  // seconds written
  };
  const Case cases[] = {
      {"ONE.CMS", 1, 0, 0, "", 1.0, 2.0},  // the song, then the output dies away
      {"ONE.CMS", 3, 0, 0, "", 3.0, 4.0},
      {"ONE.CMS", 3, 1.5, 0, "", 1.5, 1.5},  // cut short
      {"BAD.CMS", 1, 0, 1, "offset 131 (0083h): invalid opcode 90h; the player shows \"Error In Song\"", 0, 0},
      {"ONE.CMS", 0, 0, 1, "a repeat count of 0", 0, 0},
      {"MISSING.CMS", 1, 0, 1, "cannot read: No such file or directory", 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    host::RenderJob job;
    job.out = tree.path("out" + std::to_string(n++) + ".wav");
    job.song = tree.path(c.song);
    job.repeat = c.repeat;
    if (c.seconds > 0) job.seconds = c.seconds;
    std::ostringstream err;
    EXPECT_EQ(host::renderSong(job, err, false), c.status) << c.song << " " << c.repeat;
    if (c.status != 0) {
      EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
      EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << err.str();
      continue;
    }
    EXPECT_EQ(err.str(), "");
    const Read r = ReadBack(job.out);
    EXPECT_EQ(r.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
    EXPECT_EQ(FormatTag(job.out), 1) << "plain PCM, as every reader takes it";
    const double length = static_cast<double>(r.info.frames) / 48000;
    EXPECT_GE(length, c.minLength) << c.song << " " << c.repeat;
    EXPECT_LE(length, c.maxLength) << c.song << " " << c.repeat;
  }
}

// Past 4 GiB a WAV file is RF64, which a reader takes whole: a song of one
// long wait rendered at 192 kHz for 5,730 s (4.4 GB of zeros, which go down
// as holes where the file system has them, so the disk needs little room).
TEST(SongRender, AWavFilePast4GiBIsRf64) {
  const harness::TempTree tree;
  tree.file("WAIT.CMS", [] {
    const auto b = cms_test::SongBytes(1, {0x80, 0xFF, 0xFF, 0xFF});
    return std::string(b.begin(), b.end());
  }());
  host::RenderJob job;
  job.out = tree.path("long.wav");
  job.song = tree.path("WAIT.CMS");
  job.rate = 192000;
  job.seconds = 5730;
  std::ostringstream err;
  const int status = host::renderSong(job, err, false);
  if (status != 0 && err.str().find("No space left on device") != std::string::npos)
    GTEST_SKIP() << "the file system holds no 4.4 GB here: " << err.str();
  ASSERT_EQ(status, 0) << err.str();
  struct stat st {};
  ASSERT_EQ(stat(job.out.c_str(), &st), 0);
  std::cout << "4.4 GB of silence take " << st.st_blocks * 512 / 1000000 << " MB on disk\n";
  SF_INFO info{};
  SNDFILE* f = sf_open(job.out.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
  EXPECT_EQ(info.frames, sf_count_t{5730} * 192000);
  float last[4];
  EXPECT_EQ(sf_seek(f, info.frames - 2, SEEK_SET), info.frames - 2);
  EXPECT_EQ(sf_readf_float(f, last, 2), 2);
  sf_close(f);
  std::filesystem::remove(job.out);  // at once: 4.4 GB
}

// The highest magnitude in a file, in dB below the 16-bit full scale.
double PeakDb(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return 0;
  std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
  sf_readf_short(f, samples.data(), info.frames);
  sf_close(f);
  int peak = 0;
  for (short s : samples) peak = std::max(peak, std::abs(int{s}));
  return peak == 0 ? -1000 : 20 * std::log10(peak / 32767.0);
}

TEST(SongRender, NormalizePutsTheHighestPeakAtMinusOneDbfs) {
  const harness::TempTree tree;
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    double plainDb;  // the peak of a plain render: at most this
  };
  // A quiet voice (amplitude 3), and all twelve at full amplitude rising
  // together, which the limiter holds at -1 dBFS in a plain render.
  std::vector<uint8_t> twelve;
  for (uint8_t chip = 0; chip < 2; ++chip) {
    const auto base = static_cast<uint8_t>(chip * 0x20);
    for (uint8_t c = 0; c < 6; ++c) twelve.insert(twelve.end(), {static_cast<uint8_t>(base + c), 0xFF});
    twelve.insert(twelve.end(), {static_cast<uint8_t>(base + 0x14), 0x3F});
  }
  twelve.insert(twelve.end(), {0x49, 0xFF});
  const Case cases[] = {
      {"QUIET.CMS", {0x00, 0x33, 0x08, 200, 0x10, 0x03, 0x14, 0x01, 0x49, 0xFF}, -12},
      {"TWELVE.CMS", twelve, -0.99},
  };
  for (const Case& c : cases) {
    const auto bytes = cms_test::SongBytes(10, {});
    std::string song(bytes.begin(), bytes.end());
    song.append(c.stream.begin(), c.stream.end());
    tree.file(c.name, song);
    for (const bool normalize : {false, true}) {
      host::RenderJob job;
      job.out = tree.path(std::string(c.name) + (normalize ? ".n.wav" : ".wav"));
      job.song = tree.path(c.name);
      job.normalize = normalize;
      std::ostringstream err;
      ASSERT_EQ(host::renderSong(job, err, false), 0) << err.str();
      const double db = PeakDb(job.out);
      if (normalize)
        EXPECT_NEAR(db, -1.0, 0.001) << c.name;
      else
        EXPECT_LE(db, c.plainDb) << c.name;
    }
  }
}

}  // namespace
