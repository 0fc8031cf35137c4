// The player through a real sound server: a private PulseAudio with a null
// sink whose monitor is recorded. The real binary on a pseudo-terminal:
//   - start-up to the list on screen, and exit after X, with sound and with
//     --audio none;
//   - latency at the server's output: Enter (the first song of the run and
//     later ones) to sound, pause to silence, resume to sound;
//   - CPU and wake-ups over all the player's threads, idle with the list
//     up, while a song plays, paused, and playing with --record.
//   bench_host_sound_server [path of marrowtune [seconds per load]]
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

void measureLoad(PtyProgram& program, const std::string& what, double seconds, bool perThread) {
  const auto before = threadsOf(program.pid());
  const auto start = Clock::now();
  while (secondsSince(start) < seconds) program.readSome(100);
  const double wall = secondsSince(start);
  const auto after = threadsOf(program.pid());
  double cpu = 0;
  long switches = 0;
  std::vector<std::string> lines;
  for (const auto& [tid, t] : after) {
    const auto b = before.find(tid);
    const double c = t.cpu - (b == before.end() ? 0 : b->second.cpu);
    const long s = t.switches - (b == before.end() ? 0 : b->second.switches);
    cpu += c;
    switches += s;
    std::ostringstream line;
    line << std::fixed << "      " << std::left << std::setw(16) << t.name << std::right << std::setprecision(3)
         << std::setw(8) << 100 * c / 1e9 / wall << " %  " << std::setprecision(1) << std::setw(7)
         << static_cast<double>(s) / wall << " wake-ups/s\n";
    lines.push_back(line.str());
  }
  std::cout << "  " << std::left << std::setw(40) << what << std::right << std::fixed << std::setprecision(3)
            << std::setw(7) << 100 * cpu / 1e9 / wall << " % of a core  " << std::setprecision(1) << std::setw(6)
            << static_cast<double>(switches) / wall << " wake-ups/s\n";
  if (perThread)
    for (const std::string& l : lines) std::cout << l;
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

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = hostbench::marrowtunePath(argc, argv);
  const double seconds = argc > 2 ? std::stod(argv[2]) : 10.0;
  for (const char* tool : {"pulseaudio", "pactl", "parec", "pacat"})
    if (hostbench::runProgram({"sh", "-c", std::string("command -v ") + tool}) != 0) {
      std::cerr << tool << " is not installed (scripts/setup installs it)\n";
      return 77;
    }
  const std::string songs = tempFolder();  // a demo song
  std::filesystem::copy_file(hostbench::demoFolder(binary) + "/ODE.CMS", songs + "/ODE.CMS");
  const std::string tone = tempFolder();
  writeToneSong(tone + "/TONE.CMS");
  hostbench::PulseServer server;
  auto monitor = std::make_unique<hostbench::MonitorRecording>(server);
  server.open();
  std::cout << std::fixed << std::setprecision(1);
  std::cout << "through a private PulseAudio server (null sink, its monitor recorded), " << binary << "\n";

  std::cout << "start-up and exit:\n";
  for (const bool sound : {true, false}) {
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

  std::cout << "latency at the server's output, with a song that sounds at once:\n";
  {
    PtyProgram program(binary, {tone});
    if (!hostbench::waitForList(program, 300)) return 1;
    std::vector<std::optional<double>> first, enter, pause, resume;
    auto at = [&](const char* key) {
      program.drain(5);
      const auto t = Clock::now();
      program.send(key);
      return t;
    };
    // Waits a little longer each time, so that the keys fall at every
    // point of the device's buffer (a stream starts at each resume).
    int step = 0;
    auto wait = [&](double s) {
      s += 0.0137 * (++step % 7);
      const auto t = Clock::now();
      while (secondsSince(t) < s) program.readSome(5);
    };
    first.push_back(monitor->secondsToSound(at("\r")));
    wait(1.5);
    for (int i = 0; i < 20; ++i) {
      pause.push_back(monitor->secondsToSilence(at("a")));
      wait(1.0);  // the device closes meanwhile
      resume.push_back(monitor->secondsToSound(at("r")));
      wait(1.0);
    }
    for (int i = 0; i < 7; ++i) {
      at("s");
      wait(1.0);
      enter.push_back(monitor->secondsToSound(at("\r")));
      wait(0.5);
    }
    print("Enter to sound, first song of a run", spreadOf(first), "(target: at most 25 ms)");
    print("Enter to sound, later songs", spreadOf(enter), "(target: at most 25 ms)");
    print("pause to silence", spreadOf(pause), "(target: at most 25 ms)");
    print("resume to sound", spreadOf(resume), "(target: at most 25 ms)");
    std::cout << "  (the monitor adds its own few ms: parec reads every 2 ms)\n";
  }

  // The monitor's own small blocks make the server ask every client for
  // data more often: the cost is measured without it, as on a desktop
  // where nothing records the output.
  monitor.reset();
  std::cout << "cost, over " << seconds << " s each (nothing recording the server's output):\n";
  {
    PtyProgram program(binary, {songs});
    if (!hostbench::waitForList(program, 500)) return 1;
    measureLoad(program, "idle, the list on screen", seconds, false);
    program.send("\r");
    program.drain(2500);  // an idle null sink wakes up to two seconds late for a new stream
    measureLoad(program, "a song playing", seconds, true);
    std::cout << "    (targets: at most 0.5 % and 120 wake-ups/s)\n";
    program.send("a");
    program.drain(1500);
    measureLoad(program, "paused", seconds, true);
    std::cout << "    (target: the timer tick's 18.2 wake-ups/s and nothing else)\n";
  }
  {
    const std::string take = songs + "/take.wav";
    PtyProgram program(binary, {"--record", take, songs});
    if (!hostbench::waitForList(program, 500)) return 1;
    program.send("\r");
    program.drain(2500);
    measureLoad(program, "a song playing, with --record", seconds, true);
  }
  {
    // What any client of this server pays: PulseAudio's own player at the
    // same buffer (21 ms) and at twice it.
    for (const char* latency : {"21", "42"}) {
      const pid_t pid = fork();
      if (pid == 0) {
        const int zero = open("/dev/zero", O_RDONLY);
        dup2(zero, STDIN_FILENO);
        execlp("pacat", "pacat", "--raw", "--latency-msec", latency, static_cast<char*>(nullptr));
        _exit(127);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      const auto before = threadsOf(pid);
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      const auto after = threadsOf(pid);
      double cpu = 0;
      long switches = 0;
      for (const auto& [tid, t] : after) {
        const auto b = before.find(tid);
        cpu += t.cpu - (b == before.end() ? 0 : b->second.cpu);
        switches += t.switches - (b == before.end() ? 0 : b->second.switches);
      }
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      std::cout << "  for comparison, pacat at " << latency << " ms      " << std::setprecision(3) << std::setw(7)
                << 100 * cpu / 1e9 / seconds << " % of a core  " << std::setprecision(1) << std::setw(6)
                << static_cast<double>(switches) / seconds << " wake-ups/s\n";
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(songs, ec);
  std::filesystem::remove_all(tone, ec);
  return 0;
}
