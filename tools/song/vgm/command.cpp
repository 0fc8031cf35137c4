/*
 * Runs import, export, check and info for VGM logs. A log's bytes pass through loadVgm and
 * vgmLogOf into a VgmLog, or into one line that says where and why the reading failed; import and
 * check hand that log to importVgm, while info prints it. Import ends in one song file, or through
 * writeParts in numbered parts and an album. Export goes the other way, from a judged song through
 * exportVgm and, for .vgz, gzip. Bad arguments return 2, other failures 1, and outputs are written
 * only once the conversion has succeeded.
 */
#include "song/vgm/command.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <variant>

#include "base/message_text.h"
#include "song/format/album.h"
#include "song/vgm/gzip_stream.h"
#include "song/output_file.h"
#include "song/format/check.h"
#include "song/format/song_file.h"
#include "song/format/info.h"
#include "song/vgm/export.h"
#include "song/vgm/file.h"
#include "song/vgm/import.h"

namespace song {

namespace {

namespace fs = std::filesystem;

constexpr int kMostRepeats = 255;  // the driver's repeat count
constexpr size_t kDosNameChars = 8;

std::string shown(const std::string& path) { return base::printable(path, 200); }

void complain(const std::string& path, const std::string& message) {
  std::cerr << shown(path) << ": " << message << "\n";
}

int usage(const std::string& message) {
  std::cerr << "marrowtune-song: " << message << " (see marrowtune-song --help)\n";
  return 2;
}

// Where in a file: in the gzip stream itself, in the log it unpacks to,
// or in a plain log.
enum class In { File, GzipStream, UnpackedLog };
// The offset comes in decimal and in hex of at least four digits: 28 in a plain log gives "offset
// 28 (001Ch)". The longest text, with a 20-digit offset, still fits the 80 bytes.
std::string where(size_t offset, In in) {
  char text[80];
  std::snprintf(text, sizeof text, "offset %zu (%04zXh)%s", offset, offset,
                in == In::GzipStream    ? " of the gzip stream"
                : in == In::UnpackedLog ? " of the unpacked log"
                                        : "");
  return text;
}

// A whole number lo..hi, all of `s`.
std::optional<int> wholeNumber(const std::string& s, int lo, int hi) {
  int v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character that is no digit, so the end must be checked as well:
  // "12x" parses as 12 but leaves the x and is refused. An empty text, a leading space or plus
  // sign, and a number too large for int fail too.
  if (error != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<double> seconds(const std::string& s) {
  double v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Written as !(v >= 0) and not v < 0, because from_chars also reads "nan", for which each
  // comparison is false. An infinity fails the upper limit.
  if (error != std::errc() || end != s.data() + s.size() || !(v >= 0) || v > kLongestVgmFadeSeconds)
    return std::nullopt;
  return v;
}

// This and textOf only view the same bytes under another type; the string or vector must outlive
// the view.
std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
std::string_view textOf(const std::vector<uint8_t>& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

std::variant<VgmLog, std::string> loadVgm(const std::string& path) {
  FileBytes file;
  // The size first: a file far too large is not read at all.
  if (auto error = readFileHead(path, 0, file)) return *error;
  // A file over the limit leaves `bytes` without its content, which does no harm: vgmLogOf refuses
  // it by size before it looks at the bytes. Asking for one byte more than the limit lets a plain
  // log that grew past it between the two calls still show as too long.
  if (file.size <= kMostVgmBytes)
    if (auto error = readFileHead(path, kMostVgmBytes + 1, file)) return *error;
  return vgmLogOf(bytesOf(file.bytes), file.size);
}

// Reports its own failure, so a caller has only to return 1.
bool write(const std::string& path, std::string_view bytes) {
  if (const auto error = writeWholeFile(path, bytes)) {
    complain(path, *error);
    return false;
  }
  return true;
}

// The parts of a split OUT.CMS: OUT1.CMS, OUT2.CMS, ... in OUT's folder,
// the name cut where it would pass the eight characters of a DOS name (the
// album names its songs as DOS sees them).
std::vector<std::string> partPaths(const std::string& out, size_t parts) {
  const fs::path path(out);
  std::string stem = path.stem().string();
  // The width of the highest number, not of each one, so that all parts share one stem.
  const size_t digits = std::to_string(parts).size();
  // With 12 parts two places are kept free: LONGNAME is cut to LONGNA and gives LONGNA1.CMS to
  // LONGNA12.CMS. A stem that is already longer than eight characters is left whole, since cutting
  // it for the digits alone would not follow from any DOS name.
  if (stem.size() <= kDosNameChars && stem.size() + digits > kDosNameChars) stem.resize(kDosNameChars - digits);
  std::vector<std::string> paths;
  for (size_t k = 1; k <= parts; ++k)
    paths.push_back((path.parent_path() / (stem + std::to_string(k) + path.extension().string())).string());
  return paths;
}

std::string albumPath(const std::string& out) { return fs::path(out).replace_extension(".ALB").string(); }

// Works out all names and the album's text before it writes anything, so a name the album cannot
// hold ends the command with no file touched. Index k means the same part in `paths`, `names` and
// `imported.songs`.
int writeParts(const std::string& in, const std::string& out, const VgmImported& imported) {
  // A path such as "songs/" ends in a separator and has an empty stem; the parts would be called
  // just 1, 2 and so on.
  if (fs::path(out).stem().empty()) {
    complain(out, "names no file to number the parts after");
    return 1;
  }
  const std::vector<std::string> paths = partPaths(out, imported.songs.size());
  // The album gets bare file names, without the folder, as it lies in the same folder as its
  // parts.
  std::vector<std::string> names;
  for (const std::string& p : paths) names.push_back(fs::path(p).filename().string());
  const auto album = albumText(names);
  if (const auto* e = std::get_if<AlbumError>(&album)) {
    complain(out, "cannot name the parts for an album: " + albumErrorText(*e, paths));
    return 1;
  }
  const std::string albumFile = albumPath(out);
  std::vector<FileToWrite> files;
  for (size_t k = 0; k < paths.size(); ++k) files.push_back({paths[k], textOf(imported.songs[k])});
  files.push_back({albumFile, std::get<std::string>(album)});
  // Songs and album go in one call, so that an album is not left naming parts that failed. The
  // input goes along because the caller compared it with OUT alone, and the numbered names are
  // new: with IN song1.vgm and OUT song.vgm, part 1 would be song1.vgm itself.
  if (const auto failure = writeWholeFiles(files, {in})) {
    complain(failure->path, failure->reason);
    return 1;
  }
  // Printed only after the files are written, each line under the album's name, as OUT itself is
  // not written in a split.
  for (const std::string& line : imported.summary) std::cout << shown(albumFile) << ": " << line << "\n";
  for (size_t k = 0; k < paths.size(); ++k)
    std::cout << shown(albumFile) << ": part " << k + 1 << ": " << shown(names[k]) << ", "
              << grouped(imported.songs[k].size()) << " bytes\n";
  return 0;
}

}  // namespace

std::variant<VgmLog, std::string> vgmLogOf(std::span<const uint8_t> bytes, unsigned long long fileSize) {
  // Tested on the file's own size and before the bytes are used, since loadVgm passes none of a
  // file this large. The offset named is the first byte past the limit.
  if (fileSize > kMostVgmBytes) {
    return where(kMostVgmBytes, In::File) + ": the file goes on past the " + grouped(kMostVgmBytes) +
           " bytes read of a VGM log (it has " + grouped(fileSize) + ")";
  }
  auto log = readVgm(bytes);
  if (const auto* e = std::get_if<VgmError>(&log)) {
    // The order of the tests matters: an error in the gzip stream is marked by the reader itself;
    // any other error in a gzip file counts in what was unpacked from it; what remains is a plain
    // log, whose offsets are the file's own.
    const In in = e->packed ? In::GzipStream : isGzip(bytes) ? In::UnpackedLog : In::File;
    return where(e->offset, in) + ": " + e->message;
  }
  // Moved, as a log may hold millions of writes; `log` is not const for this reason.
  return std::move(std::get<VgmLog>(log));
}

// Lets another importer share writeParts, which reads only the songs and the summary of a
// VgmImported; the other fields keep their defaults.
int writeSongParts(const std::string& in, const std::string& out, const std::vector<std::vector<uint8_t>>& parts,
                   const std::vector<std::string>& summary) {
  VgmImported imported;
  imported.songs = parts;
  imported.summary = summary;
  return writeParts(in, out, imported);
}

bool isVgmFile(const std::string& path) {
  FileBytes head;
  // Four bytes are enough for the "Vgm " signature. A file that cannot be read counts as no VGM
  // log, and no error is printed here.
  if (readFileHead(path, 4, head)) return false;
  return looksLikeVgm(bytesOf(head.bytes));
}

// Finds the first argument that is neither an option nor an option's value and judges that file by
// its content. Nothing is checked or reported here; the import command that is then chosen does
// that.
bool importsVgm(const std::vector<std::string>& args) {
  // An option that takes a value must stand in this list, or its value is taken for the input
  // file: in "--title intro.vgm tune.mid" the file to judge is tune.mid. --transpose is here
  // although importVgmCommand refuses it, so that the log after it is still found and the refusal
  // can be given.
  static const std::string_view kWithValue[] = {"--tick-rate", "--transpose", "--title", "--composer",
                                                "--remark",    "--loops",     "--fade"};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (std::find(std::begin(kWithValue), std::end(kWithValue), a) != std::end(kWithValue)) {
      ++i;
      continue;
    }
    // A lone "-" is not an option but a path; both command loops below treat it the same way.
    if (a.size() > 1 && a[0] == '-') continue;
    return isVgmFile(a);
  }
  return false;
}

// Reads the whole command line first, then loads, converts and writes, so a wrong option is
// reported before any file is opened. Options and paths may come in any order; of an option given
// twice the last value counts.
int importVgmCommand(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  VgmImportOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Empty when the option is the last argument, which the branches below report as a missing
    // value.
    const std::optional<std::string> value = i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
    if (a == "--tick-rate" || a == "--loops") {
      const bool rate = a == "--tick-rate";
      // The upper limit keeps the rate within the uint16_t it is cast to. The usage texts here and
      // at --fade spell the limits out in digits, so they must change together with the constants.
      const auto n = value ? wholeNumber(*value, rate ? 1 : 0, rate ? kFinestTickRate : kMostVgmLoops) : std::nullopt;
      if (!n)
        return usage(rate ? "--tick-rate needs a number of ticks a second, 1 to 1000"
                          : "--loops needs a number, 0 to 100");
      if (rate)
        options.tickRate = static_cast<uint16_t>(*n);
      else
        options.loops = *n;
      ++i;
    } else if (a == "--fade") {
      const auto s = value ? seconds(*value) : std::nullopt;
      if (!s) return usage("--fade needs seconds, 0 to 600");
      options.fadeSeconds = *s;
      ++i;
    } else if (a == "--title" || a == "--composer" || a == "--remark") {
      // The next argument is taken whatever it looks like, so "--title --split" sets the title to
      // "--split" and does not split.
      if (!value) return usage(a + " needs a text");
      (a == "--title" ? options.title : a == "--composer" ? options.composer : options.remarks) = *value;
      ++i;
    } else if (a == "--split") {
      options.split = true;
    } else if (a == "--transpose" || a == "--no-drums") {
      // Named apart from unknown options, as import does know them for another kind of input.
      return usage(a + " is for MIDI files, not VGM logs");
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option " + base::printable(a) + " of import");
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) return usage("import needs FILE.vgm and OUT.CMS");
  const std::string& in = paths[0];
  const std::string& out = paths[1];
  // Comes before the load, so that OUT naming the input ends the command before anything is read
  // or written.
  if (refusedOverInput(out, {in})) return 1;
  auto loaded = loadVgm(in);
  if (const auto* error = std::get_if<std::string>(&loaded)) {
    complain(in, *error);
    return 1;
  }
  // The input's name without folder and extension: tunes/boss.vgz gives "boss".
  options.fallbackTitle = fs::path(in).stem().string();
  const auto result = importVgm(std::get<VgmLog>(loaded), options);
  if (const auto* e = std::get_if<VgmImportError>(&result)) {
    complain(in, e->message);
    return 1;
  }
  const auto& imported = std::get<VgmImported>(result);
  // The number of songs decides, not the --split option: a log that fits in one song goes to OUT
  // under its own name, with no album.
  if (imported.songs.size() > 1) return writeParts(in, out, imported);
  if (!write(out, textOf(imported.songs.front()))) return 1;
  for (const std::string& line : imported.summary) std::cout << shown(out) << ": " << line << "\n";
  return 0;
}

// Judges the song before it converts it, because exportVgm works on the driver's copy in the
// verdict, which is used only when the verdict is valid.
int exportVgmCommand(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  int repeat = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--repeat") {
      // Zero is a valid count with a meaning of its own: exportVgm then writes one pass and marks
      // it as a loop.
      const auto n = i + 1 < args.size() ? wholeNumber(args[i + 1], 0, kMostRepeats) : std::nullopt;
      if (!n) return usage("--repeat needs a number of passes, 0 (for ever) to 255");
      repeat = *n;
      ++i;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option " + base::printable(a) + " of export");
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) return usage("export needs SONG.CMS and OUT.vgm or OUT.vgz");
  const std::string& in = paths[0];
  const std::string& out = paths[1];
  if (refusedOverInput(out, {in})) return 1;
  FileBytes file;
  // Only the first kCheckReadBytes are asked for; the file's full size goes to judgeSong beside
  // them.
  if (const auto error = readFileHead(in, kCheckReadBytes, file)) {
    complain(in, *error);
    return 1;
  }
  const SongVerdict verdict = judgeSong(bytesOf(file.bytes), file.size);
  if (!verdict.valid) {
    complain(in, "not a song the player plays: " + verdict.problem + " (see marrowtune-song check)");
    return 1;
  }
  const VgmExported exported = exportVgm(bytesOf(file.bytes), verdict.song, repeat);
  std::string ext = fs::path(out).extension().string();
  // Makes .VGZ and .vgz alike. The cast to unsigned char is needed because tolower is undefined
  // for a negative char, which a byte of 80h or more can be.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool packed = ext == ".vgz";
  // A copy, since the last line printed still needs the unpacked size after `bytes` is replaced by
  // the packed log.
  std::vector<uint8_t> bytes = exported.log;
  if (packed) {
    auto gz = gzip(exported.log);
    if (!gz) {
      complain(out, "zlib could not pack the log");
      return 1;
    }
    bytes = std::move(*gz);
  }
  if (!write(out, textOf(bytes))) return 1;
  for (const std::string& line : exported.summary) std::cout << shown(out) << ": " << line << "\n";
  std::cout << shown(out) << ": VGM 1.71, " << grouped(bytes.size()) << " bytes"
            << (packed ? " gzip-compressed (" + grouped(exported.log.size()) + " unpacked)" : std::string()) << "\n";
  return 0;
}

// Does a full import in memory and writes no file. Its verdict is the report, so a failure goes to
// stdout too, with status 1, where infoVgm sends a log it cannot read to stderr.
int checkVgm(const std::string& path) {
  auto loaded = loadVgm(path);
  if (const auto* error = std::get_if<std::string>(&loaded)) {
    std::cout << shown(path) << ": " << *error << "; it would not import\n";
    return 1;
  }
  const VgmLog& log = std::get<VgmLog>(loaded);
  VgmImportOptions options;
  options.fallbackTitle = "check";
  const auto result = importVgm(log, options);
  if (const auto* e = std::get_if<VgmImportError>(&result)) {
    std::cout << shown(path) << ": a VGM log that would not import: " << e->message;
    // Runs the import a second time with splitting on, only to tell the user whether --split would
    // help. The status stays 1 even if it would, as the plain import still fails.
    options.split = true;
    const auto split = importVgm(log, options);
    if (const auto* parts = std::get_if<VgmImported>(&split))
      std::cout << "; with --split it makes " << parts->songs.size() << " parts and an album";
    std::cout << "\n";
    return 1;
  }
  const auto& imported = std::get<VgmImported>(result);
  char off[64];
  // Samples to milliseconds: 22 samples off are 22 * 1000 / 44100, shown as 0.50 ms.
  std::snprintf(off, sizeof off, "each write within %.2f ms of its tick",
                imported.worstSamples * 1000.0 / kVgmSampleRate);
  std::cout << shown(path) << ": a VGM log that imports at " << imported.tickRate << " ticks a second ("
            << (imported.exactRate ? std::string("every write on its tick") : std::string(off)) << "), "
            << grouped(imported.songs.front().size()) << " bytes, " << duration(imported.ticks, imported.tickRate)
            << "\n";
  return 0;
}

// Describes the log as it was read and does not try an import, so a log that import refuses can
// still be shown.
int infoVgm(const std::string& path) {
  auto loaded = loadVgm(path);
  if (const auto* error = std::get_if<std::string>(&loaded)) {
    complain(path, *error);
    return 1;
  }
  const VgmLog& log = std::get<VgmLog>(loaded);
  char version[32];
  // The version is BCD, so hex digits print it as it is read: 171h gives 1 and 71, "1.71".
  std::snprintf(version, sizeof version, "%X.%02X", log.version >> 8, log.version & 0xFF);
  std::cout << shown(path) << "\n";
  std::cout << "  format:     VGM " << version << ", " << grouped(log.fileBytes) << " bytes"
            << (log.packed ? ", gzip-compressed (" + grouped(log.logBytes) + " unpacked)" : std::string()) << "\n";
  std::string chips;
  if (log.clock() != 0)
    chips = std::string(log.twoChips() ? "two CMS chips" : "one CMS chip") + " at " + grouped(log.clock()) + " Hz";
  else
    chips = "the header gives the CMS chips no clock";
  // Works after either text above: "; also " comes before the first chip and a comma before each
  // later one.
  for (size_t i = 0; i < log.otherChips.size(); ++i) chips += (i == 0 ? "; also " : ", ") + log.otherChips[i];
  std::cout << "  chips:      " << chips << "\n";
  std::cout << "  writes:     " << grouped(log.writes.size()) << " to the CMS chips, " << grouped(log.otherCommands)
            << " commands for other chips\n";
  std::cout << "  duration:   " << duration(log.samples, kVgmSampleRate) << " (" << grouped(log.samples)
            << " samples)\n";
  // loops() is true only if `loop` holds a value, which makes the dereferences below valid. A loop
  // point without a length, or with no time after it, is shown as none.
  if (log.loops())
    std::cout << "  loop:       from " << duration(log.loop->sample, kVgmSampleRate) << ", "
              << duration(log.samples - log.loop->sample, kVgmSampleRate) << " long\n";
  else
    std::cout << "  loop:       none\n";
  // Each original-script text under its English one.
  static const char* const kLabels[kGd3Fields] = {"track",  "(original)", "game", "(original)", "system", "(original)",
                                                  "author", "(original)", "date", "logged by",  "notes"};
  // Stays false for a missing tag and for a tag whose fields are all empty; both print "none".
  bool any = false;
  if (log.texts) {
    for (size_t f = 0; f < kGd3Fields; ++f) {
      if ((*log.texts)[f].empty()) continue;
      any = true;
      char label[32];
      // Two spaces and twelve columns put the texts under the values of the lines above. The
      // longest label, "(original):", has eleven characters.
      std::snprintf(label, sizeof label, "  %-12s", (std::string(kLabels[f]) + ":").c_str());
      std::cout << label << base::printable(utf8Of((*log.texts)[f]), 200) << "\n";
    }
  }
  if (!any) std::cout << "  texts:      none\n";
  return 0;
}

}  // namespace song
