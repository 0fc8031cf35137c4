// marrowtune [options] [DIR]: builds the emulated PC around DIR and the
// program's own folder, binds it to the terminal and runs the player.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "host/front_end.h"
#include "host/launcher_options.h"
#include "host/program_folder.h"
#include "host/terminal.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "program/player/program.h"

#ifndef MARROWTUNE_DATADIR
#define MARROWTUNE_DATADIR ""
#endif
#ifndef MARROWTUNE_VERSION
#define MARROWTUNE_VERSION "2.1"
#endif

namespace {

std::string binaryFolder(const char* argv0) {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(argv0);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string absolute(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

struct Outcome {
  int status = 0;
  std::string error;
};

Outcome runPlayer(const host::LauncherOptions& options, const std::string& folder, const std::string& programFolder) {
  Outcome outcome;
  try {
    host::Terminal terminal(options.mouse);
    platform::RealClock clock;
    platform::Machine machine(host::machineConfigFor(options, folder, programFolder, &clock));
    host::FrontEnd frontEnd(machine, terminal);
    frontEnd.setEscapeDelay(host::escapeDelayMicros(std::getenv("ESCDELAY")));
    frontEnd.attach();
    try {
      player::ProgramMain(machine);
    } catch (const platform::ProgramExit& e) {
      // What the program left on its screen stays readable in the shell,
      // as it would on the PC ("CMSDRV not loaded.", the command bar).
      terminal.restore(frontEnd.screenText());
      outcome.status = e.code & 0xFF;
    }
  } catch (const host::Stopped& s) {
    outcome.status = 128 + s.signal;
  } catch (const std::exception& e) {
    outcome.status = 1;
    outcome.error = e.what();
  }
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = host::parseLauncherOptions(args);
  if (const auto* error = std::get_if<host::OptionError>(&parsed)) {
    std::cerr << "marrowtune: " << error->message << "\n";
    return 2;
  }
  const auto& options = std::get<host::LauncherOptions>(parsed);
  if (options.help) {
    std::cout << host::launcherUsage();
    return 0;
  }
  if (options.version) {
    std::cout << "marrowtune " MARROWTUNE_VERSION "\n";
    return 0;
  }
  if (!host::isReadableFolder(options.folder)) {
    std::cerr << "marrowtune: " << options.folder << ": not a readable folder\n";
    return 2;
  }
  const std::string programFolder =
      absolute(host::findProgramFolder(host::programFolderCandidates(binaryFolder(argv[0]), MARROWTUNE_DATADIR)));
  const Outcome outcome = runPlayer(options, absolute(options.folder), programFolder);
  if (!outcome.error.empty()) std::cerr << "marrowtune: " << outcome.error << "\n";
  return outcome.status;
}
