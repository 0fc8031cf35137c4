#include "host/launcher_options.h"

#include <string_view>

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

}  // namespace

std::variant<LauncherOptions, OptionError> parseLauncherOptions(const std::vector<std::string>& args) {
  LauncherOptions o;
  bool haveFolder = false;
  bool optionsEnd = false;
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
  return o;
}

std::string launcherUsage() {
  return "Usage: marrowtune [options] [DIR]\n"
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
         "  --audio auto|none     sound output; this build plays silently, with the\n"
         "                        songs' timing kept, so auto is the same as none\n"
         "  --help                show this text\n"
         "  --version             show the version\n"
         "\n"
         "Keys inside the player: F1 or H shows its help, X leaves.\n";
}

platform::MachineConfig machineConfigFor(const LauncherOptions& options, const std::string& folderPath,
                                         const std::string& programFolder, platform::Clock* clock) {
  platform::MachineConfig c;
  c.adapter = options.adapter;
  c.mouse = options.mouse ? platform::MouseSetup::Working : platform::MouseSetup::None;
  c.cms.vector = options.driver ? std::optional<uint8_t>(options.driverVector) : std::nullopt;
  // No audio device yet: the machine's pump moves the songs on in real
  // time, silently (auto means none until there is sound output).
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
