/*
 * Turns the command line into LauncherOptions, writes the help text, and describes the emulated PC
 * that the options ask for. One table, kOptions, drives both parsing and help: the parser finds an
 * entry by name, gathers as many arguments as its value text has words, and hands them to its
 * apply function. Results collect in an OptionParse, where settings that depend on other options
 * wait for finish, which runs after the last argument. The first problem met ends the parse with
 * its message.
 */
#include "host/launcher_options.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/message_text.h"
#include "host/sound/sound_file.h"

namespace host {

namespace {

// An argument as a message may quote it: escaped and cut.
std::string shown(const std::string& text) { return base::printable(text); }

// Reads a hex number with an optional 0x in front and h behind, so "0x80", "80h" and "80" all give
// 128. A bare "0x" keeps its x, because the prefix goes only when something follows it, and then
// fails the digit test.
std::optional<uint8_t> parseVector(std::string_view s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  if (!s.empty() && (s.back() == 'h' || s.back() == 'H')) s.remove_suffix(1);
  // At most two digits are left, so v cannot pass 255 and the cast at the end loses nothing. A
  // lone "h" is empty by now.
  if (s.empty() || s.size() > 2) return std::nullopt;
  int v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    // For "A5", v goes from 0 to 10 and then to 10 * 16 + 5 = 165.
    v = v * 16 + d;
  }
  if (v < 0x80 || v > 0xBF) return std::nullopt;
  return static_cast<uint8_t>(v);
}

// A whole decimal number from `low` to `high`.
std::optional<long> parseWhole(const std::string& s, long low, long high) {
  // Nine digits reach at most 999,999,999, which fits a 32-bit long, so the sum below cannot
  // overflow. Leading zeros count towards the nine.
  if (s.empty() || s.size() > 9) return std::nullopt;
  long v = 0;
  for (char c : s) {
    // Signs and spaces are refused too: "-5" and "+5" both fail here.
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
    // Only the first point is taken; a second one matches no branch and ends in the refusal.
    if (c == '.' && !point)
      point = true;
    else if (c >= '0' && c <= '9')
      digit = true;
    else
      return std::nullopt;
  }
  // "." alone would make std::stod throw. "5." and ".5" have a digit and pass.
  if (!digit) return std::nullopt;
  const double v = std::stod(s);
  // "0.0" has digits and gets this far, so zero is refused by value.
  if (v <= 0 || v > 1e6) return std::nullopt;
  return v;
}

}  // namespace

// The header only declares this type, so that LauncherOption::apply can take a reference to it; it
// must stay in namespace host to match. The optionals tell a setting that was given from one left
// at its default, which finish needs to refuse or combine them.
struct OptionParse {
  LauncherOptions options;
  std::optional<std::string> defaultFolder;
  std::optional<uint32_t> rate;
  std::optional<int> repeat;
  std::optional<double> seconds;
  bool normalize = false;
  bool volumeGiven = false;
};

namespace {

using Values = std::span<const std::string>;
using Result = std::optional<std::string>;

// Help lists the entries in this order within each group. An apply function may index v only as
// far as its value text has words, since the parser passes exactly that many; changing the text
// changes the count. An option given twice simply applies twice, so the last one stands.
constexpr LauncherOption kOptions[] = {
    {"--no-driver", "", "", OptionGroup::Player, "start without the resident CMS sound driver",
     [](OptionParse& p, Values) -> Result {
       // Without the driver, machineConfigFor leaves the vector empty and the player opens no
       // sound device, whatever --audio says.
       p.options.driver = false;
       return std::nullopt;
     }},
    {"--driver-vector", "", "HEX", OptionGroup::Player, "install the driver at interrupt 80 to BF (default 80)",
     [](OptionParse& p, Values v) -> Result {
       const auto n = parseVector(v[0]);
       if (!n) return "bad driver vector '" + shown(v[0]) + "': give a hex number from 80 to BF";
       p.options.driverVector = *n;
       return std::nullopt;
     }},
    {"--no-mouse", "", "", OptionGroup::Player, "start without a mouse driver",
     [](OptionParse& p, Values) -> Result {
       p.options.mouse = false;
       return std::nullopt;
     }},
    {"--no-panel", "", "", OptionGroup::Player, "no voice panel beside the screen in a wide terminal",
     [](OptionParse& p, Values) -> Result {
       p.options.panel = false;
       return std::nullopt;
     }},
    {"--adapter", "", "NAME", OptionGroup::Player,
     "display adapter: vga (default), vga-mono,\n"
     "vga-analog-mono, ega, ega-mono, ega-switches, cga,\n"
     "mcga, mcga-mono, hercules, mda",
     [](OptionParse& p, Values v) -> Result {
       const auto a = platform::adapterFromName(v[0]);
       if (!a) return "unknown adapter '" + shown(v[0]) + "' (see --help)";
       p.options.adapter = *a;
       return std::nullopt;
     }},
    {"--audio", "", "auto|pulse|sdl|none", OptionGroup::Player,
     "sound output: auto (default) plays through\n"
     "the desktop's sound server (PulseAudio, or PipeWire's\n"
     "PulseAudio service) when one answers, else SDL2's\n"
     "default device, or silently with the songs' timing\n"
     "kept when there is none; pulse or sdl uses only that\n"
     "one; none is always silent",
     [](OptionParse& p, Values v) -> Result {
       static const std::pair<const char*, AudioMode> kModes[] = {
           {"auto", AudioMode::Auto}, {"pulse", AudioMode::Pulse}, {"sdl", AudioMode::Sdl}, {"none", AudioMode::None}};
       for (const auto& [name, mode] : kModes)
         if (v[0] == name) {
           p.options.audio = mode;
           return std::nullopt;
         }
       return "bad audio mode '" + shown(v[0]) + "': give auto, pulse, sdl or none";
     }},
    {"--volume", "", "N", OptionGroup::Player, "loudness 0 to 100 (default 100; peaks held at -1 dBFS)",
     [](OptionParse& p, Values v) -> Result {
       const auto n = parseWhole(v[0], 0, 100);
       if (!n) return std::string("option --volume needs a number from 0 to 100");
       p.options.volume = static_cast<int>(*n);
       // The volume alone cannot show this: "--volume 100" equals the default, yet must still
       // clash with --normalize.
       p.volumeGiven = true;
       return std::nullopt;
     }},
    {"--record", "", "FILE", OptionGroup::Player, "also write everything played to FILE (.wav or .flac)",
     [](OptionParse& p, Values v) -> Result {
       // An empty record name means no recording in LauncherOptions, so it cannot stand for a
       // file.
       if (v[0].empty()) return std::string("option --record needs a file name");
       if (!isSoundFileName(v[0])) return "cannot record to '" + shown(v[0]) + "': give a name ending in .wav or .flac";
       p.options.record = v[0];
       return std::nullopt;
     }},
    {"--verbose", "", "", OptionGroup::Player,
     "report the sound device and its underruns, and why\nfiles did not convert, at exit",
     [](OptionParse& p, Values) -> Result {
       p.options.verbose = true;
       return std::nullopt;
     }},
    {"--only-songs", "", "", OptionGroup::Player, "list only the real songs and albums, no MIDI or VGM",
     [](OptionParse& p, Values) -> Result {
       p.options.onlySongs = true;
       return std::nullopt;
     }},
    {"--default-folder", "", "DIR", OptionGroup::Player, "the folder to play when none is given (default: .)",
     [](OptionParse& p, Values v) -> Result {
       if (v[0].empty()) return std::string("option --default-folder needs a folder name");
       // Held apart from options.folder so that a DIR on the line wins wherever the two stand.
       p.defaultFolder = v[0];
       return std::nullopt;
     }},
    {"--help", "-h", "", OptionGroup::Player, "show this text",
     [](OptionParse& p, Values) -> Result {
       p.options.help = true;
       return std::nullopt;
     }},
    {"--version", "", "", OptionGroup::Player, "show the version",
     [](OptionParse& p, Values) -> Result {
       p.options.version = true;
       return std::nullopt;
     }},
    {"--render", "", "OUT SONG", OptionGroup::Render, "write SONG (.CMS, MIDI or VGM) to OUT, a .wav or .flac",
     [](OptionParse& p, Values v) -> Result {
       RenderJob job;
       job.out = v[0];
       job.song = v[1];
       if (!isSoundFileName(job.out))
         return "cannot render to '" + shown(job.out) + "': give a name ending in .wav or .flac";
       // This replaces the whole job, so the other render settings are not written into it here
       // but added by finish. That lets "--rate 44100" stand before or after --render.
       p.options.render = job;
       return std::nullopt;
     }},
    {"--rate", "", "HZ", OptionGroup::Render, "sample rate, 8000 to 192000 (default 48000)",
     [](OptionParse& p, Values v) -> Result {
       const auto n = parseWhole(v[0], 8000, 192000);
       if (!n) return std::string("option --rate needs a sample rate from 8000 to 192000 Hz");
       p.rate = static_cast<uint32_t>(*n);
       return std::nullopt;
     }},
    {"--repeat", "", "N", OptionGroup::Render, "passes of the song, 1 to 255 (default 1)",
     [](OptionParse& p, Values v) -> Result {
       const auto n = parseWhole(v[0], 0, 255);
       if (!n) return std::string("option --repeat needs a count from 1 to 255");
       p.repeat = static_cast<int>(*n);
       return std::nullopt;
     }},
    {"--seconds", "", "S", OptionGroup::Render, "stop after S seconds of sound, 0 < S <= 1,000,000",
     [](OptionParse& p, Values v) -> Result {
       const auto n = parseSeconds(v[0]);
       if (!n) return std::string("--seconds takes 0 < S <= 1,000,000");
       p.seconds = *n;
       return std::nullopt;
     }},
    {"--normalize", "", "", OptionGroup::Render,
     "set the level so that the highest peak is at -1 dBFS\n(two passes; instead of --volume)",
     [](OptionParse& p, Values) -> Result {
       p.normalize = true;
       return std::nullopt;
     }},
};

// Matches the whole name only, with no shortened forms, and returns null when there is none. The
// alias test skips empty aliases, which would otherwise match an empty name.
const LauncherOption* findOption(std::string_view name) {
  for (const LauncherOption& option : kOptions)
    if (option.name == name || (!option.alias.empty() && option.alias == name)) return &option;
  return nullptr;
}

// The checks that need the whole line.
std::optional<OptionError> finish(OptionParse& p) {
  LauncherOptions& o = p.options;
  // The render job exists only if --render was given, so it also serves as the flag for that mode.
  if (o.render) {
    if (o.folderGiven) return OptionError{"--render takes no folder: " + shown(o.folder)};
    if (!o.record.empty()) return OptionError{"--render and --record do not go together"};
    // Left alone when not given, so that the job keeps its own default.
    if (p.rate) o.render->rate = *p.rate;
    if (p.repeat) o.render->repeat = *p.repeat;
    o.render->seconds = p.seconds;
    o.render->volume = o.volume;
    if (p.normalize && p.volumeGiven) return OptionError{"--normalize sets the level itself: leave out --volume"};
    o.render->normalize = p.normalize;
  } else if (p.rate || p.repeat || p.seconds || p.normalize) {
    // Refused rather than ignored, so that a forgotten --render does not start the player
    // unnoticed.
    return OptionError{"--rate, --repeat, --seconds and --normalize go with --render only"};
  }
  // folderGiven stays false here: it tells only of a path named on the line, which is why a
  // default folder does not clash with --render.
  if (!o.folderGiven && p.defaultFolder) o.folder = *p.defaultFolder;
  return std::nullopt;
}

}  // namespace

// Counts the spaces and adds one: "OUT SONG" gives 2, "HEX" gives 1, and an empty text gives 0.
// Words must be parted by a single space, or the count comes out too high.
size_t LauncherOption::valueCount() const {
  if (value.empty()) return 0;
  size_t words = 1;
  for (char c : value) words += c == ' ';
  return words;
}

std::span<const LauncherOption> launcherOptionTable() { return kOptions; }

// Walks the arguments once, taking each as an option with its values or as a path. Options and
// paths may be mixed until "--", after which everything is a path. Whole-line checks come last, so
// even a line with --help fails if it holds an error.
std::variant<LauncherOptions, OptionError> parseLauncherOptions(const std::vector<std::string>& args) {
  OptionParse p;
  LauncherOptions& o = p.options;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // A lone "-" is too short to be an option and counts as a path.
    if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnd = true;
        continue;
      }
      // --name=value is the same as --name value.
      std::optional<std::string> inlineValue;
      // Splits at the first '=', so the value may hold more of them. Short options are not split:
      // "-h=1" is looked up whole and is unknown.
      if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
      const LauncherOption* option = findOption(arg);
      if (!option) return OptionError{"unknown option " + shown(arg) + " (see --help)"};
      const size_t count = option->valueCount();
      std::vector<std::string> values;
      if (inlineValue) {
        // An inline value is a single string, so "--render=a.wav" is refused, as is a value for a
        // flag.
        if (count != 1)
          return OptionError{"option " + shown(arg) +
                             (count == 0
                                  ? std::string(" takes no value")
                                  : " takes " + std::to_string(count) + " values: " + std::string(option->value))};
        values.push_back(*inlineValue);
      } else {
        // The loop keeps i below args.size(), so this unsigned subtraction cannot wrap. With 3
        // arguments and i = 1, one is left, too few for --render. The values may start with '-':
        // they are taken as they stand.
        if (args.size() - 1 - i < count)
          return OptionError{"option " + shown(arg) + " needs " + std::string(option->value) + " (see --help)"};
        values.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                      args.begin() + static_cast<std::ptrdiff_t>(i + 1 + count));
        // Steps over the values so that the loop does not read them again as options or paths.
        i += count;
      }
      if (auto error = option->apply(p, values)) return OptionError{*error};
      continue;
    }
    if (arg.empty()) return OptionError{"empty folder or file name"};
    // The first path becomes the folder; paths keeps them all, so the caller can tell a DIR from a
    // list of FILEs.
    if (!o.folderGiven) o.folder = arg;
    o.folderGiven = true;
    o.paths.push_back(arg);
  }
  if (auto error = finish(p)) return *error;
  return o;
}

std::string launcherUsage() {
  static constexpr size_t kColumn = 25;  // where the option's text starts
  const auto list = [](OptionGroup group) {
    std::string out;
    for (const LauncherOption& option : kOptions) {
      if (option.group != group) continue;
      std::string head = "  " + std::string(option.name);
      if (!option.value.empty()) head += " " + std::string(option.value);
      // Pads to the text column but keeps at least one space. "  --volume N" grows from 12 to 25
      // characters, while the 29 of the --audio line become 30, so its first text line starts
      // further right.
      head.resize(std::max(head.size() + 1, kColumn), ' ');
      std::string_view help = option.help;
      // The test of first gives an option with empty help its line all the same.
      for (bool first = true; !help.empty() || first; first = false) {
        const size_t end = std::min(help.find('\n'), help.size());
        out += (first ? head : std::string(kColumn, ' ')) + std::string(help.substr(0, end)) + "\n";
        // The last line has no '\n', so end equals the size and end + 1 would run past it; the min
        // stops there.
        help.remove_prefix(std::min(end + 1, help.size()));
      }
    }
    return out;
  };
  return "Usage: marrowtune [options] [DIR]\n"
         "       marrowtune [options] FILE...\n"
         "       marrowtune --render OUT SONG [--rate HZ] [--repeat N] [--seconds S]\n"
         "                  [--volume N | --normalize]\n"
         "Plays the CMS songs (.CMS) and albums (.ALB) of DIR (default: the current\n"
         "folder), which the player sees as drive C:, and songs made of its MIDI files\n"
         "and VGM logs. FILEs (of those kinds, from any folders) are shown as one\n"
         "folder in the order given and played from the first.\n"
         "\n"
         "Options (they set up the emulated PC, not the player):\n" +
         list(OptionGroup::Player) +
         "\n"
         "Rendering (no player, no screen):\n" +
         list(OptionGroup::Render) +
         "\n"
         "Keys inside the player: F1 or H shows its help, X leaves.\n";
}

// Only fills in a description; no machine is built here. The clock is kept as a plain pointer, so
// the caller owns it and must keep it alive as long as the machine uses it.
platform::MachineConfig machineConfigFor(const LauncherOptions& options, const std::string& folderPath,
                                         const std::string& programFolder, platform::Clock* clock) {
  platform::MachineConfig c;
  c.adapter = options.adapter;
  c.mouse = options.mouse ? platform::MouseSetup::Working : platform::MouseSetup::None;
  // An empty vector stands for no driver; a vector chosen with --driver-vector is then dropped.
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
  // The drive letter here must match the program mount above.
  c.dos.programPath = "Z:\\MARROW.EXE";
  c.clock = clock;
  return c;
}

}  // namespace host
