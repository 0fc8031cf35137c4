#pragma once
// The launcher's command line: options configure the machine only. Every
// option is one entry of one table, from which the parser, --help, the man
// page's check and scripts/run's folder rule all come.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/sound/song_render.h"
#include "platform/machine_config.h"

namespace host {

enum class AudioMode { Auto, None, Sdl, Pulse };

struct LauncherOptions {
  std::string folder = ".";        // mounted as C: and current at start
  bool folderGiven = false;        // named on the command line
  std::vector<std::string> paths;  // DIR, or the FILEs, as given
  bool driver = true;
  uint8_t driverVector = 0x80;
  bool mouse = true;
  bool panel = true;  // the voice panel where the terminal has room
  platform::Adapter adapter = platform::Adapter::VgaColour;
  AudioMode audio = AudioMode::Auto;
  int volume = 100;                 // 0..100
  std::string record;               // --record FILE; empty: none
  bool verbose = false;             // sound device facts and files that did not convert on stderr at exit
  bool onlySongs = false;           // no songs made of the MIDI files and VGM logs
  std::optional<RenderJob> render;  // --render OUT SONG: no player, one file
  bool help = false;
  bool version = false;
};

struct OptionError {
  std::string message;  // one line, without the program's name
};

// The state of one parse: the options so far and the render settings that
// are checked once the whole line is read.
struct OptionParse;

enum class OptionGroup {
  Player,  // set up the emulated PC and the sound for the player
  Render,  // go with --render
};

struct LauncherOption {
  std::string_view name;   // "--volume"
  std::string_view alias;  // another spelling ("-h"), or empty
  std::string_view value;  // what it takes, as --help shows it: "N", "OUT SONG"
                           // (one word a value); empty for a flag
  OptionGroup group;
  std::string_view help;  // its --help text, lines split by '\n'
  // Applies the values (as many as `value` has words); an error message
  // when they are not right.
  std::optional<std::string> (*apply)(OptionParse& parse, std::span<const std::string> values);

  size_t valueCount() const;
};

std::span<const LauncherOption> launcherOptionTable();

std::variant<LauncherOptions, OptionError> parseLauncherOptions(const std::vector<std::string>& args);

// The text of --help.
std::string launcherUsage();

// The machine the options describe: folder as C:, the program's own folder
// as Z: (named as the program's path in the environment), the clock given.
platform::MachineConfig machineConfigFor(const LauncherOptions& options, const std::string& folderPath,
                                         const std::string& programFolder, platform::Clock* clock);

}  // namespace host
