#pragma once
// A private sound server for the sound benchmarks: PulseAudio, or
// PipeWire serving the PulseAudio protocol from its own module (with
// WirePlumber to link the streams, on a D-Bus of its own); its own runtime
// folder under a temporary one, a null sink, nothing system-wide, ended
// by its pids. This process's environment points at it, so the programs
// started from here play through it. The sink's monitor is recorded with
// the time each sample reached the server's output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace hostbench {

inline constexpr uint32_t kServerRate = 48000;

// Runs a program to its end with stdin from /dev/null (or from `input`);
// its exit status.
inline int runProgram(const std::vector<std::string>& argv, const std::string& input = "") {
  int in[2];
  if (pipe(in) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(in[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  if (!input.empty()) [[maybe_unused]]
    auto n = write(in[1], input.data(), input.size());
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a program with stdin and stdout on /dev/null and stderr into
// `log`; its pid.
inline pid_t startProgram(const std::vector<std::string>& argv, const std::string& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(err >= 0 ? err : null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

enum class ServerKind { PulseAudio, PipeWire };

class PulseServer {
 public:
  explicit PulseServer(ServerKind kind = ServerKind::PulseAudio) : kind_(kind) {
    char pattern[] = "/tmp/mt_pulse.XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    for (const char* sub : {"run", "state", "home", "config"}) std::filesystem::create_directories(dir_ + "/" + sub);
    std::ofstream(dir_ + "/client.conf") << "autospawn = no\n";
    setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (dir_ + "/run").c_str(), 1);
    setenv("PULSE_STATE_PATH", (dir_ + "/state").c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (dir_ + "/client.conf").c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + dir_ + "/run/native").c_str(), 1);
    unsetenv("SDL_AUDIODRIVER");
    if (kind_ == ServerKind::PulseAudio)
      startPulseAudio();
    else
      startPipeWire();
    // Ready once the sink is the default (on PipeWire, WirePlumber says so
    // once it links streams).
    for (int i = 0; i < 200 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!ready()) throw std::runtime_error("the private sound server did not start");
  }
  ~PulseServer() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  const char* name() const { return kind_ == ServerKind::PulseAudio ? "PulseAudio" : "PipeWire"; }
  // The process that mixes: its CPU and wake-ups are the server's.
  pid_t pid() const { return pids_.empty() ? -1 : pids_.front(); }
  // The test's own way in, open from the start.
  std::string warm() const { return "unix:" + dir_ + "/warm"; }
  // A PulseAudio null sink sleeps up to two seconds before its first
  // block: a short silence through it, then the socket the players find
  // is opened (PipeWire serves both from the start).
  void open() const {
    runProgram({"pacat", "-s", warm(), "--raw", "--format=s16le", "--channels=2", "--rate=48000"},
               std::string(9600, '\0'));
    if (kind_ == ServerKind::PulseAudio &&
        runProgram({"pactl", "-s", warm(), "load-module", "module-native-protocol-unix", "auth-anonymous=1",
                    "socket=" + dir_ + "/run/native"}) != 0)
      throw std::runtime_error("the players' socket could not be opened");
  }

 private:
  bool ready() const {
    return runProgram({"sh", "-c", "pactl -s " + warm() + " info 2>/dev/null | grep -q '^Default Sink: out'"}) == 0;
  }

  void startPulseAudio() {
    std::ofstream(dir_ + "/default.pa") << "load-module module-null-sink sink_name=out rate=48000\n"
                                        << "set-default-sink out\n"
                                        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << dir_
                                        << "/warm\n";
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    pids_.push_back(
        startProgram({"pulseaudio", "-n", "-F", dir_ + "/default.pa", "--daemonize=no", "--exit-idle-time=-1",
                      "--disallow-exit", "--use-pid-file=false", "--system=false", "--log-target=stderr"},
                     "/dev/null"));
  }

  void startPipeWire() {
    std::ofstream(dir_ + "/pipewire.conf")
        << "context.properties = { core.daemon = true core.name = pipewire-0 default.clock.rate = 48000 }\n"
        << "context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = "
           "support/libspa-support }\n"
        << "context.modules = [\n"
        << "  { name = libpipewire-module-protocol-native } { name = libpipewire-module-metadata }\n"
        << "  { name = libpipewire-module-spa-node-factory } { name = libpipewire-module-client-node }\n"
        << "  { name = libpipewire-module-client-device } { name = libpipewire-module-access }\n"
        << "  { name = libpipewire-module-adapter } { name = libpipewire-module-link-factory }\n"
        << "  { name = libpipewire-module-session-manager }\n"
        << "  { name = libpipewire-module-protocol-pulse args = { server.address = [ \"unix:" << dir_
        << "/warm\" \"unix:" << dir_ << "/run/native\" ] } }\n"
        << "]\n"
        << "context.objects = [\n"
        << "  { factory = spa-node-factory args = { factory.name = support.node.driver node.name = Dummy-Driver\n"
        << "      node.group = pipewire.dummy priority.driver = 20000 } }\n"
        << "  { factory = adapter args = { factory.name = support.null-audio-sink node.name = out\n"
        << "      node.description = out media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 48000 } }\n"
        << "]\n";
    const std::string bus = "unix:path=" + dir_ + "/run/bus";
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    setenv("PIPEWIRE_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    const pid_t dbus =
        startProgram({"dbus-daemon", "--session", "--address=" + bus, "--nofork", "--nopidfile"}, "/dev/null");
    pids_.push_back(startProgram({"pipewire", "-c", dir_ + "/pipewire.conf"}, "/dev/null"));
    for (int i = 0; i < 100 && !std::filesystem::exists(dir_ + "/run/pipewire-0"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pids_.push_back(startProgram({"wireplumber"}, "/dev/null"));
    pids_.push_back(dbus);
  }

  ServerKind kind_;
  std::string dir_;
  std::vector<pid_t> pids_;  // the mixing server first
};

// parec on the null sink's monitor; the left side of every sample and, for
// each block read, the time it came.
class MonitorRecording {
 public:
  explicit MonitorRecording(const PulseServer& server) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      const std::string s = server.warm();
      execlp("parec", "parec", "-s", s.c_str(), "--raw", "--format=s16le", "--channels=2", "--rate=48000",
             "--latency-msec=2", "-d", "out.monitor", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    fd_ = out[0];
    reader_ = std::thread([this] { read(); });
  }
  ~MonitorRecording() {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    reader_.join();
    close(fd_);
  }
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  using Time = std::chrono::steady_clock::time_point;

  // When the first sample after `from` came that is not silent (`sound`),
  // or that begins `quiet` of exact silence; empty if none within `within`.
  std::optional<double> secondsToSound(Time from, double within = 2) { return find(from, within, true, 0); }
  std::optional<double> secondsToSilence(Time from, double within = 2, double quiet = 0.02) {
    return find(from, within, false, static_cast<size_t>(quiet * kServerRate));
  }

 private:
  struct Block {
    size_t end;  // samples so far
    Time at;
  };

  void read() {
    std::vector<int16_t> buf(8192);
    size_t carry = 0;
    for (;;) {
      const ssize_t n = ::read(fd_, reinterpret_cast<char*>(buf.data()) + carry, buf.size() * 2 - carry);
      if (n <= 0) return;
      const auto at = std::chrono::steady_clock::now();
      const size_t bytes = carry + static_cast<size_t>(n);
      const size_t frames = bytes / 4;
      const std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = 0; i < frames; ++i) left_.push_back(buf[2 * i]);
      blocks_.push_back({left_.size(), at});
      carry = bytes % 4;
      if (carry) std::memmove(buf.data(), reinterpret_cast<char*>(buf.data()) + bytes - carry, carry);
    }
  }

  // The time a sample reached the monitor: its block's arrival less the
  // samples after it in the block.
  Time timeOf(size_t sample) const {
    const auto b = std::upper_bound(blocks_.begin(), blocks_.end(), sample,
                                    [](size_t s, const Block& block) { return s < block.end; });
    if (b == blocks_.end()) return blocks_.back().at;
    return b->at - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(static_cast<double>(b->end - 1 - sample) / kServerRate));
  }

  std::optional<double> find(Time from, double within, bool sound, size_t quiet) {
    const auto deadline =
        from + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(within));
    while (std::chrono::steady_clock::now() < deadline + std::chrono::milliseconds(100)) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The first block that came after `from`, less what it held.
        const auto first =
            std::partition_point(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.at <= from; });
        const size_t start = first == blocks_.begin() ? 0 : std::prev(first)->end;
        size_t run = 0;
        for (size_t i = start; i < left_.size(); ++i) {
          if (timeOf(i) < from) continue;
          if (sound ? left_[i] != 0 : left_[i] == 0) {
            if (sound || ++run > quiet) {
              const size_t hit = sound ? i : i - quiet;
              const Time t = timeOf(hit);
              if (t > deadline) return std::nullopt;
              return std::chrono::duration<double>(t - from).count();
            }
          } else {
            run = 0;
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<int16_t> left_;
  std::vector<Block> blocks_;
};

}  // namespace hostbench
