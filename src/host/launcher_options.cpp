#include "host/launcher_options.h"

#include <string>
#include <string_view>

#include "host/sound/sound_file.h"

namespace host {

namespace {

std::optional<uint8_t> parseVector(std::string_view s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  if (!s.empty() && (s.back() == 'h' || s.back() == 'H')) s.remove_suffix(1);
  if (s.empty() || s.size() > 2) return std::nullopt;
  int v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * 16 + d;
  }
  if (v < 0x80 || v > 0xBF) return std::nullopt;
  return static_cast<uint8_t>(v);
}

// A whole decimal number from `low` to `high`.
std::optional<long> parseWhole(const std::string& s, long low, long high) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return std::nullopt;
  return v;
}

// Seconds: digits with at most one decimal point, above 0.
std::optional<double> parseSeconds(const std::string& s) {
  if (s.empty() || s.size() > 12) return std::nullopt;
  bool point = false;
  bool digit = false;
  for (char c : s) {
    if (c == '.' && !point) point = true;
    else if (c >= '0' && c <= '9') digit = true;
    else return std::nullopt;
  }
  if (!digit) return std::nullopt;
  const double v = std::stod(s);
  if (v <= 0 || v > 1e6) return std::nullopt;
  return v;
}

}  // namespace

std::variant<LauncherOptions, OptionError> parseLauncherOptions(const std::vector<std::string>& args) {
  LauncherOptions o;
  bool haveFolder = false;
  bool optionsEnd = false;
  std::optional<uint32_t> rate;
  std::optional<int> repeat;
  std::optional<double> seconds;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnd = true;
        continue;
      }
      // --name=value is the same as --name value.
      std::optional<std::string> inlineValue;
      if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
      auto value = [&]() -> std::optional<std::string> {
        if (inlineValue) return inlineValue;
        if (i + 1 < args.size()) return args[++i];
        return std::nullopt;
      };
      auto flag = [&](bool& target, bool v) -> std::optional<OptionError> {
        if (inlineValue) return OptionError{"option " + arg + " takes no value"};
        target = v;
        return std::nullopt;
      };
      std::optional<OptionError> error;
      if (arg == "--help" || arg == "-h") {
        error = flag(o.help, true);
      } else if (arg == "--version") {
        error = flag(o.version, true);
      } else if (arg == "--no-driver") {
        error = flag(o.driver, false);
      } else if (arg == "--no-mouse") {
        error = flag(o.mouse, false);
      } else if (arg == "--driver-vector") {
        const auto v = value();
        if (!v) return OptionError{"option --driver-vector needs a value (80 to BF)"};
        const auto n = parseVector(*v);
        if (!n) return OptionError{"bad driver vector '" + *v + "': give a hex number from 80 to BF"};
        o.driverVector = *n;
      } else if (arg == "--adapter") {
        const auto v = value();
        if (!v) return OptionError{"option --adapter needs a name"};
        const auto a = platform::adapterFromName(*v);
        if (!a) return OptionError{"unknown adapter '" + *v + "' (see --help)"};
        o.adapter = *a;
      } else if (arg == "--audio") {
        const auto v = value();
        if (!v) return OptionError{"option --audio needs a value (auto or none)"};
        if (*v == "auto") o.audio = AudioMode::Auto;
        else if (*v == "none") o.audio = AudioMode::None;
        else return OptionError{"bad audio mode '" + *v + "': give auto or none"};
      } else if (arg == "--volume") {
        const auto v = value();
        const auto n = v ? parseWhole(*v, 0, 100) : std::nullopt;
        if (!n) return OptionError{"option --volume needs a number from 0 to 100"};
        o.volume = static_cast<int>(*n);
      } else if (arg == "--record") {
        const auto v = value();
        if (!v || v->empty()) return OptionError{"option --record needs a file name"};
        if (!isSoundFileName(*v)) return OptionError{"cannot record to '" + *v + "': give a name ending in .wav or .flac"};
        o.record = *v;
      } else if (arg == "--verbose") {
        error = flag(o.verbose, true);
      } else if (arg == "--render") {
        if (inlineValue) return OptionError{"option --render takes two values: OUT SONG.CMS"};
        if (i + 2 >= args.size()) return OptionError{"option --render needs two values: OUT SONG.CMS"};
        RenderJob job;
        job.out = args[++i];
        job.song = args[++i];
        if (!isSoundFileName(job.out)) return OptionError{"cannot render to '" + job.out + "': give a name ending in .wav or .flac"};
        o.render = job;
      } else if (arg == "--rate") {
        const auto v = value();
        const auto n = v ? parseWhole(*v, 8000, 192000) : std::nullopt;
        if (!n) return OptionError{"option --rate needs a sample rate from 8000 to 192000 Hz"};
        rate = static_cast<uint32_t>(*n);
      } else if (arg == "--repeat") {
        const auto v = value();
        const auto n = v ? parseWhole(*v, 0, 255) : std::nullopt;
        if (!n) return OptionError{"option --repeat needs a count from 1 to 255"};
        repeat = static_cast<int>(*n);
      } else if (arg == "--seconds") {
        const auto v = value();
        const auto n = v ? parseSeconds(*v) : std::nullopt;
        if (!n) return OptionError{"option --seconds needs a number of seconds above 0"};
        seconds = *n;
      } else {
        return OptionError{"unknown option " + arg + " (see --help)"};
      }
      if (error) return *error;
      continue;
    }
    if (haveFolder) return OptionError{"more than one folder given: " + o.folder + " and " + arg};
    if (arg.empty()) return OptionError{"empty folder name"};
    o.folder = arg;
    haveFolder = true;
  }
  if (o.render) {
    if (haveFolder) return OptionError{"--render takes no folder: " + o.folder};
    if (!o.record.empty()) return OptionError{"--render and --record do not go together"};
    if (rate) o.render->rate = *rate;
    if (repeat) o.render->repeat = *repeat;
    o.render->seconds = seconds;
    o.render->volume = o.volume;
  } else if (rate || repeat || seconds) {
    return OptionError{"--rate, --repeat and --seconds go with --render only"};
  }
  return o;
}

std::string launcherUsage() {
  return "Usage: marrowtune [options] [DIR]\n"
         "       marrowtune --render OUT SONG.CMS [--rate HZ] [--repeat N] [--seconds S]\n"
         "Plays the CMS songs (.CMS) and albums (.ALB) of DIR (default: the current\n"
         "folder), which the player sees as drive C:.\n"
         "\n"
         "Options (they set up the emulated PC, not the player):\n"
         "  --no-driver           start without the resident CMS sound driver\n"
         "  --driver-vector HEX   install the driver at interrupt 80 to BF (default 80)\n"
         "  --no-mouse            start without a mouse driver\n"
         "  --adapter NAME        display adapter: vga (default), vga-mono,\n"
         "                        vga-analog-mono, ega, ega-mono, ega-switches, cga,\n"
         "                        mcga, mcga-mono, hercules, mda\n"
         "  --audio auto|none     sound output: auto (default) plays through the default\n"
         "                        sound device, or silently with the songs' timing kept\n"
         "                        when there is none; none is always silent\n"
         "  --volume N            loudness 0 to 100 (default 100; the mix never clips)\n"
         "  --record FILE         also write everything played to FILE (.wav or .flac)\n"
         "  --verbose             report the sound device and its underruns at exit\n"
         "  --help                show this text\n"
         "  --version             show the version\n"
         "\n"
         "Rendering (no player, no screen): --render writes SONG.CMS to OUT, a .wav or\n"
         ".flac file, at --rate HZ (default 48000), --repeat N passes (1 to 255,\n"
         "default 1), stopping after --seconds S of sound when given.\n"
         "\n"
         "Keys inside the player: F1 or H shows its help, X leaves.\n";
}

platform::MachineConfig machineConfigFor(const LauncherOptions& options, const std::string& folderPath,
                                         const std::string& programFolder, platform::Clock* clock) {
  platform::MachineConfig c;
  c.adapter = options.adapter;
  c.mouse = options.mouse ? platform::MouseSetup::Working : platform::MouseSetup::None;
  c.cms.vector = options.driver ? std::optional<uint8_t>(options.driverVector) : std::nullopt;
  // The machine's pump moves the songs on in real time; a sound device,
  // when there is one, takes that over (see main).
  c.cms.rendering = platform::CmsRendering::MachinePump;
  platform::DriveMount folder, program;
  folder.letter = 'C';
  folder.hostPath = folderPath;
  program.letter = 'Z';
  program.hostPath = programFolder;
  c.dos.drives = {folder, program};
  c.dos.currentDrive = 'C';
  c.dos.currentDirectory.clear();
  c.dos.programPath = "Z:\\MARROW.EXE";
  c.clock = clock;
  return c;
}

}  // namespace host
