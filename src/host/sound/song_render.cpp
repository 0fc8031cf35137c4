#include "host/sound/song_render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "base/message_text.h"
#include "base/output_file.h"
#include "base/stop_signals.h"
#include "host/sound/sound_file.h"
#include "platform/cms/card.h"
#include "platform/cms/limiter.h"
#include "platform/cms/sequencer.h"
#include "platform/cms/song.h"
#include "song/convert.h"
#include "song/format/check.h"
#include "song/output_file.h"
#include "song/format/song_file.h"
#include "song/vgm/file.h"

namespace host {

namespace {

constexpr uint32_t kBlock = 4096;
constexpr double kTailSeconds = 1.0;  // at most, for the output to die away after the end

// The highest magnitude of what passes.
struct PeakMeter final : platform::StereoSink {
  void take(const float* interleaved, uint32_t frames) override {
    for (uint32_t i = 0; i < 2 * frames; ++i) peak = std::max(peak, static_cast<double>(std::abs(interleaved[i])));
  }
  double peak = 0;
};

// The song to render, judged as the song tool's check judges it (the
// player's loading rules, then the driver's), in the same words; of a MIDI
// file or VGM log, the song the player's folders show for it: its import
// with the default options.
std::optional<std::string> songOf(const std::string& path, song::SongVerdict& verdict) {
  if (song::musicKindOf(path) == song::MusicKind::None) {
    const song::JudgedFile judged = song::judgeFile(path);
    if (judged.unreadable) return judged.unreadable;
    verdict = judged.verdict;
    if (!verdict.valid) return song::refusalReason(verdict, path);
    return std::nullopt;
  }
  song::FileBytes file;
  if (auto unreadable = song::readFileHead(path, song::kMostVgmBytes, file)) return unreadable;
  if (file.size > file.bytes.size())
    return "larger than the " + song::grouped(song::kMostVgmBytes) + " bytes a music file may have";
  const auto* begin = reinterpret_cast<const uint8_t*>(file.bytes.data());
  auto converted = song::convertMusic({begin, file.bytes.size()}, path);
  if (const auto* e = std::get_if<song::ConvertError>(&converted)) return "it would not import: " + e->message;
  const std::vector<std::vector<uint8_t>>& songs = std::get<song::Converted>(converted).songs;
  if (songs.size() != 1)
    return "too long for one song: marrowtune-song import --split makes the album of its " +
           std::to_string(songs.size()) + " parts";
  verdict = song::judgeSong(songs.front(), songs.front().size());
  if (!verdict.valid) return "its import is no song the player plays: " + verdict.problem;
  return std::nullopt;
}

}  // namespace

int renderSong(const RenderJob& job, std::ostream& err, bool progress) {
  if (job.repeat == 0) {
    err << "marrowtune: a repeat count of 0 plays for ever and cannot be rendered; give 1 to 255\n";
    return 1;
  }
  const std::string name = base::printable(job.song);
  // The song is never its own output, whatever the path.
  if (const auto refused = base::outputIsAnInput(job.out, {job.song})) {
    err << "marrowtune: " << base::printable(job.out) << ": " << *refused << "\n";
    return 1;
  }
  song::SongVerdict verdict;
  if (const auto problem = songOf(job.song, verdict)) {
    err << "marrowtune: " << name << ": " << *problem << "\n";
    return 1;
  }
  const platform::Song& check = verdict.song;
  const double songSeconds = static_cast<double>(check.passTicks) * job.repeat / static_cast<double>(check.tickRate);
  const double total = job.seconds ? std::min(*job.seconds, songSeconds) : songSeconds;

  // From here a stop signal ends the render: the old file stays as it was.
  base::StopSignals stop;
  // A pass of the song from its start, at `level` (1 is volume 100), into
  // `sink`; `limiter`, when it is on the way, has the last word on when the
  // output is over.
  bool shown = false;
  auto lastShown = std::chrono::steady_clock::now();
  const auto start = lastShown;
  auto pass = [&](const char* what, double level, platform::StereoSink& sink, const platform::PeakLimiter* limiter,
                  const SoundFile* file) {
    platform::CmsSequencer sequencer(job.rate);
    platform::CmsCard card(job.rate);
    card.setLevel(level);
    card.setSink(&sink);
    sequencer.play(check, static_cast<uint8_t>(job.repeat));
    const uint64_t limit = job.seconds ? static_cast<uint64_t>(*job.seconds * job.rate) : UINT64_MAX;
    const auto tailFrames = static_cast<uint64_t>(kTailSeconds * job.rate);
    uint64_t done = 0;
    uint64_t tail = 0;
    while (done < limit && (!file || file->ok()) && stop.take() == 0) {
      if (!sequencer.playing()) {
        // After the end, only until the output has died away.
        if ((card.settled() && (!limiter || limiter->settled())) || tail >= tailFrames) break;
        tail += kBlock;
      }
      const auto n = static_cast<uint32_t>(std::min<uint64_t>(kBlock, limit - done));
      sequencer.render(n, card);
      done += n;
      if (progress) {
        const auto now = std::chrono::steady_clock::now();
        if (now - start > std::chrono::seconds(1) && now - lastShown > std::chrono::milliseconds(200)) {
          lastShown = now;
          shown = true;
          err << "\rmarrowtune: " << what << " " << std::fixed << std::setprecision(1)
              << static_cast<double>(done) / job.rate << " of " << total << " s" << std::flush;
        }
      }
    }
  };

  std::string error;
  auto file = SoundFile::create(job.out, job.rate, error, &stop);
  if (!file) {
    err << "marrowtune: " << error << "\n";
    return 1;
  }
  double level = job.volume / 100.0;
  if (job.normalize) {
    PeakMeter meter;
    pass("measuring", 1.0, meter, nullptr, nullptr);
    if (meter.peak > 0) level = platform::PeakLimiter::kCeiling / meter.peak;
  }
  // Nothing clips: the rare peaks beyond -1 dBFS are held there.
  platform::PeakLimiter limiter(job.rate);
  limiter.setSink(file.get());
  if (stop.take() == 0) pass("rendering", level, limiter, &limiter, file.get());
  if (shown) err << "\n";
  const std::string out = base::printable(job.out);
  if (const int signal = stop.take(); signal != 0) {
    file->abandon();
    err << "marrowtune: " << out << ": not written, the render was stopped (" << strsignal(signal) << ")\n";
    return 128 + signal;
  }
  if (!file->close()) {
    err << "marrowtune: " << out << ": " << file->error() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace host
