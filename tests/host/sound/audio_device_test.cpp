// The sound device through SDL's disk audio driver (a device that plays in
// real time into a file): it is open only while there is something to
// hear, its callback never waits for the requests' lock, and a device
// that cannot be had is tried again while the song goes on in time.
#include "host/sound/audio_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/cms/fixture.h"
#include "platform/cms/render.h"
#include "support/temp_tree.h"

namespace {

using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& done, double seconds = 5) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

platform::Song SongOf(uint16_t tickRate, std::initializer_list<uint8_t> stream) {
  return platform::checkSong(cms_test::SongBytes(tickRate, stream)).song;
}

// A note (octave 4, n 3: 440.4 Hz) at full amplitude held for `tenths` of
// a second (1 to 64), then the end.
platform::Song Note(uint8_t tenths) {
  return SongOf(10, {0x00, 0xFF, 0x08, 3, 0x10, 4, 0x14, 0x01, static_cast<uint8_t>(0x3F + tenths), 0xFF});
}

// Counts what the device plays and keeps the left side of the first
// `room` frames; safe to read while the audio thread writes.
class Tap final : public platform::StereoSink {
 public:
  explicit Tap(size_t room = 48000 * 4) : left_(room) {}
  void take(const float* interleaved, uint32_t frames) override {
    const uint64_t at = frames_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < frames && at + i < left_.size(); ++i) left_[at + i] = interleaved[2 * i];
    frames_.store(at + frames, std::memory_order_release);
  }
  uint64_t frames() const { return frames_.load(std::memory_order_acquire); }
  std::vector<float> left(size_t from, size_t to) const {
    return std::vector<float>(left_.begin() + static_cast<std::ptrdiff_t>(from),
                              left_.begin() + static_cast<std::ptrdiff_t>(to));
  }

 private:
  std::vector<float> left_;
  std::atomic<uint64_t> frames_{0};
};

// SDL's disk driver writing to `file`; a fresh device and sequencer.
struct DiskRig {
  explicit DiskRig(const std::string& file) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    device = std::make_unique<host::AudioDevice>();
    sequencer = std::make_unique<platform::CmsSequencer>(device->sampleRate());
    device->attach(*sequencer, 100, &tap);
  }
  ~DiskRig() { device->detach(); }
  void play(platform::Song song) {
    sequencer->play(std::move(song), 1);
    device->wake();
  }
  Tap tap;
  std::unique_ptr<host::AudioDevice> device;
  std::unique_ptr<platform::CmsSequencer> sequencer;
};

TEST(AudioDevice, IsOpenOnlyWhileSomethingIsToBeHeard) {
  const harness::TempTree tree;
  DiskRig rig(tree.path("out.raw"));
  host::AudioDevice& device = *rig.device;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(device.running());  // nothing to play: nothing open
  EXPECT_FALSE(std::filesystem::exists(tree.path("out.raw")));

  // A 0.3 s note: heard in tune, then the device closes soon after.
  const uint32_t rate = device.sampleRate();
  rig.play(Note(3));
  ASSERT_TRUE(WaitFor([&] { return device.running(); }, 1));
  ASSERT_TRUE(WaitFor([&] { return !device.running(); }, 2.5));
  ASSERT_GT(rig.tap.frames(), rate * 3 / 10);
  EXPECT_NEAR(cms_test::MeasuredFrequency(rig.tap.left(rate / 20, rate / 4), rate), 440.4, 0.5);
  EXPECT_EQ(device.underruns(), 0u);
  EXPECT_TRUE(device.missing().empty());

  // A long song: pausing closes the device, resuming opens it again, and
  // a stop while paused leaves it closed; job control likewise.
  rig.play(Note(64));
  ASSERT_TRUE(WaitFor([&] { return device.running(); }, 1));
  rig.sequencer->pause();
  device.wake();
  ASSERT_TRUE(WaitFor([&] { return !device.running(); }, 2));
  const uint64_t heard = rig.tap.frames();
  rig.sequencer->resume();
  device.wake();
  ASSERT_TRUE(WaitFor([&] { return device.running(); }, 0.5));
  device.suspend();
  ASSERT_TRUE(WaitFor([&] { return !device.running(); }, 1));
  device.resume();
  ASSERT_TRUE(WaitFor([&] { return device.running(); }, 0.5));
  EXPECT_TRUE(WaitFor([&] { return rig.tap.frames() > heard + rate / 5; }, 1));
  rig.sequencer->pause();
  device.wake();
  ASSERT_TRUE(WaitFor([&] { return !device.running(); }, 2));
  rig.sequencer->stop();
  device.wake();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(device.running());
  EXPECT_EQ(device.underruns(), 0u);
}

TEST(AudioDevice, SilencedVoicesAreTakenUpAtTheNextBufferAndBroughtBack) {
  const harness::TempTree tree;
  DiskRig rig(tree.path("out.raw"));
  const uint32_t rate = rig.device->sampleRate();
  rig.play(Note(64));
  ASSERT_TRUE(WaitFor([&] { return rig.tap.frames() > rate / 2; }, 2));
  // The tone's level in 2048 frames from `at` (the silenced voice's step
  // to 0 leaves a DC that dies away slowly: the tone is what counts).
  const auto toneAt = [&](uint64_t at) {
    return cms_test::AmplitudesAt(rig.tap.left(at, at + 2048), rate, {440.4}, 2048)[0];
  };
  const uint64_t asked = rig.tap.frames();
  const double before = toneAt(asked - 2048);
  rig.device->setSilencedVoices(0x001);
  ASSERT_TRUE(WaitFor([&] { return rig.tap.frames() > asked + rate / 5; }, 2));
  // At most one buffer was being made when the request came; the next one has it.
  uint64_t quiet = asked;
  while (quiet < asked + rate / 10 && toneAt(quiet) > before * 0.01) quiet += 256;
  EXPECT_LE(quiet, asked + 2 * host::AudioDevice::kBufferFrames + 256) << "not within the next buffer";
  EXPECT_LT(toneAt(asked + rate / 10), before * 0.01) << "not silent from there on";
  const uint64_t back = rig.tap.frames();
  rig.device->setSilencedVoices(0);
  ASSERT_TRUE(WaitFor([&] { return rig.tap.frames() > back + rate / 2; }, 2));
  EXPECT_NEAR(cms_test::MeasuredFrequency(rig.tap.left(back + rate / 10, back + rate / 2), rate), 440.4, 0.5);
}

TEST(AudioDevice, TheCallbackRendersWhileTheRequestsLockIsHeld) {
  const harness::TempTree tree;
  DiskRig rig(tree.path("out.raw"));
  rig.play(Note(64));
  ASSERT_TRUE(WaitFor([&] { return rig.device->running(); }, 1));
  {
    // As if the program's thread were busy inside a request.
    const auto hold = rig.sequencer->holdRequests();
    const uint64_t before = rig.tap.frames();
    EXPECT_TRUE(WaitFor([&] { return rig.tap.frames() > before + rig.device->sampleRate() / 4; }, 2))
        << "the callback stopped while the lock was held";
  }
  rig.sequencer->stop();
  rig.device->wake();
}

TEST(AudioDevice, ADeviceThatCannotBeHadIsTriedAgainWhileTheSongGoesOnInTime) {
  const harness::TempTree tree;
  tree.dir("gone");
  DiskRig rig(tree.path("gone/out.raw"));
  std::filesystem::remove_all(tree.path("gone"));  // the disk driver cannot open its file

  const auto start = Clock::now();
  rig.play(Note(40));  // 4 s
  ASSERT_TRUE(WaitFor([&] { return !rig.device->missing().empty(); }, 1));
  EXPECT_FALSE(rig.device->running());
  EXPECT_TRUE(rig.sequencer->playing());
  EXPECT_FALSE(rig.device->opened());

  // Back after a second: the device is tried again within two seconds and
  // the song is heard from where it has got to.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  tree.dir("gone");
  const auto back = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return rig.device->running(); }, 3));
  EXPECT_LT(SecondsSince(back), host::AudioDevice::kRetry.count() / 1000.0 + 0.3);
  EXPECT_TRUE(rig.device->opened());
  ASSERT_TRUE(WaitFor([&] { return !rig.sequencer->playing(); }, 5));
  EXPECT_NEAR(SecondsSince(start), 4.0, 0.25);  // it took the song's own time
  // A recording gets every sample, heard or not.
  EXPECT_NEAR(static_cast<double>(rig.tap.frames()) / rig.device->sampleRate(), 4.0, 0.1);
  EXPECT_FALSE(rig.device->missing().empty());
}

TEST(AudioDevice, NoDeviceSaysWhyTheFirstDriverExpectedToWorkDidNot) {
  struct Case {
    const char* drivers;  // SDL_AUDIODRIVER; null: SDL's own list, with no sound server to be found
    const char* named;    // in the reason
  };
  const harness::TempTree tree;
  const Case cases[] = {
      {"no-such-driver", "no-such-driver"}, {"no-such-driver,disk", "no-such-driver"}, {nullptr, "pulseaudio"}};
  for (const Case& c : cases) {
    if (c.drivers)
      setenv("SDL_AUDIODRIVER", c.drivers, 1);
    else
      unsetenv("SDL_AUDIODRIVER");
    setenv("SDL_DISKAUDIOFILE", tree.path("missing/out.raw").c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + tree.path("no-server")).c_str(), 1);
    host::AudioDevice device;
    platform::CmsSequencer sequencer(device.sampleRate());
    device.attach(sequencer, 100, nullptr);
    sequencer.play(Note(5), 1);
    device.wake();
    ASSERT_TRUE(WaitFor([&] { return !device.missing().empty() || device.running(); }, 2)) << c.named;
    if (device.running()) GTEST_SKIP() << "a sound device beside PulseAudio works on this machine";
    EXPECT_NE(device.missing().find(c.named), std::string::npos) << device.missing();
    device.detach();
  }
  unsetenv("PULSE_SERVER");
}

}  // namespace
