// The sound device through SDL's disk audio driver (a device that plays in
// real time into a file): it runs only while there is something to hear.
#include "host/sound/audio_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/cms/fixture.h"
#include "platform/cms/render.h"
#include "support/temp_tree.h"

namespace {

bool WaitFor(const std::function<bool()>& done, double seconds = 5) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

platform::Song SongOf(uint16_t tickRate, std::initializer_list<uint8_t> stream) {
  return platform::checkSong(cms_test::SongBytes(tickRate, stream)).song;
}

TEST(AudioDevice, RunsWhileASongIsHeardAndSleepsOtherwise) {
  const harness::TempTree tree;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", tree.path("out.raw").c_str(), 1);
  std::string why;
  auto device = host::AudioDevice::open(why);
  ASSERT_TRUE(device) << why;
  EXPECT_FALSE(device->running());  // nothing plays yet
  EXPECT_LE(device->bufferFrames() * 1000 / device->sampleRate(), 21u);

  const uint32_t rate = device->sampleRate();
  platform::CmsSequencer sequencer(rate);
  cms_test::Capture tap;
  device->attach(sequencer, 100, &tap);

  // A 0.3 s note (octave 4, n 3: 440.4 Hz), then the end: the device plays
  // it and closes once the output has died away.
  sequencer.play(SongOf(10, {0x00, 0xFF, 0x08, 3, 0x10, 4, 0x14, 0x01, 0x42, 0xFF}), 1);
  device->wake();
  EXPECT_TRUE(device->running());
  ASSERT_TRUE(WaitFor([&] { return !device->running(); }));
  ASSERT_GT(tap.left.size(), rate * 3 / 10);
  const std::vector<float> note(tap.left.begin() + rate / 20, tap.left.begin() + rate / 4);
  EXPECT_NEAR(cms_test::MeasuredFrequency(note, rate), 440.4, 0.5);

  // A long song, paused: the device pauses; resumed: it runs again at once.
  sequencer.play(SongOf(10, {0x00, 0xFF, 0x14, 0x01, 0x80, 0x10, 0x27, 0xFF}), 1);
  device->wake();
  EXPECT_TRUE(device->running());
  sequencer.pause();
  device->wake();
  ASSERT_TRUE(WaitFor([&] { return !device->running(); }));
  sequencer.resume();
  device->wake();
  EXPECT_TRUE(device->running());
  device->suspend();
  EXPECT_FALSE(device->running());
  device->resume();
  EXPECT_TRUE(device->running());
  sequencer.stop();
  device->wake();
  EXPECT_TRUE(WaitFor([&] { return !device->running(); }));
}

TEST(AudioDevice, ADeviceGoneByTheTimeASongPlaysLeavesItSilentButInTime) {
  const harness::TempTree tree;
  tree.dir("gone");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", tree.path("gone/out.raw").c_str(), 1);
  std::string why;
  auto device = host::AudioDevice::open(why);
  ASSERT_TRUE(device) << why;
  std::filesystem::remove_all(tree.path("gone"));  // the disk driver cannot open its file again

  platform::CmsSequencer sequencer(device->sampleRate());
  cms_test::Capture tap;
  device->attach(sequencer, 100, &tap);
  sequencer.play(SongOf(10, {0x00, 0xFF, 0x14, 0x01, 0x43, 0xFF}), 1);  // 0.4 s
  const auto start = std::chrono::steady_clock::now();
  device->wake();
  EXPECT_FALSE(device->running());
  EXPECT_FALSE(device->lost().empty());
  ASSERT_TRUE(WaitFor([&] { return !sequencer.playing(); }));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(took, 0.35);  // it took the song's own time
  EXPECT_LT(took, 2.0);
  device->detach();
  EXPECT_GE(tap.left.size(), device->sampleRate() * 4 / 10);  // a recording still gets every sample
}

TEST(AudioDevice, NoDeviceSaysWhy) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string why;
  EXPECT_FALSE(host::AudioDevice::open(why));
  EXPECT_NE(why.find("no-such-driver"), std::string::npos) << why;
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
