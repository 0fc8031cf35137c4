// The player through real sound servers: a private PulseAudio, then a
// private PipeWire serving the PulseAudio protocol, each with a null sink
// whose monitor is recorded. The real binary on a pseudo-terminal:
//   - start-up to the list on screen, and exit after X, with sound and with
//     --audio none (PulseAudio);
//   - through each server, in interleaved rounds of the player's own stream
//     and of SDL2 (--audio sdl, the way it played before): the player's and
//     the server's CPU and wake-ups while a busy song plays (nothing
//     recording the output), and pause to silence and resume to sound at
//     the server's output; medians of the rounds, with their spread. The
//     machine is shared: single figures are noisy, medians less so;
//   - another client's wake-ups (pacat) alone and beside each.
//   bench_host_sound_server [path of marrowtune [seconds per load [rounds [pulseaudio|pipewire]]]]
// (the last: only the rounds through that server, without the start-up)
#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/pty.h"
#include "host/sound/pulse_server.h"

namespace {

using hostbench::PtyProgram;
using hostbench::secondsSince;
using Clock = std::chrono::steady_clock;

struct Spread {
  double median = 0, low = 0, high = 0;
  size_t count = 0, missed = 0;
};

Spread spreadOf(std::vector<std::optional<double>> values) {
  Spread s;
  std::vector<double> v;
  for (const auto& x : values) {
    if (x)
      v.push_back(*x * 1000);
    else
      ++s.missed;
  }
  std::sort(v.begin(), v.end());
  s.count = v.size();
  if (!v.empty()) {
    s.median = v[v.size() / 2];
    s.low = v.front();
    s.high = v.back();
  }
  return s;
}

void print(const std::string& what, const Spread& s, const char* target) {
  std::cout << "  " << std::left << std::setw(40) << what << std::right << std::fixed << std::setprecision(1)
            << "median " << std::setw(6) << s.median << " ms  (" << s.low << " to " << s.high << ", " << s.count
            << " times" << (s.missed ? ", " + std::to_string(s.missed) + " not seen" : std::string()) << ")  " << target
            << "\n";
}

// Per thread: name, CPU nanoseconds, context switches.
struct ThreadLoad {
  std::string name;
  double cpu = 0;
  long switches = 0;
};

std::map<std::string, ThreadLoad> threadsOf(pid_t pid) {
  std::map<std::string, ThreadLoad> out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    ThreadLoad t;
    std::ifstream(task.path() / "comm") >> t.name;
    std::ifstream(task.path() / "schedstat") >> t.cpu;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        t.switches += std::stol(line.substr(line.find(':') + 1));
    out[task.path().filename().string()] = t;
  }
  return out;
}

std::string tempFolder() {
  char pattern[] = "/tmp/mt_sound_server.XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// A song that sounds at once (a constant level, which the card's output
// lets go of, and a 440 Hz tone), for 30 s: what is measured is the
// player's delay, not a song's own start.
void writeToneSong(const std::string& path) {
  std::string song(128, '\0');
  song[0] = 'C';
  song[1] = 'M';
  song[2] = 1;
  song[4] = 100;  // ticks a second
  const unsigned char stream[] = {0x00, 0xFF, 0x01, 0xFF, 0x09, 3, 0x10, 0x40, 0x14, 0x02, 0x80, 0xB8, 0x0B, 0xFF};
  song.append(reinterpret_cast<const char*>(stream), sizeof stream);
  std::ofstream(path, std::ios::binary) << song;
}

// CPU (% of a core) and wake-ups a second of all of a process's threads
// between two looks.
struct Cost {
  double cpu = 0, wakeups = 0;
};

Cost costBetween(const std::map<std::string, ThreadLoad>& before, const std::map<std::string, ThreadLoad>& after,
                 double wall) {
  Cost c;
  for (const auto& [tid, t] : after) {
    const auto b = before.find(tid);
    c.cpu += t.cpu - (b == before.end() ? 0 : b->second.cpu);
    c.wakeups += static_cast<double>(t.switches - (b == before.end() ? 0 : b->second.switches));
  }
  c.cpu = 100 * c.cpu / 1e9 / wall;
  c.wakeups /= wall;
  return c;
}

struct Figures {
  std::vector<double> playerCpu, playerWakeups, serverCpu, serverWakeups;
  std::vector<std::optional<double>> pause, resume;
};

std::string medianOf(std::vector<double> v, int precision) {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  std::ostringstream out;
  out << std::fixed << std::setprecision(precision) << v[v.size() / 2] << " (" << v.front() << "-" << v.back() << ")";
  return out.str();
}

// One round of one way of playing: the cost while the busy song plays,
// then the pauses and resumes of a held tone, timed at the output.
void round(hostbench::PulseServer& server, const std::string& binary, const std::vector<std::string>& args,
           const std::string& songs, const std::string& tone, double seconds, Figures& f) {
  {
    std::vector<std::string> a = args;
    a.push_back(songs);
    PtyProgram program(binary, a);
    if (!hostbench::waitForList(program, 500)) return;
    program.send("\r");
    program.drain(2500);  // an idle null sink wakes up to two seconds late for a new stream
    const auto player0 = threadsOf(program.pid());
    const auto server0 = threadsOf(server.pid());
    const auto start = Clock::now();
    while (secondsSince(start) < seconds) program.readSome(100);
    const double wall = secondsSince(start);
    const Cost player = costBetween(player0, threadsOf(program.pid()), wall);
    const Cost mixer = costBetween(server0, threadsOf(server.pid()), wall);
    f.playerCpu.push_back(player.cpu);
    f.playerWakeups.push_back(player.wakeups);
    f.serverCpu.push_back(mixer.cpu);
    f.serverWakeups.push_back(mixer.wakeups);
  }
  hostbench::MonitorRecording monitor(server);
  std::vector<std::string> a = args;
  a.push_back(tone);
  PtyProgram program(binary, a);
  if (!hostbench::waitForList(program, 300)) return;
  auto at = [&](const char* key) {
    program.drain(5);
    const auto t = Clock::now();
    program.send(key);
    return t;
  };
  int step = 0;
  auto wait = [&](double s) {
    s += 0.0137 * (++step % 7);  // the keys fall at every point of the server's cycle
    const auto t = Clock::now();
    while (secondsSince(t) < s) program.readSome(5);
  };
  at("\r");
  wait(1.5);
  for (int i = 0; i < 4; ++i) {
    f.pause.push_back(monitor.secondsToSilence(at("a")));
    wait(0.6);
    f.resume.push_back(monitor.secondsToSound(at("r")));
    wait(0.6);
  }
}

void compareThrough(hostbench::PulseServer& server, const std::string& binary, const std::string& songs,
                    const std::string& tone, double seconds, int rounds) {
  struct Way {
    const char* name;
    std::vector<std::string> args;
    Figures figures;
  };
  Way ways[] = {{"the player's own stream", {}, {}}, {"SDL2 (--audio sdl, as before)", {"--audio", "sdl"}, {}}};
  for (int r = 0; r < rounds; ++r)
    for (Way& w : ways) round(server, binary, w.args, songs, tone, seconds, w.figures);
  // Another client of the server (pacat at its default latency): its
  // wake-ups alone and while the player plays, in interleaved rounds.
  std::vector<double> alone, beside[2];
  {
    const pid_t other = fork();
    if (other == 0) {
      const int zero = open("/dev/zero", O_RDONLY);
      dup2(zero, STDIN_FILENO);
      execlp("pacat", "pacat", "--raw", static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    auto otherWakeups = [&](double s) {
      const auto before = threadsOf(other);
      const auto start = Clock::now();
      std::this_thread::sleep_for(std::chrono::duration<double>(s));
      return costBetween(before, threadsOf(other), secondsSince(start)).wakeups;
    };
    for (int r = 0; r < std::min(rounds, 3); ++r) {
      alone.push_back(otherWakeups(seconds));
      for (int w = 0; w < 2; ++w) {
        std::vector<std::string> a = ways[w].args;
        a.push_back(songs);
        PtyProgram program(binary, a);
        if (!hostbench::waitForList(program, 500)) break;
        program.send("\r");
        program.drain(2500);
        beside[w].push_back(otherWakeups(seconds));
      }
    }
    kill(other, SIGTERM);
    waitpid(other, nullptr, 0);
  }
  const bool pulse = std::string(server.name()) == "PulseAudio";
  std::cout << "through " << server.name() << ", medians of " << rounds << " interleaved rounds (low-high), " << seconds
            << " s of a busy song each, nothing recording the output:\n";
  for (Way& w : ways) {
    const Spread pause = spreadOf(w.figures.pause), resume = spreadOf(w.figures.resume);
    std::cout << "  " << w.name << ":\n"
              << "    player  " << medianOf(w.figures.playerCpu, 3) << " % of a core, "
              << medianOf(w.figures.playerWakeups, 1) << " wake-ups/s\n"
              << "    server  " << medianOf(w.figures.serverCpu, 3) << " % of a core, "
              << medianOf(w.figures.serverWakeups, 1) << " wake-ups/s\n"
              << std::setprecision(1) << "    pause to silence " << pause.median << " ms (" << pause.low << "-"
              << pause.high << (pause.missed ? ", " + std::to_string(pause.missed) + " not seen" : std::string())
              << "), resume to sound " << resume.median << " ms (" << resume.low << "-" << resume.high
              << (resume.missed ? ", " + std::to_string(resume.missed) + " not seen" : std::string()) << ")\n";
  }
  std::cout << "  another client (pacat, default latency): " << medianOf(alone, 1) << " wake-ups/s alone, "
            << medianOf(beside[0], 1) << " beside the player's stream, " << medianOf(beside[1], 1) << " beside SDL2\n";
  if (pulse)
    std::cout
        << "  targets: player at most 0.15 % and 25 wake-ups/s, server at most 0.1 % and 30, pause and resume\n"
           "  at most 5 ms; before (SDL2): player 0.6-1.1 % / 180-203, server 1.1-2.0 % / 934-1027, pause 23-38 ms\n";
  else
    std::cout << "  targets: player at most 0.3 % and 50 wake-ups/s, server at most 0.5 %, pause at most 30 ms;\n"
                 "  before (SDL2): player 0.8-1.4 % / 205, server 1.2-1.9 % / ~950, pause 36-40 ms\n";
  std::cout << "  (the monitor adds its own few ms: parec reads every 2 ms)\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  const double seconds = argc > 2 ? std::stod(argv[2]) : 8.0;
  for (const char* tool : {"pulseaudio", "pactl", "parec", "pacat"})
    if (hostbench::runProgram({"sh", "-c", std::string("command -v ") + tool}) != 0) {
      std::cerr << tool << " is not installed (scripts/setup installs it)\n";
      return 77;
    }
  const std::string songs = tempFolder();  // a demo song
  std::filesystem::copy_file(hostbench::demoFolder(binary) + "/ODE.CMS", songs + "/ODE.CMS");
  const std::string tone = tempFolder();
  writeToneSong(tone + "/TONE.CMS");
  const int rounds = argc > 3 ? std::stoi(argv[3]) : 5;
  auto server = std::make_unique<hostbench::PulseServer>();
  auto monitor = std::make_unique<hostbench::MonitorRecording>(*server);
  server->open();
  std::cout << std::fixed << std::setprecision(1);
  std::cout << "through a private PulseAudio server (null sink, its monitor recorded), " << binary << "\n";

  const std::string only = argc > 4 ? argv[4] : "";
  std::cout << "start-up and exit:\n";
  for (const bool sound : {true, false}) {
    if (!only.empty()) break;
    std::vector<std::optional<double>> frame, up, idleExit, playingExit;
    const std::vector<std::string> args =
        sound ? std::vector<std::string>{songs} : std::vector<std::string>{"--audio", "none", songs};
    for (int i = 0; i < 8; ++i) {
      const auto start = Clock::now();
      PtyProgram program(binary, args);
      std::string seen = program.readSome(10000);
      frame.push_back(seen.empty() ? std::nullopt : std::optional<double>(secondsSince(start)));
      while (seen.find("songs found") == std::string::npos && secondsSince(start) < 10) seen += program.readSome(50);
      up.push_back(seen.find("songs found") != std::string::npos ? std::optional<double>(secondsSince(start))
                                                                 : std::nullopt);
      program.drain(100);
      if (i % 2 == 1) {
        program.send("\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        program.drain(20);
      }
      const auto key = Clock::now();
      program.send("x");
      const bool ended = program.waitExit(2);
      (i % 2 == 1 ? playingExit : idleExit).push_back(ended ? std::optional<double>(secondsSince(key)) : std::nullopt);
    }
    const std::string how = sound ? "with sound" : "--audio none";
    print("start to the first frame, " + how, spreadOf(frame), sound ? "(target: at most 15 ms)" : "");
    print("start to the list, " + how, spreadOf(up), "");
    print("X to the end, idle, " + how, spreadOf(idleExit), sound ? "(target: at most 5 ms)" : "");
    print("X to the end, playing, " + how, spreadOf(playingExit), sound ? "(target: at most 5 ms)" : "");
  }

  monitor.reset();
  const bool pipeWire = hostbench::runProgram({"sh", "-c", "command -v pipewire && command -v wireplumber"}) == 0;
  for (const hostbench::ServerKind kind : {hostbench::ServerKind::PulseAudio, hostbench::ServerKind::PipeWire}) {
    if (!only.empty() && only != (kind == hostbench::ServerKind::PulseAudio ? "pulseaudio" : "pipewire")) continue;
    if (kind == hostbench::ServerKind::PipeWire && !pipeWire) {
      std::cout << "PipeWire: not measured (pipewire or wireplumber is not installed; scripts/setup installs them)\n";
      continue;
    }
    if (kind == hostbench::ServerKind::PipeWire) server.reset();  // one server at a time
    auto own = kind == hostbench::ServerKind::PulseAudio ? nullptr : std::make_unique<hostbench::PulseServer>(kind);
    if (own) own->open();
    compareThrough(own ? *own : *server, binary, songs, tone, seconds, rounds);
  }
  std::error_code ec;
  std::filesystem::remove_all(songs, ec);
  std::filesystem::remove_all(tone, ec);
  return 0;
}
