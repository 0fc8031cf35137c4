/*
 * Moves stereo float frames from one producer to a sound file through a ring shared with a writer
 * thread. head_ and tail_ count frames and never wrap back; only their remainder by capacity_
 * indexes the ring, so head_ - tail_ is what still waits. take() alone advances head_,
 * writeAvailable() alone advances tail_. The producer must have stopped before finish(), since
 * frames taken after the writer's last pass stay unwritten.
 */
#include "host/sound/recorder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "base/output_file.h"

#include "host/sound/worker_signals.h"

namespace host {

std::optional<std::string> recordingOverInput(const std::string& record, const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  for (const std::string& input : inputs) {
    std::error_code error;
    // A path that is missing or cannot be examined counts as a plain file, so it is still
    // compared.
    if (!std::filesystem::is_directory(input, error)) {
      files.push_back(input);
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(input, error))
      if (!isSoundFileName(entry.path().string())) files.push_back(entry.path().string());
  }
  return base::outputIsAnInput(record, files);
}

Recorder::Recorder(std::unique_ptr<SoundFile> file, uint32_t capacity, uint32_t batch)
    : file_(std::move(file)),
      capacity_(std::max<uint32_t>(capacity, 1024)),
      batch_(std::clamp<uint64_t>(batch, 1, capacity_ / 4)),
      ring_(2 * capacity_) {
  const WorkerSignalMask mask;
  writer_ = std::thread([this] { writerLoop(); });
}

Recorder::~Recorder() { finish(); }

void Recorder::take(const float* interleaved, uint32_t frames) {
  const uint64_t head = head_.load(std::memory_order_relaxed);
  const uint64_t tail = tail_.load(std::memory_order_acquire);
  if (frames > capacity_ - (head - tail)) {
    dropped_.fetch_add(frames, std::memory_order_relaxed);
    return;
  }
  // At most two rounds: with capacity 1024 and head at 1000, 100 frames go as 24 at the end and 76
  // at the start.
  for (uint32_t done = 0; done < frames;) {
    const uint64_t at = (head + done) % capacity_;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(frames - done, capacity_ - at));
    std::memcpy(ring_.data() + 2 * at, interleaved + 2 * done, 2 * n * sizeof(float));
    done += n;
  }
  // Release order publishes the samples copied above before the writer can see the new head.
  head_.store(head + frames, std::memory_order_release);
  if (head + frames - signalled_ >= batch_) {
    signalled_ = head + frames;
    wakeup_.signal();
  }
}

uint64_t Recorder::writeAvailable() {
  const uint64_t head = head_.load(std::memory_order_acquire);
  uint64_t tail = tail_.load(std::memory_order_relaxed);
  const uint64_t count = head - tail;
  while (tail < head) {
    const uint64_t at = tail % capacity_;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(head - tail, capacity_ - at));
    file_->take(ring_.data() + 2 * at, n);
    tail += n;
    // Stored only after the file took the piece, because the producer may overwrite that space at
    // once.
    tail_.store(tail, std::memory_order_release);
  }
  return count;
}

void Recorder::writerLoop() {
  while (!stop_.load(std::memory_order_acquire)) {
    wakeup_.wait(std::chrono::milliseconds(-1));
    writeAvailable();
  }
  // Picks up frames that arrived between the loop's last pass and the stop flag.
  writeAvailable();
}

std::string Recorder::finish(bool ending) {
  if (finished_) return file_ && !file_->ok() ? file_->error() : std::string();
  finished_ = true;
  // Comes before the join, which would otherwise last as long as a write still waiting for its
  // reader.
  if (ending) file_->stopWaiting();
  stop_.store(true, std::memory_order_release);
  wakeup_.signal();
  if (writer_.joinable()) writer_.join();
  std::string error;
  if (!file_->close()) error = file_->error();
  if (error.empty() && droppedFrames() > 0)
    error = std::to_string(droppedFrames()) + " frames were lost: the disk did not keep up";
  return error;
}

}  // namespace host
