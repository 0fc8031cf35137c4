// Music files as the player's folder shows them: the songs and albums the
// song tool's import makes of MIDI files and VGM logs, found and opened
// through the emulated DOS, byte for byte what the tool itself writes.
#include "host/converted_music.h"

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/dos/fixture.h"

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The song tool on the command line; its status.
int tool(const std::string& args, const std::string& errors = "/dev/null") {
  return std::system((MARROWTUNE_BINARY_DIR "/marrowtune-song " + args + " > /dev/null 2> " + errors).c_str());
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& album) {
  std::vector<std::string> names;
  std::istringstream in(album);
  for (std::string line; std::getline(in, line);) names.push_back(line.substr(0, line.find('\r')));
  return names;
}

// Counts what it is asked to make.
class CountingMusic : public host::ConvertedMusic {
 public:
  platform::ExtraMade make(std::span<const uint8_t> bytes, const std::string& path) override {
    ++made;
    madeOf.push_back(fs::path(path).filename());
    return ConvertedMusic::make(bytes, path);
  }
  int made = 0;
  std::vector<std::string> madeOf;  // the files' names
};

// What a folder holds: each entry's size and times to the nanosecond.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> seen;
  const auto describe = [](const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_nsec);
  };
  seen["."] = describe(folder);
  for (const auto& e : fs::directory_iterator(folder)) seen[e.path().filename()] = describe(e.path());
  return seen;
}

// A folder of music as a user has it: two MIDI files, a VGM log and a
// packed one, a log too long for one song, a broken MIDI file, and a real
// song whose name a log's song would take. `expected` holds what the song
// tool writes of each.
class MusicFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const dostest::TempTree& t = d.tree;
    const std::string midi = MARROWTUNE_SOURCE_DIR "/tests/tools/song/midi/";
    fs::copy_file(midi + "FrereJacques.mid", t.path("Frere Jacques.mid"));
    fs::copy_file(midi + "ClairDeLaLune.mid", t.path("clair.midi"));
    for (const std::string name : {"ODE", "TWINKLE"})
      fs::copy_file(MARROWTUNE_SOURCE_DIR "/data/demo/" + name + ".notes", expected.path(name + ".notes"));
    ASSERT_EQ(tool("compile " + quoted(expected.path("ODE.notes")) + " " + quoted(t.path("ODE.CMS"))), 0);
    ASSERT_EQ(tool("compile " + quoted(expected.path("TWINKLE.notes")) + " " + quoted(expected.path("TW.CMS"))), 0);
    ASSERT_EQ(tool("export " + quoted(t.path("ODE.CMS")) + " " + quoted(t.path("ode.vgm"))), 0);
    ASSERT_EQ(tool("export " + quoted(expected.path("TW.CMS")) + " " + quoted(t.path("Twinkle star.vgz"))), 0);
    ASSERT_EQ(tool("export --repeat 40 " + quoted(t.path("ODE.CMS")) + " " + quoted(t.path("long tune.vgm"))), 0);
    t.file("broken.mid", std::string("MThd\0\0\0\6\0\1\0\1\1\xE0MTrk\0\0\0\xFF", 22));
    d.config.dos.extraFiles = &music;
  }

  // What the tool's import of folder file `name` writes (its status 0).
  std::string imported(const std::string& name, const std::string& options = "") {
    const std::string out = expected.path("out.CMS");
    fs::remove(out);
    EXPECT_EQ(tool("import " + options + quoted(d.tree.path(name)) + " " + quoted(out)), 0) << name;
    return contents(out);
  }

  // A file's whole contents through DOS.
  std::string opened(const std::string& dosName) {
    const int h = d.open(dosName);
    if (h < 0) return "<error " + std::to_string(-h) + ">";
    std::string all;
    for (std::string part; !(part = d.read(static_cast<uint16_t>(h), 4096)).empty();) all += part;
    d.call(0x3E00, static_cast<uint16_t>(h));
    return all;
  }

  dostest::DosRig d;
  harness::TempTree expected;
  CountingMusic music;
};

TEST_F(MusicFolder, ListsASongForEachFileAndAnAlbumForALongLogAsTheToolMakesThem) {
  const auto before = snapshot(d.tree.root());
  // The real ODE.CMS keeps its name; the log's song takes the next alias.
  EXPECT_EQ(d.find("*.CMS"), (std::vector<std::string>{"BROKEN.CMS", "CLAIR.CMS", "FREREJ~1.CMS", "ODE.CMS",
                                                       "ODE~1.CMS", "TWINKL~1.CMS"}));
  EXPECT_EQ(d.find("*.ALB"), (std::vector<std::string>{"LONGTU~1.ALB"}));
  // Listing makes nothing but the log whose header cannot tell that it
  // fits one song (it makes an album).
  EXPECT_EQ(music.madeOf, (std::vector<std::string>{"long tune.vgm"}));

  EXPECT_EQ(opened("FREREJ~1.CMS"), imported("Frere Jacques.mid"));
  EXPECT_EQ(opened("CLAIR.CMS"), imported("clair.midi"));
  EXPECT_EQ(opened("ODE~1.CMS"), imported("ode.vgm"));
  EXPECT_EQ(opened("TWINKL~1.CMS"), imported("Twinkle star.vgz"));
  EXPECT_EQ(opened("ODE.CMS"), contents(d.tree.path("ODE.CMS")));

  // The long log: the parts that --split writes, in order, under the
  // names the album gives them; no part is listed.
  const std::string out = expected.path("LONG.CMS");
  ASSERT_EQ(tool("import --split " + quoted(d.tree.path("long tune.vgm")) + " " + quoted(out)), 0);
  const std::vector<std::string> toolParts = lines(contents(expected.path("LONG.ALB")));
  const std::vector<std::string> parts = lines(opened("LONGTU~1.ALB"));
  ASSERT_EQ(parts.size(), toolParts.size());
  ASSERT_GE(parts.size(), 2u);
  for (size_t k = 0; k < parts.size(); ++k) EXPECT_EQ(opened(parts[k]), contents(expected.path(toolParts[k]))) << k;
  EXPECT_EQ(opened("LONGTU~1.CMS"), "<error 2>") << "a log that makes an album is no song";
  EXPECT_EQ(d.find("*.CMS").size(), 6u);

  // The broken file opens empty (the player says "Invalid Song File."),
  // its reason the tool's own.
  EXPECT_EQ(opened("BROKEN.CMS"), "");
  const std::string errors = expected.path("errors");
  EXPECT_NE(tool("import " + quoted(d.tree.path("broken.mid")) + " " + quoted(expected.path("b.CMS")), errors), 0);
  ASSERT_EQ(music.failures().size(), 1u);
  EXPECT_EQ(music.failures()[0] + "\n", contents(errors));

  // Made once each while unchanged; nothing written into the folder.
  const int made = music.made;
  for (const std::string name : {"FREREJ~1.CMS", "CLAIR.CMS", "ODE~1.CMS", "LONGTU~1.ALB", "BROKEN.CMS"}) opened(name);
  d.find("*.CMS");
  EXPECT_EQ(music.made, made);
  EXPECT_EQ(snapshot(d.tree.root()), before);
  EXPECT_FALSE(fs::exists(d.tree.path("ODE~1.CMS")));
}

TEST_F(MusicFolder, AChangedFileIsMadeAgain) {
  EXPECT_EQ(opened("CLAIR.CMS"), imported("clair.midi"));
  const int made = music.made;
  // Same size and time stamp: the kept song.
  EXPECT_EQ(opened("CLAIR.CMS"), imported("clair.midi"));
  EXPECT_EQ(music.made, made);
  // Rewritten in place, with another size: made anew.
  fs::copy_file(d.tree.path("Frere Jacques.mid"), d.tree.path("clair.midi"), fs::copy_options::overwrite_existing);
  EXPECT_EQ(opened("CLAIR.CMS"), imported("clair.midi"));
  EXPECT_EQ(music.made, made + 1);
  // The same size, only a new time stamp: made anew too.
  utimbuf later{time(nullptr) + 100, time(nullptr) + 100};
  ASSERT_EQ(utime(d.tree.path("clair.midi").c_str(), &later), 0);
  opened("CLAIR.CMS");
  EXPECT_EQ(music.made, made + 2);
}

TEST_F(MusicFolder, WithoutConversionOnlyTheRealSongsAreListed) {
  d.config.dos.extraFiles = nullptr;  // --only-songs
  EXPECT_EQ(d.find("*.CMS"), (std::vector<std::string>{"ODE.CMS"}));
  EXPECT_EQ(d.find("*.ALB"), (std::vector<std::string>{"<error 2>"}));
  EXPECT_EQ(opened("FREREJ~1.CMS"), "<error 2>");
}

// The files' own names, not given while only songs are asked for, are
// the names the folder would have given them at once, and open the files.
TEST_F(MusicFolder, TheFilesOwnNamesAreGivenWhenAskedFor) {
  EXPECT_EQ(d.find("*.CMS").size(), 6u);
  EXPECT_EQ(d.find("*.MID"), (std::vector<std::string>{"BROKEN.MID", "CLAIR~1.MID", "FREREJ~1.MID"}));
  EXPECT_EQ(d.find("*.VG?"), (std::vector<std::string>{"LONGTU~1.VGM", "ODE.VGM", "TWINKL~1.VGZ"}));
  EXPECT_EQ(opened("CLAIR~1.MID"), contents(d.tree.path("clair.midi")));
  EXPECT_EQ(d.find("*.CMS").size(), 6u);
}

// A given album plays its songs from its own folder, and the album of
// all the files plays them in its place.
TEST_F(MusicFolder, AGivenAlbumFindsItsSongsInItsOwnFolder) {
  d.tree.file("evening/EVENING.ALB", "ODE.CMS\r\n  skipped\r\nclair\r\n");
  fs::copy_file(d.tree.path("ODE.CMS"), d.tree.path("evening/ODE.CMS"));
  fs::copy_file(d.tree.path("clair.midi"), d.tree.path("evening/clair.mid"));
  d.tree.file("evening/notes.txt", "not a song");
  d.config.dos.givenFiles = {d.tree.path("Frere Jacques.mid"), d.tree.path("evening/EVENING.ALB")};
  EXPECT_EQ(d.find("*.ALB"), (std::vector<std::string>{"EVENING.ALB", "PLAYLIST.ALB"}));
  EXPECT_EQ(lines(opened("PLAYLIST.ALB")), (std::vector<std::string>{"FREREJ~1.CMS", "ODE.CMS", "clair.CMS"}));
  EXPECT_EQ(opened("ODE.CMS"), contents(d.tree.path("ODE.CMS")));
  EXPECT_EQ(opened("CLAIR.CMS"), imported("clair.midi"));
  EXPECT_EQ(d.find("*.CMS"), (std::vector<std::string>{"FREREJ~1.CMS"})) << "the album's folder is not listed";
  EXPECT_EQ(opened("NOTES.TXT"), "<error 2>") << "nor is any file of it reached but a song";
}

TEST_F(MusicFolder, FilesGivenAreOneFolderInTheirOrderWithAnAlbumOfThemAll) {
  d.config.dos.givenFiles = {d.tree.path("long tune.vgm"), d.tree.path("Frere Jacques.mid"), d.tree.path("ODE.CMS"),
                             d.tree.path("ode.vgm")};
  EXPECT_EQ(d.find("*.CMS"), (std::vector<std::string>{"FREREJ~1.CMS", "ODE.CMS", "ODE~1.CMS"}));
  EXPECT_EQ(d.find("*.ALB"), (std::vector<std::string>{"LONGTU~1.ALB", "PLAYLIST.ALB"}));
  EXPECT_EQ(d.find("*.*"), (std::vector<std::string>{"LONGTU~1.VGM", "LONGTU~1.ALB", "FREREJ~1.MID", "FREREJ~1.CMS",
                                                     "ODE.CMS", "ODE.VGM", "ODE~1.CMS", "PLAYLIST.ALB"}))
      << "the files themselves, what they make, and the album";
  std::vector<std::string> all = lines(opened("LONGTU~1.ALB"));
  for (const std::string name : {"FREREJ~1.CMS", "ODE.CMS", "ODE~1.CMS"}) all.push_back(name);
  EXPECT_EQ(lines(opened("PLAYLIST.ALB")), all);
  EXPECT_EQ(opened("FREREJ~1.CMS"), imported("Frere Jacques.mid"));
  // Nothing else of the host is reached from there.
  EXPECT_EQ(opened("..\\CLAIR.MID").substr(0, 9), "<error 2>");
  EXPECT_EQ(opened("CLAIR.CMS").substr(0, 9), "<error 2>");
  EXPECT_NE(d.chdir("TMP"), 0);
}

}  // namespace
