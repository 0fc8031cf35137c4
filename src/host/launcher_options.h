#pragma once
// The launcher's command line: options configure the machine only.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/sound/song_render.h"
#include "platform/machine_config.h"

namespace host {

enum class AudioMode { Auto, None };

struct LauncherOptions {
  std::string folder = ".";            // mounted as C: and current at start
  bool driver = true;
  uint8_t driverVector = 0x80;
  bool mouse = true;
  platform::Adapter adapter = platform::Adapter::VgaColour;
  AudioMode audio = AudioMode::Auto;
  int volume = 100;                    // 0..100
  std::string record;                  // --record FILE; empty: none
  bool verbose = false;                // sound device facts on stderr at exit
  std::optional<RenderJob> render;     // --render OUT SONG: no player, one file
  bool help = false;
  bool version = false;
};

struct OptionError {
  std::string message;  // one line, without the program's name
};

std::variant<LauncherOptions, OptionError> parseLauncherOptions(const std::vector<std::string>& args);

// The text of --help.
std::string launcherUsage();

// The machine the options describe: folder as C:, the program's own folder
// as Z: (named as the program's path in the environment), the clock given.
platform::MachineConfig machineConfigFor(const LauncherOptions& options, const std::string& folderPath,
                                         const std::string& programFolder, platform::Clock* clock);

}  // namespace host
