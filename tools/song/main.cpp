// marrowtune-song: checks, describes, compiles and imports songs for the
// player, and writes albums. Every output file is written whole or not at
// all; every failure is one line on stderr and a non-zero status.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/message_stream.h"
#include "base/message_text.h"
#include "base/standard_output.h"
#include "program/player/texts.h"
#include "song/file_kind.h"
#include "song/format/album.h"
#include "song/midi/import.h"
#include "song/format/note_list.h"
#include "song/output_file.h"
#include "song/format/check.h"
#include "song/format/song_file.h"
#include "song/format/info.h"
#include "song/format/stream_events.h"
#include "song/vgm/command.h"

#ifndef MARROWTUNE_VERSION
#define MARROWTUNE_VERSION "2.1"
#endif

namespace {

// 8 MiB, or 8,388,608 bytes; a note list of exactly that size is still read.
constexpr size_t kMostNoteListBytes = 8u << 20;

constexpr const char* kUsage =
    "usage: marrowtune-song COMMAND ...\n"
    "  check SONG...           validate songs as the player and its driver do\n"
    "  info SONG...            texts, tick rate, length, duration and what the chips play\n"
    "  compile NOTES OUT.CMS   make a song from a note list\n"
    "  import FILE.mid OUT.CMS [--tick-rate N] [--transpose N] [--title T]\n"
    "                          [--composer C] [--no-drums] [--plain] [--split]\n"
    "                          make a song from a Standard MIDI File\n"
    "  import FILE.vgm|FILE.vgz OUT.CMS [--tick-rate N] [--loops N] [--fade S]\n"
    "                          [--title T] [--composer C] [--remark R] [--split]\n"
    "                          make a song from a VGM log of the CMS chips\n"
    "  export SONG.CMS OUT.vgm|OUT.vgz [--repeat N]\n"
    "                          write a song as a VGM log\n"
    "  album OUT.ALB SONG...   write an album of the songs\n"
    "  --help, --version\n"
    "See marrowtune-song(1).\n";

// Slashes at the end go first, or "songs/a.cms/" would give an empty name instead of "a.cms".
std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Names and texts from outside go into messages escaped and cut (see
// base/message_text.h); a whole message too, as it may quote a file's text.
constexpr size_t kMessageLimit = 240;
std::string shown(const std::string& name) { return base::printable(name); }

void complain(const std::string& what, const std::string& message) {
  std::cerr << shown(what) << ": " << base::printable(message, kMessageLimit) << "\n";
}

// Status 2 marks a command line that could not be understood, 1 a file that failed. The message is
// printed as it comes, so text from the command line has to pass through shown() before it gets
// here.
int usage(const std::string& message) {
  std::cerr << "marrowtune-song: " << message << " (see marrowtune-song --help)\n";
  return 2;
}

// A view, not a copy: `s` has to outlive the span.
std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reads a whole input file of at most `limit` bytes.
bool readInput(const std::string& path, size_t limit, const char* kind, song::FileBytes& file) {
  // One byte more than allowed is asked for, so that a file of exactly `limit` bytes can be told
  // from a longer one, which the test below turns down.
  if (const auto error = song::readFileHead(path, limit + 1, file)) {
    complain(path, *error);
    return false;
  }
  if (file.size > limit) {
    complain(path, "too large for " + std::string(kind) + " (" + song::grouped(file.size) + " bytes; at most " +
                       song::grouped(limit) + ")");
    return false;
  }
  return true;
}

bool write(const std::string& path, std::string_view bytes) {
  if (const auto error = song::writeWholeFile(path, bytes)) {
    complain(path, *error);
    return false;
  }
  return true;
}

// A MIDI file imported as the player's folders play it: with the default
// options. nullopt when it cannot be read (said on stderr).
std::optional<std::variant<song::Imported, song::ImportError>> importedMidi(const std::string& path) {
  // The two failures are kept apart for the callers: nullopt has already been reported, so they
  // just return false, while an ImportError is still theirs to word, checkMidi on stdout and
  // infoMidi on stderr.
  song::FileBytes file;
  if (!readInput(path, song::kMostMidiBytes, "a MIDI file", file)) return std::nullopt;
  song::ImportOptions options;
  options.fallbackTitle = song::midiFallbackTitle(path);
  return song::importMidi(bytesOf(file.bytes), options);
}

// One command over each file: a VGM log to `vgm`, a MIDI file (told by
// its content, where it is no song) to `midi`, anything else judged as a
// song and given to `song`; `midi` and `song` say whether it passed. 1
// when any file did not.
template <typename Song>
int eachFile(const std::vector<std::string>& paths, int (*vgm)(const std::string&), bool (*midi)(const std::string&),
             Song song) {
  // One failure does not end the run: the remaining files are still handled, and a later success
  // does not set the status back to 0.
  int status = 0;
  for (const std::string& path : paths) {
    bool passed;
    // VGM logs are sorted out before judgeFile is called. `vgm` returns an exit status, where 0 is
    // a pass, but `midi` and `song` return true for one, hence the comparison below.
    if (song::isVgmFile(path)) {
      passed = vgm(path) == 0;
    } else {
      const song::JudgedFile judged = song::judgeFile(path);
      // A file that is valid as a song stays a song whatever its first bytes look like. An
      // unreadable one goes to `song` too, so both callbacks test `unreadable` before they look at
      // the verdict.
      passed = !judged.unreadable && !judged.verdict.valid && song::startsAsMidi(bytesOf(judged.file.bytes))
                   ? midi(path)
                   : song(path, judged);
    }
    if (!passed) status = 1;
  }
  return status;
}

// A MIDI file is judged by whether it imports.
bool checkMidi(const std::string& path) {
  const auto result = importedMidi(path);
  if (!result) return false;
  if (const auto* e = std::get_if<song::ImportError>(&*result)) {
    std::cout << shown(path) << ": a MIDI file that would not import: " << base::printable(e->message, kMessageLimit)
              << "\n";
    return false;
  }
  const auto& imported = std::get<song::Imported>(*result);
  // readStream wants events only, so the header is cut off; subspan needs the song to be at least
  // that long. The ticks counted and the tick rate give the duration: 1200 ticks at 100 a second
  // last 12 seconds.
  const auto stream = std::span<const uint8_t>(imported.song).subspan(platform::kSongHeaderBytes);
  std::cout << shown(path) << ": a MIDI file that imports at " << imported.tickRate << " ticks a second, "
            << song::grouped(imported.song.size()) << " bytes, "
            << song::duration(song::readStream(stream).ticks, imported.tickRate) << "\n";
  return true;
}

// A MIDI file is described by the song its import makes.
bool infoMidi(const std::string& path) {
  const auto result = importedMidi(path);
  if (!result) return false;
  if (const auto* e = std::get_if<song::ImportError>(&*result)) {
    complain(path, "a MIDI file that would not import: " + e->message);
    return false;
  }
  const std::vector<uint8_t>& made = std::get<song::Imported>(*result).song;
  // The made song is judged like one from disk, because infoText needs the verdict's `song`, which
  // is used only once `valid` has been tested.
  const song::SongVerdict v = song::judgeSong(made, made.size());
  if (!v.valid) {
    complain(path, "its import is no song the player plays: " + v.problem);
    return false;
  }
  std::cout << shown(path) << "\n  format:     a MIDI file, imported with the default options as:\n"
            << song::infoText(made, made.size(), v.song);
  return true;
}

// For songs the verdict is the result asked for, so refusals and unreadable files are told on
// stdout too, and the status alone marks them as failures.
int check(const std::vector<std::string>& songs) {
  return eachFile(songs, song::checkVgm, checkMidi, [](const std::string& path, const song::JudgedFile& judged) {
    if (judged.unreadable) {
      std::cout << shown(path) << ": " << *judged.unreadable << "; the player shows \"" << shown(baseName(path))
                << player::kInvalidSongText << "\"\n";
      return false;
    }
    const song::SongVerdict& v = judged.verdict;
    if (!v.valid) {
      std::cout << shown(path) << ": " << song::refusalReason(v, path) << "\n";
      return false;
    }
    std::cout << shown(path) << ": valid; the player shows \"" << v.shown << "\"\n";
    // Notes do not count against the song: it still passes.
    for (const std::string& w : v.warnings) std::cout << shown(path) << ": note: " << w << "\n";
    return true;
  });
}

// Unlike check, songs and MIDI files that cannot be described are reported on stderr, which keeps
// those complaints out of redirected descriptions.
int info(const std::vector<std::string>& songs) {
  return eachFile(songs, song::infoVgm, infoMidi, [](const std::string& path, const song::JudgedFile& judged) {
    if (judged.unreadable) {
      complain(path, *judged.unreadable);
      return false;
    }
    const song::SongVerdict& v = judged.verdict;
    if (!v.valid) {
      complain(path, "not a song the player plays: " + v.problem + " (see marrowtune-song check)");
      return false;
    }
    std::cout << shown(path) << "\n" << song::infoText(bytesOf(judged.file.bytes), judged.file.size, v.song);
    return true;
  });
}

int compile(const std::string& notes, const std::string& out) {
  // Comes before the input is read, and so before anything could be written over it.
  if (song::refusedOverInput(out, {notes})) return 1;
  song::FileBytes file;
  if (!readInput(notes, kMostNoteListBytes, "a note list", file)) return 1;
  const auto result = song::compileSong(file.bytes);
  if (const auto* e = std::get_if<song::SongError>(&result)) {
    std::cerr << shown(notes);
    if (e->line > 0) std::cerr << ":" << e->line;
    if (e->line > 0 && e->column > 0) std::cerr << ":" << e->column;
    std::cerr << ": " << base::printable(e->message, kMessageLimit) << "\n";
    return 1;
  }
  const auto& bytes = std::get<std::vector<uint8_t>>(result);
  return write(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) ? 0 : 1;
}

std::optional<int> number(const std::string& s, int lo, int hi) {
  // Six characters at most keep the value well inside an int, so stoi cannot overflow. A sign
  // counts as one of the six.
  if (s.empty() || s.size() > 6) return std::nullopt;
  size_t used = 0;
  int v;
  // stoi throws when the text does not start with a number, as in "abc".
  try {
    v = std::stoi(s, &used);
  } catch (...) {
    return std::nullopt;
  }
  // stoi stops at the first character that is no digit: "12x" gives 12 with `used` at 2 of 3
  // characters, and is refused here. Both bounds are themselves allowed.
  if (used != s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

int import(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  song::ImportOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves the loop's own `i` on to the value, so that the next round does not read it as an
    // option or a path; call it once per option. The value is taken even if it starts with '-',
    // which is how "--transpose -5" works.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--tick-rate" || a == "--transpose") {
      const auto v = value();
      // A missing value and one that is malformed or out of range both end as nullopt and share
      // one message.
      const auto n = v ? (a == "--tick-rate" ? number(*v, 1, 1000) : number(*v, -48, 48)) : std::nullopt;
      if (!n) {
        return usage(a == "--tick-rate" ? "--tick-rate needs a number of ticks a second, 1 to 1000"
                                        : "--transpose needs a number of semitones, -48 to 48");
      }
      // The range checked above, 1 to 1000, is what lets the cast to 16 bits keep the value.
      if (a == "--tick-rate")
        options.tickRate = static_cast<uint16_t>(*n);
      else
        options.transpose = *n;
    } else if (a == "--title" || a == "--composer") {
      // `a` is one of two known names here, so it can go into the message without shown(). An
      // option given twice keeps its last text.
      const auto v = value();
      if (!v) return usage(a + " needs a text");
      (a == "--title" ? options.title : options.composer) = *v;
    } else if (a == "--no-drums") {
      options.drums = false;
    } else if (a == "--plain") {
      options.plain = true;
    } else if (a == "--split") {
      options.split = true;
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" is taken as a path, but other unknown arguments that start with '-' end up
      // here, so a file named "-x.mid" has to be given as "./-x.mid".
      return usage("unknown option " + shown(a) + " of import");
    } else {
      paths.push_back(a);
    }
  }
  // Counted after the loop, so options may stand before, between or after the two paths.
  if (paths.size() != 2) return usage("import needs FILE.mid and OUT.CMS");
  const std::string& midi = paths[0];
  const std::string& out = paths[1];
  if (song::refusedOverInput(out, {midi})) return 1;
  song::FileBytes file;
  if (!readInput(midi, song::kMostMidiBytes, "a MIDI file", file)) return 1;
  // The content decides, not the name: a MIDI file with another extension gets past this test.
  if (!song::startsAsMidi(bytesOf(file.bytes))) {
    complain(midi, song::neitherKindProblem(bytesOf(file.bytes), baseName(midi)));
    return 1;
  }
  options.fallbackTitle = song::midiFallbackTitle(midi);
  const auto result = song::importMidi(bytesOf(file.bytes), options);
  if (const auto* e = std::get_if<song::ImportError>(&result)) {
    complain(midi, e->message);
    return 1;
  }
  const auto& imported = std::get<song::Imported>(result);
  // When there are parts, the writing, the summary and the exit status are all left to
  // writeSongParts, and `imported.song` is not written here.
  if (!imported.parts.empty()) return song::writeSongParts(midi, out, imported.parts, imported.summary);
  if (!write(out, std::string_view(reinterpret_cast<const char*>(imported.song.data()), imported.song.size())))
    return 1;
  // Printed only after the write has succeeded, so the summary does not describe a file that was
  // not made.
  for (const std::string& line : imported.summary) std::cout << shown(out) << ": " << line << "\n";
  return 0;
}

int album(const std::string& out, const std::vector<std::string>& songs) {
  if (song::refusedOverInput(out, songs)) return 1;
  std::vector<std::string> names;
  // The album text is made from names without their folders, in the order given; an error is
  // worded from `songs`, the paths as they were typed.
  for (const std::string& s : songs) names.push_back(baseName(s));
  const auto text = song::albumText(names);
  if (const auto* e = std::get_if<song::AlbumError>(&text)) {
    complain(out, song::albumErrorText(*e, songs));
    return 1;
  }
  return write(out, std::get<std::string>(text)) ? 0 : 1;
}

int run(const std::vector<std::string>& args) {
  if (args.empty()) return usage("no command");
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "marrowtune-song " MARROWTUNE_VERSION "\n";
    return 0;
  }
  // Commands with a fitting number of arguments are run first; the tests further down catch the
  // same names with a wrong number, so they have to come after these.
  if (command == "check" && !rest.empty()) return check(rest);
  if (command == "info" && !rest.empty()) return info(rest);
  if (command == "compile" && rest.size() == 2) return compile(rest[0], rest[1]);
  // Has to be asked before the MIDI import, which turns down a file that does not start as MIDI.
  if (command == "import" && song::importsVgm(rest)) return song::importVgmCommand(rest);
  if (command == "import") return import(rest);
  if (command == "export") return song::exportVgmCommand(rest);
  if (command == "album" && rest.size() >= 2) return album(rest[0], {rest.begin() + 1, rest.end()});
  if (command == "check" || command == "info") return usage(command + " needs at least one SONG");
  if (command == "compile") return usage("compile needs NOTES and OUT.CMS");
  if (command == "album") return usage("album needs OUT.ALB and at least one SONG");
  return usage("unknown command '" + shown(command) + "'");
}

}  // namespace

// `messages` is a named object so that it lasts until main returns and is still there for the
// error line after run(); a temporary would end with its own statement.
int main(int argc, char** argv) {
  // Messages follow the locale's character set, as the screen does.
  const base::LocaleStreams messages;
  const int status = run({argv + 1, argv + argc});
  // What was asked for counts only once it is out (a full disk, a closed pipe).
  if (const auto problem = base::standardOutputProblem()) {
    std::cerr << "marrowtune-song: " << *problem << "\n";
    // A failure keeps its own status, so a usage error still ends with 2; only a success turns
    // into 1.
    return status == 0 ? 1 : status;
  }
  return status;
}
