// Music files played from their folder, as a user meets them: the real
// binary on a pseudo-terminal. The start-up (until the list shows) over
// 10,000 MIDI files against 10,000 songs (and over 10,000 packed VGM logs,
// each shown as a song by its header alone), and the time from Enter to "Now
// Playing:" for a real MIDI file (made into a song then) against the song
// made of it, each the best of 5. The MIDI file is the largest of OpenTTD's
// music set (the Debian package openttd-openmsx, which setup installs).
// (The targets: the same start-up within noise; at most 50 ms more to
// sound for the MIDI file.)
//   bench_host_music_folder [path of marrowtune [MIDI file]]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "host/pty.h"
#include "platform/dos/folder.h"
#include "song/convert.h"
#include "song/vgm/file.h"
#include "song/vgm/gzip_stream.h"
#include "support/temp_tree.h"

namespace {

constexpr const char* kRealMidi = "/usr/share/games/openttd/baseset/openmsx/keep_on_rolling.mid";

double millisSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

struct Times {
  double list = -1, sound = -1;  // ms from start to the list, from Enter to "Now Playing:"
};

// The player on `folder`: until its list shows; with `play`, Enter on the
// first entry until "Now Playing:".
Times run(const std::string& binary, const std::string& folder, bool play) {
  Times t;
  const auto start = std::chrono::steady_clock::now();
  hostbench::PtyProgram program(binary, {"--audio", "none", folder});
  if (!program.waitFor("songs found", 30)) return t;
  t.list = millisSince(start);
  if (play) {
    program.drain(100);
    const auto enter = std::chrono::steady_clock::now();
    program.send("\r");
    if (program.waitFor("Now Playing:", 10)) t.sound = millisSince(enter);
  }
  program.send("x");
  program.waitExit(10);
  return t;
}

// The best of 5 runs.
Times best(const std::string& binary, const std::string& folder, bool play) {
  Times b;
  for (int i = 0; i < 5; ++i) {
    const Times t = run(binary, folder, play);
    if (b.list < 0 || (t.list >= 0 && t.list < b.list)) b.list = t.list;
    if (b.sound < 0 || (t.sound >= 0 && t.sound < b.sound)) b.sound = t.sound;
  }
  return b;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  const std::string midiPath = argc > 2 ? argv[2] : kRealMidi;
  const std::string midi = contents(midiPath);
  if (midi.empty()) {
    std::fprintf(stderr, "no MIDI file at %s (install openttd-openmsx, or name one)\n", midiPath.c_str());
    return 1;
  }
  const auto made = song::convertMusic({reinterpret_cast<const uint8_t*>(midi.data()), midi.size()}, midiPath);
  if (const auto* e = std::get_if<song::ConvertError>(&made)) {
    std::fprintf(stderr, "%s does not convert: %s\n", midiPath.c_str(), e->message.c_str());
    return 1;
  }
  const std::vector<uint8_t>& songBytes = std::get<song::Converted>(made).songs.front();
  const std::string songText(songBytes.begin(), songBytes.end());

  // Many names, one file each kind (hard links: the listing reads none).
  constexpr int kFiles = 10000;
  harness::TempTree midis, songs, oneMidi, oneSong;
  midis.file("Tune number 0.mid", midi);
  songs.file("Tune number 0.cms", songText);
  for (int i = 1; i < kFiles; ++i) {
    const std::string name = "Tune number " + std::to_string(i);
    if (link(midis.path("Tune number 0.mid").c_str(), midis.path(name + ".mid").c_str()) != 0 ||
        link(songs.path("Tune number 0.cms").c_str(), songs.path(name + ".cms").c_str()) != 0) {
      std::perror("link");
      return 1;
    }
  }
  // A packed log of 20 seconds that does not loop.
  song::VgmRecording recording;
  for (uint8_t n = 0; n < 200; ++n) recording.writes.push_back({n * uint64_t{4410}, 0, 0x08, n});
  recording.samples = 200 * uint64_t{4410};
  const auto packedLog = song::gzip(song::vgmBytes(recording));
  harness::TempTree logs;
  logs.file("Log number 0.vgz", std::string(packedLog->begin(), packedLog->end()));
  for (int i = 1; i < kFiles; ++i) {
    if (link(logs.path("Log number 0.vgz").c_str(), logs.path("Log number " + std::to_string(i) + ".vgz").c_str()) !=
        0) {
      std::perror("link");
      return 1;
    }
  }
  oneMidi.file("tune.mid", midi);
  oneSong.file("TUNE.CMS", songText);
  // A folder that changed within the last seconds is listed again at every
  // request; a user's folder has long settled.
  std::this_thread::sleep_for(std::chrono::seconds(platform::FolderStore::kUnsettledSeconds + 1));

  std::printf("%s: %zu bytes, a song of %zu bytes\n", midiPath.c_str(), midi.size(), songBytes.size());
  std::printf("start-up until the list shows (best of 5):\n");
  const Times manySongs = best(binary, songs.root(), false);
  const Times manyMidis = best(binary, midis.root(), false);
  std::printf("  %d songs       %8.1f ms\n", kFiles, manySongs.list);
  std::printf("  %d MIDI files  %8.1f ms   (%+.1f ms)\n", kFiles, manyMidis.list, manyMidis.list - manySongs.list);
  const Times manyLogs = best(binary, logs.root(), false);
  std::printf("  %d VGM logs    %8.1f ms   (%+.1f ms)\n", kFiles, manyLogs.list, manyLogs.list - manySongs.list);
  std::printf("from Enter to \"Now Playing:\" (best of 5):\n");
  const Times song = best(binary, oneSong.root(), true);
  const Times tune = best(binary, oneMidi.root(), true);
  std::printf("  the song       %8.1f ms\n", song.sound);
  std::printf("  the MIDI file  %8.1f ms   (%+.1f ms)\n", tune.sound, tune.sound - song.sound);
  return 0;
}
