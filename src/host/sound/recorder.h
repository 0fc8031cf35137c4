#pragma once
// --record: what the card plays goes into a lock-free ring on the audio
// thread and from there into a sound file on a writer thread of its own,
// so that the audio callback never touches a file. The writer sleeps until
// a good block is waiting (or the end), never on a timer.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/sound/sound_file.h"
#include "host/sound/wakeup.h"
#include "platform/cms/card.h"

namespace host {

// The refusal of a recording that would replace a file the player reads,
// whatever the path to it (base/output_file.h): one of `inputs`, or of
// the files of those that are folders (the folder it starts in, its own
// folder with the help file). Sound files in a folder are no input of the
// player's. Nullopt when it is none.
std::optional<std::string> recordingOverInput(const std::string& record, const std::vector<std::string>& inputs);

class Recorder final : public platform::StereoSink {
 public:
  // `capacity`: frames the ring holds (about five seconds by default).
  explicit Recorder(std::unique_ptr<SoundFile> file, uint32_t capacity = 1u << 18, uint32_t batch = 1u << 13);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // One producer (the audio thread): copies, never waits; when the writer
  // has fallen that far behind, the block is dropped and counted. The
  // writer is woken once `batch` frames wait.
  void take(const float* interleaved, uint32_t frames) override;
  // Stops the writer after it has written everything taken so far and
  // closes the file. Empty when all went well, else why not. `ending`:
  // the program is ending on a signal, and a stream whose reader takes
  // nothing more is not waited for.
  std::string finish(bool ending = false);
  uint64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }
  // Taken and not yet written.
  uint64_t pendingFrames() const {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

 private:
  void writerLoop();
  uint64_t writeAvailable();

  std::unique_ptr<SoundFile> file_;
  const uint64_t capacity_;
  const uint64_t batch_;
  uint64_t signalled_ = 0;  // head_ at the last wake-up (producer)
  Wakeup wakeup_;
  std::vector<float> ring_;
  std::atomic<uint64_t> head_{0};  // frames taken (producer)
  std::atomic<uint64_t> tail_{0};  // frames written (writer)
  std::atomic<uint64_t> dropped_{0};
  std::atomic<bool> stop_{false};
  std::thread writer_;
  bool finished_ = false;
};

}  // namespace host
