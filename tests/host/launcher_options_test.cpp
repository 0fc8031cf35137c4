/*
 * Checks the launcher from its command line up to the machine it sets up. The parser gives either
 * a set of options or one error, and the helper parsed() unwraps the good case so that most tests
 * read as plain comparisons. The option table is held against the help text and the man page, so
 * the three cannot drift apart. Further on, parsed options become a machine configuration, and the
 * last tests build small temporary trees to see which names count as program folder, song folder
 * or file.
 */
#include "host/launcher_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/program_folder.h"
#include "platform/clock.h"
#include "support/temp_tree.h"

namespace {

using host::LauncherOptions;
using host::OptionError;

// An unexpected error is recorded with its message, and default options are returned so the
// calling test can go on. ADD_FAILURE is used because a fatal ASSERT cannot stand in a function
// that returns a value.
LauncherOptions parsed(const std::vector<std::string>& args) {
  const auto r = host::parseLauncherOptions(args);
  if (const auto* e = std::get_if<OptionError>(&r)) ADD_FAILURE() << e->message;
  return std::holds_alternative<LauncherOptions>(r) ? std::get<LauncherOptions>(r) : LauncherOptions{};
}

TEST(LauncherOptions, DefaultsAreTheCurrentFolderAndAFullMachine) {
  const LauncherOptions o = parsed({});
  EXPECT_EQ(o.folder, ".");
  EXPECT_TRUE(o.driver);
  EXPECT_EQ(o.driverVector, 0x80);
  EXPECT_TRUE(o.mouse);
  EXPECT_EQ(o.adapter, platform::Adapter::VgaColour);
  EXPECT_EQ(o.audio, host::AudioMode::Auto);
  EXPECT_FALSE(o.help || o.version);
}

TEST(LauncherOptions, EachOptionSetsItsPart) {
  // Covers both spellings of a value, the next argument (--adapter cga) and the joined form
  // (--audio=none), with the folder left over as the one bare word.
  const LauncherOptions o =
      parsed({"--no-driver", "--no-mouse", "--adapter", "cga", "--audio=none", "--driver-vector", "bf", "songs"});
  EXPECT_FALSE(o.driver);
  EXPECT_FALSE(o.mouse);
  EXPECT_EQ(o.adapter, platform::Adapter::Cga);
  EXPECT_EQ(o.audio, host::AudioMode::None);
  EXPECT_EQ(o.driverVector, 0xBF);
  EXPECT_EQ(o.folder, "songs");
  EXPECT_TRUE(parsed({"--help"}).help);
  EXPECT_TRUE(parsed({"--version"}).version);
  // After a bare -- a name beginning with a dash is a name and no longer an option.
  EXPECT_EQ(parsed({"--", "-odd-name"}).folder, "-odd-name");
  EXPECT_TRUE(parsed({"--only-songs"}).onlySongs);
  // Files in the order given (main tells them from a folder).
  EXPECT_EQ(parsed({"b.mid", "--verbose", "a.vgz", "--", "-c.CMS"}).paths,
            (std::vector<std::string>{"b.mid", "a.vgz", "-c.CMS"}));
}

TEST(LauncherOptions, DriverVectorsAreHexFrom80ToBF) {
  // An expected -1 marks text that must be refused. 7F and C0 lie just outside the two ends of the
  // range, and 0x9a is 9 * 16 + 10 = 154, inside it. 080 is refused although its value would be 80
  // hex, so the number of digits counts as well as the value.
  const std::pair<const char*, int> cases[] = {{"80", 0x80}, {"0x9a", 0x9A}, {"A0h", 0xA0}, {"BF", 0xBF},
                                               {"7F", -1},   {"C0", -1},     {"", -1},      {"8g", -1},
                                               {"0x", -1},   {"080", -1},    {"-80", -1}};
  for (const auto& [text, expected] : cases) {
    const auto r = host::parseLauncherOptions({"--driver-vector", text});
    if (expected < 0) {
      EXPECT_TRUE(std::holds_alternative<OptionError>(r)) << text;
    } else {
      // Fatal, because std::get on the wrong alternative would throw on the next line.
      ASSERT_TRUE(std::holds_alternative<LauncherOptions>(r)) << text;
      EXPECT_EQ(std::get<LauncherOptions>(r).driverVector, expected) << text;
    }
  }
}

TEST(LauncherOptions, BadCommandLinesGiveOneLineMessages) {
  // In several lines only the combination is wrong. A rate of 48000 is what a render uses by
  // default, yet it is refused here for want of --render; --normalize passes with a render but not
  // beside --volume. Where a number is the fault, as in --rate 7999, the rest of the line is a
  // complete render job, so nothing else can cause the refusal.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"-x"},
      {"--adapter"},
      {"--adapter", "tandy"},
      {"--audio", "loud"},
      {"--audio"},
      {"--driver-vector"},
      {"--no-mouse=yes"},
      {""},
      {"--volume", "101"},
      {"--volume", "-1"},
      {"--volume", "loud"},
      {"--volume"},
      {"--record", "x.mp3"},
      {"--record"},
      {"--record", ""},
      {"--render", "out.wav"},
      {"--render", "out.ogg", "A.CMS"},
      {"--render", "o.wav", "A.CMS", "DIR"},
      {"--render", "o.wav", "A.CMS", "--record", "r.wav"},
      {"--rate", "48000"},
      {"--render", "o.wav", "A.CMS", "--rate", "7999"},
      {"--render", "o.wav", "A.CMS", "--rate", "192001"},
      {"--render", "o.wav", "A.CMS", "--repeat", "256"},
      {"--render", "o.wav", "A.CMS", "--seconds", "0"},
      {"--render", "o.wav", "A.CMS", "--seconds", "1.2.3"},
      {"--render", "o.wav", "A.CMS", "--seconds", "-2"},
      {"--normalize"},
      {"--render", "o.wav", "A.CMS", "--normalize", "--volume", "50"},
      {"--verbose=1"},
  };
  for (const auto& args : cases) {
    const auto r = host::parseLauncherOptions(args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(r)) << (args.empty() ? "" : args[0]);
    const std::string& m = std::get<OptionError>(r).message;
    EXPECT_FALSE(m.empty());
    EXPECT_EQ(m.find('\n'), std::string::npos) << m;
  }
}

TEST(LauncherOptions, SoundOptionsAndRenderJobs) {
  const LauncherOptions o = parsed({"--volume", "40", "--record", "take.FLAC", "--verbose", "songs"});
  EXPECT_EQ(o.volume, 40);
  EXPECT_EQ(o.record, "take.FLAC");
  EXPECT_TRUE(o.verbose);
  EXPECT_FALSE(o.render);
  EXPECT_EQ(parsed({}).volume, 100);

  // --render takes two arguments, the output and then the song. The volume given after them must
  // reach the job itself.
  const LauncherOptions r = parsed({"--render", "out.wav", "SONG.CMS", "--volume=70"});
  ASSERT_TRUE(r.render);
  EXPECT_EQ(r.render->out, "out.wav");
  EXPECT_EQ(r.render->song, "SONG.CMS");
  EXPECT_EQ(r.render->rate, 48000u);
  EXPECT_EQ(r.render->repeat, 1);
  // The length is optional: unset means no --seconds was given, which differs from a length of 0,
  // refused above.
  EXPECT_FALSE(r.render->seconds);
  EXPECT_EQ(r.render->volume, 70);
  EXPECT_FALSE(r.render->normalize);
  EXPECT_TRUE(parsed({"--normalize", "--render", "out.wav", "SONG.CMS"}).render->normalize);

  // The options after --render may come in any order; a repeat of 0 is
  // left for the render to refuse in words.
  const LauncherOptions all =
      parsed({"--seconds", "2.5", "--render", "a.flac", "B.CMS", "--rate", "44100", "--repeat", "0"});
  ASSERT_TRUE(all.render);
  EXPECT_EQ(all.render->rate, 44100u);
  EXPECT_EQ(all.render->repeat, 0);
  // value_or(0) makes a missing length show up as a failed comparison with 2.5.
  EXPECT_DOUBLE_EQ(all.render->seconds.value_or(0), 2.5);
}

TEST(LauncherOptions, TheDefaultFolderIsUsedOnlyWhenNoneIsGiven) {
  EXPECT_EQ(parsed({"--default-folder", "demo"}).folder, "demo");
  // folderGiven tells a folder the user named from one that came through --default-folder, though
  // both end up in the same field.
  EXPECT_FALSE(parsed({"--default-folder", "demo"}).folderGiven);
  EXPECT_EQ(parsed({"--default-folder", "demo", "songs"}).folder, "songs");
  // Order does not matter: a default that comes after the named folder must not replace it.
  EXPECT_EQ(parsed({"songs", "--default-folder=demo", "--volume", "50"}).folder, "songs");
  EXPECT_EQ(parsed({"--default-folder", "demo", "--volume", "50"}).volume, 50);
  // A render takes no folder, but the default one is no folder given.
  EXPECT_TRUE(parsed({"--default-folder", "demo", "--render", "o.wav", "A.CMS"}).render);
}

TEST(LauncherOptions, ValuesComeAsTheTableSays) {
  const std::vector<std::vector<std::string>> refused = {
      {"--render=o.wav"}, {"--render", "o.wav"}, {"--help=1"}, {"--volume"}, {"--default-folder", ""}};
  for (const auto& args : refused) {
    const auto r = host::parseLauncherOptions(args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(r)) << args[0];
    // The message must name the option at fault. Anything from the equals sign on is cut off
    // first, so --render=o.wav is looked for as --render; without an equals sign find gives npos
    // and substr keeps the whole argument.
    EXPECT_NE(std::get<OptionError>(r).message.find(args[0].substr(0, args[0].find('='))), std::string::npos);
  }
  EXPECT_EQ(parsed({"--volume=7"}).volume, 7);
  EXPECT_TRUE(parsed({"-h"}).help);
}

// --help and the man page both list what the table holds.
TEST(LauncherOptions, HelpAndManPageListEveryOption) {
  const std::string usage = host::launcherUsage();
  std::ifstream page(MARROWTUNE_SOURCE_DIR "/data/man/marrowtune.1");
  ASSERT_TRUE(page) << "data/man/marrowtune.1";
  // The OPTIONS section: ".B \-\-name" or ".BI \-\-name " VALUE"".
  std::vector<std::pair<std::string, std::string>> documented;
  std::string line;
  bool inOptions = false;
  while (std::getline(page, line)) {
    // Each section heading switches collecting on or off, so options mentioned in other sections
    // of the page are not counted.
    if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
    if (!inOptions || line.rfind(".B", 0) != 0) continue;
    const size_t start = line.find("\\-\\-");
    // The name must follow the macro directly: it starts at index 3 after ".B " and at 4 after
    // ".BI ". A dash pair further along belongs to running text in bold.
    if (start == std::string::npos || start > 4) continue;
    std::string name, value;
    size_t i = start;
    // Drops the backslashes that escape the dashes, so \-\-no\-mouse becomes --no-mouse, and
    // leaves i at the space after the name or at the end of the line.
    for (; i < line.size() && line[i] != ' '; ++i)
      if (line[i] != '\\') name += line[i];
    // The quoted part opens with a space, hence the step of 2 past the quote. For " HZ" with its
    // first quote at q, the last is at q + 4 and the length is 4 - 2 = 2. With no quote the value
    // stays empty, as for an option without one.
    if (const size_t quote = line.find('"', i); quote != std::string::npos)
      value = line.substr(quote + 2, line.rfind('"') - quote - 2);
    documented.emplace_back(name, value);
  }
  std::vector<std::pair<std::string, std::string>> table;
  for (const host::LauncherOption& option : host::launcherOptionTable()) {
    table.emplace_back(std::string(option.name), std::string(option.value));
    std::string head = "  " + std::string(option.name);
    if (!option.value.empty()) head += " " + std::string(option.value);
    // The space added after the head keeps an option from being found merely as the start of a
    // longer name.
    EXPECT_NE(usage.find(head + " "), std::string::npos) << head;
  }
  // Both lists are sorted because the page and the table may use different orders. Comparing whole
  // pairs then catches an option missing on either side, one listed twice, or a value named
  // differently.
  std::sort(documented.begin(), documented.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(documented, table);
}

TEST(LauncherOptions, MachineConfigMountsTheFolderAsCAndTheProgramFolderAsZ) {
  LauncherOptions o = parsed({"--driver-vector", "A5", "--no-mouse", "--adapter", "hercules"});
  platform::VirtualClock clock;
  const platform::MachineConfig c = host::machineConfigFor(o, "/music", "/opt/mt", &clock);
  ASSERT_EQ(c.dos.drives.size(), 2u);
  EXPECT_EQ(c.dos.drives[0].letter, 'C');
  EXPECT_EQ(c.dos.drives[0].hostPath, "/music");
  EXPECT_EQ(c.dos.drives[1].letter, 'Z');
  EXPECT_EQ(c.dos.drives[1].hostPath, "/opt/mt");
  EXPECT_EQ(c.dos.currentDrive, 'C');
  EXPECT_EQ(c.dos.currentDirectory, "");
  EXPECT_EQ(c.dos.programPath, "Z:\\MARROW.EXE");
  EXPECT_EQ(c.cms.vector, 0xA5);
  EXPECT_EQ(c.mouse, platform::MouseSetup::None);
  EXPECT_EQ(c.adapter, platform::Adapter::Hercules);
  // The configuration holds the caller's pointer, so the clock has to outlive it.
  EXPECT_EQ(c.clock, &clock);
  // driverVector still holds A5 here; switching the driver off alone must leave the card without a
  // vector.
  o.driver = false;
  EXPECT_FALSE(host::machineConfigFor(o, "/music", "/opt/mt", &clock).cms.vector);
}

TEST(ProgramFolder, TheFirstCandidateWithTheHelpFileWins) {
  namespace fs = std::filesystem;
  const harness::TempTree tree;
  const fs::path root = tree.root();
  fs::create_directories(root / "bin");
  fs::create_directories(root / "share/marrowtune");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // search looks for it.
  std::ofstream(root / "share/marrowtune/MRT.HLP") << "help\r\n";
  const auto candidates = host::programFolderCandidates((root / "bin").string(), "/nowhere");
  // Both paths are normalised because a candidate may be spelt with steps such as "..".
  EXPECT_EQ(fs::path(host::findProgramFolder(candidates)).lexically_normal(),
            (root / "share/marrowtune").lexically_normal());
  // The same candidate list now gives another answer: the search looks at the disk on each call,
  // and the binary's own folder comes before the shared one.
  std::ofstream(root / "bin/MRT.HLP") << "help\r\n";
  EXPECT_EQ(host::findProgramFolder(candidates), (root / "bin").string());
  // None holds it: the binary's folder all the same.
  EXPECT_EQ(host::findProgramFolder({"/nowhere/a", "/nowhere/b"}), "/nowhere/a");
  std::string real;
  EXPECT_EQ(host::folderProblem(root.string() + "/bin/..", real), std::nullopt);
  // On success the second argument receives the canonical path, with "/bin/.." resolved away.
  EXPECT_EQ(real, fs::canonical(root).string());
  EXPECT_EQ(host::folderProblem((root / "bin/MRT.HLP").string(), real), "not a readable folder");
  // The system's reason is added in brackets when the lookup itself fails. The plain file above
  // exists, so its message has none.
  EXPECT_EQ(host::folderProblem((root / "missing").string(), real),
            "not a readable folder (No such file or directory)");
  fs::remove_all(root);
}

// One name on the command line is a folder or a file to show; one that is
// not there is a file when its name says it is one the player shows, so
// that a mistyped tune is refused as a file, not as a folder.
TEST(ProgramFolder, OneNameIsAFolderOrAFileToShow) {
  namespace fs = std::filesystem;
  const harness::TempTree tree;
  const fs::path root = tree.root();
  std::ofstream(root / "notes.txt") << "text\n";
  EXPECT_FALSE(host::namesFiles({root.string()}));
  // What is on disk decides first: notes.txt exists and counts as a file, although its ending is
  // not one the player shows.
  EXPECT_TRUE(host::namesFiles({(root / "notes.txt").string()}));
  for (const char* file : {"missing/tune.MID", "tune.vgz", "ODE.cms", "EVENING.ALB"})
    EXPECT_TRUE(host::namesFiles({(root / file).string()})) << file;
  // Only the ending of the last part counts for a missing name, so songs.d/x is a folder, and so
  // is music.mid/ with its closing slash.
  for (const char* folder : {"missing", "songs.d/x", "music.mid/"})
    EXPECT_FALSE(host::namesFiles({(root / folder).string()})) << folder;
  // Two or more names are taken as files without either having to exist; an empty list names none.
  EXPECT_TRUE(host::namesFiles({"a", "b"}));
  EXPECT_FALSE(host::namesFiles({}));
  for (const char* shown : {"ODE.CMS", "a/evening.alb", "tune.Mid", "log.vgz", "k.kar"})
    EXPECT_TRUE(host::namesAnEntry(shown)) << shown;
  // This test goes by the text alone: the ending must come last, after a dot, and in the final
  // part of the path. Upper and lower case are alike, as tune.Mid above shows.
  for (const char* other : {"notes.txt", "ODE.CMS.bak", "cms", "a.cms/b", ".mid/x"})
    EXPECT_FALSE(host::namesAnEntry(other)) << other;
}

// Among several names each must be a readable file; a folder is told as one.
TEST(ProgramFolder, AFileToShowIsARegularFile) {
  namespace fs = std::filesystem;
  const harness::TempTree tree;
  const fs::path root = tree.root();
  std::ofstream(root / "ODE.CMS") << "song\n";
  fs::create_directory(root / "songs");
  std::string real;
  EXPECT_EQ(host::fileProblem((root / "ODE.CMS").string(), real), std::nullopt);
  EXPECT_EQ(real, fs::canonical(root / "ODE.CMS").string());
  // A folder gets its own wording, since it exists and could be opened if it were named alone.
  EXPECT_EQ(host::fileProblem((root / "songs").string(), real), "a folder: name one folder alone, or files");
  EXPECT_EQ(host::fileProblem((root / "missing.mid").string(), real),
            "not a readable file (No such file or directory)");
}

}  // namespace
