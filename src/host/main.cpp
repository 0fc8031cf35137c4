// marrowtune [options] [DIR | FILE...]: builds the emulated PC around DIR and the
// program's own folder, binds it to the terminal and runs the player.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "base/message_stream.h"
#include "base/message_text.h"
#include "base/standard_output.h"
#include "host/converted_music.h"
#include "host/sound/sound_output.h"
#include "host/sound/chip_state.h"
#include "host/terminal/front_end.h"
#include "host/launcher_options.h"
#include "host/program_folder.h"
#include "host/sound/recorder.h"
#include "host/sound/song_render.h"
#include "host/sound/sound_file.h"
#include "host/terminal/terminal.h"
#include "platform/bios/keyboard.h"
#include "platform/clock.h"
#include "platform/cms/card.h"
#include "platform/cms/driver.h"
#include "platform/cms/limiter.h"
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

// What --help and --version print, and the status: 1 when it could not
// all be written.
int answer(const std::string& text) {
  std::cout << text;
  if (const auto problem = base::standardOutputProblem()) {
    std::cerr << "marrowtune: " << *problem << "\n";
    return 1;
  }
  return 0;
}

struct Outcome {
  int status = 0;
  std::string error;
  std::vector<std::string> notes;  // lines for stderr once the screen is restored
};

// Sound for the player: the device when sound is wanted (it renders the
// songs from its callback, and keeps them in time without a device), else
// the machine's pump moves them on in real time; a recording then comes
// from a card on the pump. Whoever renders publishes what the chips play,
// for the voice panel; without a device or a recording the pump runs chips
// for the panel alone.
struct Sound {
  std::unique_ptr<host::SoundOutput> device;
  std::unique_ptr<host::Recorder> recorder;
  std::unique_ptr<platform::CmsCard> pumpCard;
  std::unique_ptr<platform::PeakLimiter> pumpLimiter;
  std::unique_ptr<host::ShownChips> shownChips;
  host::ChipStatePublisher chipState;
  uint32_t rate = host::SoundOutput::kRate;

  void start(const host::LauncherOptions& options) {
    // The device itself opens when the first song is to be heard.
    if (options.audio != host::AudioMode::None && options.driver) device = host::openSoundOutput(options.audio);
  }

  // --record: opened only once the player runs (its terminal taken), so a
  // player that cannot start leaves an existing file as it was.
  void startRecording(const host::LauncherOptions& options) {
    if (options.record.empty()) return;
    std::string error;
    auto file = host::SoundFile::create(options.record, rate, error);
    if (!file) throw std::runtime_error("cannot record: " + error);
    recorder = std::make_unique<host::Recorder>(std::move(file));
  }

  void configure(platform::MachineConfig& c) const {
    c.cms.sampleRate = rate;
    c.cms.rendering = device ? platform::CmsRendering::External : platform::CmsRendering::MachinePump;
  }

  void attach(platform::Machine& machine, int volume, bool panel) {
    platform::CmsDriver* driver = machine.cms();
    if (!driver) return;
    if (device) {
      if (panel) device->publishTo(&chipState);
      device->attach(driver->sequencer(), volume, recorder.get());
      host::SoundOutput* d = device.get();
      driver->setRequestHook([d] { d->wake(); });
      return;
    }
    const platform::CmsCard* card = nullptr;
    if (recorder) {
      pumpCard = std::make_unique<platform::CmsCard>(rate);
      pumpLimiter = std::make_unique<platform::PeakLimiter>(rate);
      pumpCard->setVolume(volume);
      pumpCard->setSink(pumpLimiter.get());
      pumpLimiter->setSink(recorder.get());
      driver->setChipBus(pumpCard.get());
      card = pumpCard.get();
    } else if (panel) {
      shownChips = std::make_unique<host::ShownChips>(rate);
      driver->setChipBus(shownChips.get());
      card = &shownChips->card();
    }
    // After the driver's own hook, which renders up to now: heard at once.
    if (panel) machine.addPumpHook([this, card, driver] { chipState.publish(*card, driver->sequencer(), 0); });
  }

  // Voices muted on the panel: left out of what is heard and recorded
  // (the pump's card runs on this thread), never out of the song.
  void silence(uint16_t voices) {
    if (device) device->setSilencedVoices(voices);
    if (pumpCard) pumpCard->setSilencedVoices(voices);
  }

  // Before the machine (and the driver's sequencer) goes.
  void detach() {
    if (device) device->detach();
  }

  void finish(const host::LauncherOptions& options, Outcome& outcome) {
    if (device) {
      if (const std::string why = device->missing(); !why.empty())
        outcome.notes.push_back(device->opened() ? "the sound device was missing at times (" + why +
                                                       "): the songs went on silently meanwhile"
                                                 : "no sound device (" + why + "): played silently");
      if (options.verbose)
        outcome.notes.push_back("sound: " + device->describe() + ", " + std::to_string(device->underruns()) +
                                " underruns");
    }
    device.reset();  // no callback runs past here
    if (recorder) {
      const std::string error = recorder->finish(outcome.status >= 128);
      if (!error.empty()) {
        // A recording that failed partway is a failed run.
        outcome.notes.push_back("recording " + base::printable(options.record) + ": " + error);
        if (outcome.status == 0) outcome.status = 1;
      }
    }
  }
};

Outcome runPlayer(const host::LauncherOptions& options, const std::string& folder,
                  const std::vector<std::string>& files, const std::string& programFolder) {
  Outcome outcome;
  Sound sound;
  sound.start(options);
  host::ConvertedMusic music;  // the MIDI files and VGM logs as songs
  try {
    host::Terminal terminal(options.mouse);
    platform::RealClock clock;
    platform::MachineConfig config = host::machineConfigFor(options, folder, programFolder, &clock);
    sound.configure(config);
    if (!options.onlySongs) config.dos.extraFiles = &music;
    config.dos.givenFiles = files;
    platform::Machine machine(config);
    // Files named: their album (the last entry) plays at once.
    if (!files.empty()) {
      machine.keyboard().push(0x4F00);  // End
      machine.keyboard().push(0x1C0D);  // Enter
    }
    sound.startRecording(options);
    sound.attach(machine, options.volume, options.panel);
    struct Detach {
      Sound& sound;
      ~Detach() { sound.detach(); }
    } detach{sound};
    // No sound while the player is suspended and no time for the machine
    // (whose clock moves a silent song on); the song goes on after.
    host::SoundOutput* d = sound.device.get();
    terminal.setSuspendHooks(
        [d, &clock] {
          clock.hold();
          if (d) d->suspend();
        },
        [d, &clock] {
          if (d) d->resume();
          clock.release();
        });
    host::FrontEnd frontEnd(machine, terminal);
    frontEnd.setEscapeDelay(host::escapeDelayMicros(std::getenv("ESCDELAY")));
    if (options.panel) {
      frontEnd.showVoicePanel(sound.chipState);
      frontEnd.onMute([&sound](uint16_t voices) { sound.silence(voices); });
    }
    if (d) frontEnd.onQuiet([d] { return d->quietMicros(); });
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
  sound.finish(options, outcome);
  if (options.verbose)
    for (const std::string& failure : music.failures())
      outcome.notes.push_back("did not convert " + base::printable(failure, 240));
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  // The terminal's character set comes from the locale.
  std::setlocale(LC_CTYPE, "");
  // Messages follow the locale's character set, as the screen does.
  const base::LocaleStreams messages;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = host::parseLauncherOptions(args);
  if (const auto* error = std::get_if<host::OptionError>(&parsed)) {
    std::cerr << "marrowtune: " << error->message << "\n";
    return 2;
  }
  const auto& options = std::get<host::LauncherOptions>(parsed);
  if (options.help) return answer(host::launcherUsage());
  if (options.version) return answer("marrowtune " MARROWTUNE_VERSION "\n");
  if (options.render) return host::renderSong(*options.render, std::cerr, isatty(STDERR_FILENO) != 0);
  // The folder given or the current one: the same test, the same refusal.
  std::string folder;
  std::vector<std::string> files;  // FILE...: one folder of just those
  if (host::namesFiles(options.paths)) {
    for (const std::string& path : options.paths) {
      std::string real;
      if (const auto problem = host::fileProblem(path, real)) {
        std::cerr << "marrowtune: " << base::printable(path) << ": " << *problem << "\n";
        return 2;
      }
      // The player lists a file by its name: one of another kind would
      // not show at all.
      if (!host::namesAnEntry(path)) {
        std::cerr << "marrowtune: " << base::printable(path)
                  << ": not a song, album, MIDI file or VGM log by its name\n";
        return 2;
      }
      if (std::find(files.begin(), files.end(), real) == files.end()) files.push_back(real);
    }
    folder = "/";
  } else if (const auto problem = host::folderProblem(options.folder, folder)) {
    std::cerr << "marrowtune: " << base::printable(options.folder) << ": " << *problem << "\n";
    return 2;
  }
  const std::string programFolder =
      absolute(host::findProgramFolder(host::programFolderCandidates(binaryFolder(argv[0]), MARROWTUNE_DATADIR)));
  if (!options.record.empty()) {
    // A recording never replaces what the player reads: the folder's files,
    // or the files named, and its own folder.
    std::vector<std::string> inputs = files.empty() ? std::vector<std::string>{folder} : files;
    inputs.push_back(programFolder);
    if (const auto refused = host::recordingOverInput(options.record, inputs)) {
      std::cerr << "marrowtune: cannot record to " << base::printable(options.record) << ": " << *refused << "\n";
      return 1;
    }
  }
  const Outcome outcome = runPlayer(options, folder, files, programFolder);
  for (const std::string& note : outcome.notes) std::cerr << "marrowtune: " << note << "\n";
  if (!outcome.error.empty()) std::cerr << "marrowtune: " << outcome.error << "\n";
  return outcome.status;
}
