#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dos/names.h"

namespace {

using platform::ComponentKind;
using platform::parseComponent;

TEST(DosNames, ComponentsAreParsedAsDosParsesThem) {
  struct Case {
    const char* text;
    bool wildcards;
    const char* form;  // null: invalid
  };
  // A star fills the rest of its own field with question marks and drops what follows it there:
  // "A*B.*" gives A, seven marks, then three more. The same "*.CMS" stands twice because its
  // result depends on the wildcard flag.
  for (const Case& c : {
           Case{"rock.cms", false, "ROCK    CMS"},
           Case{"ROCK.CMS     ", false, "ROCK    CMS"},  // blanks at the end are ignored
           Case{"ROCK    .CMS", false, "ROCK    CMS"},
           Case{"VERYLONGNAME.CMSX", false, "VERYLONGCMS"},  // cut as DOS cuts
           Case{"README", false, "README     "},
           Case{"A~1.B", false, "A~1     B  "},
           Case{"\x80\xFF.X", false, "\x80\xFF      X  "},
           Case{"*.CMS", true, "????????CMS"},
           Case{"A*B.*", true, "A??????????"},
           Case{"?.?", true, "?       ?  "},
           Case{"*.CMS", false, nullptr},
           Case{"MY SONG.CMS", false, nullptr},
           Case{" ROCK.CMS", false, nullptr},
           Case{"", false, nullptr},
           Case{".CMS", false, nullptr},
           Case{"A.B.C", false, nullptr},
           Case{"...", false, nullptr},
           Case{"A:B", false, nullptr},
           Case{"A\x01", false, nullptr},
           Case{"A+B", false, nullptr},
       }) {
    const platform::Component got = parseComponent(c.text, c.wildcards);
    // An invalid name is judged by its kind alone; its form is not looked at.
    if (c.form == nullptr) {
      EXPECT_EQ(got.kind, ComponentKind::Invalid) << c.text;
    } else {
      EXPECT_EQ(got.kind, ComponentKind::Name) << c.text;
      EXPECT_EQ(got.form, c.form) << c.text;
    }
  }
  EXPECT_EQ(parseComponent(".", false).kind, ComponentKind::Dot);
  EXPECT_EQ(parseComponent("..", false).kind, ComponentKind::DotDot);
  EXPECT_EQ(platform::displayName("ROCK    CMS"), "ROCK.CMS");
  EXPECT_EQ(platform::displayName("README     "), "README");
}

TEST(DosNames, WildcardsMatchPerPosition) {
  const auto match = [](const char* pattern, const char* name) {
    return platform::formMatches(parseComponent(pattern, true).form, platform::nameForm(name));
  };
  EXPECT_TRUE(match("*.CMS", "ROCK.CMS"));
  EXPECT_TRUE(match("*.*", "README"));
  EXPECT_FALSE(match("*", "ROCK.CMS"));  // "*" is "*." : no extension
  EXPECT_TRUE(match("*", "README"));
  EXPECT_TRUE(match("R?CK.CMS", "ROCK.CMS"));
  EXPECT_TRUE(match("ROCK?.CMS", "ROCK.CMS"));  // '?' matches the blank fill
  EXPECT_FALSE(match("*.CMS", "ROCK.ALB"));
}

TEST(DosNames, HostNamesGetShortNamesAndStableAliases) {
  const std::vector<std::string> host = {
      "rock.cms",
      "ROCK.CMS",
      "Long Song Name.cms",
      "Long Song Name 2.cms",
      "LONGSO~1.CMS",
      ".hidden",
      "Café.cms",
      "a.b.c",
      "con.cms",
      "nul",
      "README",
      "x.",
      "日本語.alb",
      "A+B.CMS",
      "mixed.Cms",
  };
  // An exact upper-case name keeps itself, so "rock.cms" must take a tail. "LONGSO~1.CMS" likewise
  // holds number 1, which leaves 2 and 3 for the long names. A character outside ASCII becomes one
  // underscore however many bytes it has, and device names such as "con" get a tail even with an
  // extension.
  const std::vector<std::string> expected = {
      "ROCK~1.CMS", "ROCK.CMS",   "LONGSO~3.CMS", "LONGSO~2.CMS", "LONGSO~1.CMS",  // byte order: ' ' before '.'
      "HIDDEN~1",   "CAF_~1.CMS", "AB~1.C",       "CON~1.CMS",    "NUL~1",
      "README",     "X~1",        "___~1.ALB",    "A_B~1.CMS",    "MIXED.CMS",
  };
  EXPECT_EQ(platform::assignShortNames(host), expected);

  // The same folder listed in another order gives every file the same name.
  std::vector<std::string> shuffled = host;
  // Input and result are both reversed, so each alias lines up again with its entry in the
  // expected list.
  std::reverse(shuffled.begin(), shuffled.end());
  std::vector<std::string> again = platform::assignShortNames(shuffled);
  std::reverse(again.begin(), again.end());
  EXPECT_EQ(again, expected);

  // Many names that share their start: the tail grows and the name shrinks.
  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i) many.push_back("Symphony number " + std::to_string(100 + i) + ".cms");
  // Number 10 needs three characters for its tail, so the start is cut from six letters to five:
  // SYMPH plus ~10 still fills eight places.
  const std::vector<std::string> aliases = platform::assignShortNames(many);
  EXPECT_EQ(aliases[0], "SYMPHO~1.CMS");
  EXPECT_EQ(aliases[8], "SYMPHO~9.CMS");
  EXPECT_EQ(aliases[9], "SYMPH~10.CMS");
}

// Names met later: nothing once given moves, and no given name is given twice.
TEST(DosNames, ATableKeepsEveryNameItGave) {
  // One table serves all the steps. "Rock.cms" ends as ROCK~2.CMS because the earlier steps gave
  // away both ROCK.CMS and ROCK~1.CMS.
  platform::ShortNameTable t;
  using Names = std::vector<std::string>;
  struct Step {
    Names present;
    Names expected;
  };
  for (const Step& s : {
           Step{{"rock.cms", "Collision name number 1.cms"}, {"ROCK.CMS", "COLLIS~1.CMS"}},
           // An exact upper-case name no longer takes the name another file has.
           Step{{"ROCK.CMS", "Collision name number 0.cms", "rock.cms", "Collision name number 1.cms"},
                {"ROCK~1.CMS", "COLLIS~2.CMS", "ROCK.CMS", "COLLIS~1.CMS"}},
           // The files gone: their names stay theirs.
           Step{{"Collision name number 2.cms", "Rock.cms"}, {"COLLIS~3.CMS", "ROCK~2.CMS"}},
           Step{{"rock.cms", "Collision name number 1.cms"}, {"ROCK.CMS", "COLLIS~1.CMS"}},
       }) {
    EXPECT_EQ(t.assign(s.present), s.expected);
  }
}

// Names shown beside host files (songs made of them) come after every host
// name met with them, and are named by their own long names.
TEST(DosNames, NamesMadeOfHostFilesYieldToHostNames) {
  using platform::extraKey;
  const std::string song = extraKey("song.mid", "S");
  const std::string tune = extraKey("My long tune.vgz", "S");
  EXPECT_EQ(platform::assignShortNames({song, "song.cms", tune, "my long tunes.cms"}),
            (std::vector<std::string>{"SONG~1.CMS", "SONG.CMS", "MYLONG~2.CMS", "MYLONG~1.CMS"}));
  const auto key = platform::splitExtraKey(tune);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->source, "My long tune.vgz");
  EXPECT_EQ(key->tag, "S");
  std::string naming;
  for (const std::string_view tag : {"S", "A", "12"}) platform::namingOf({key->source, tag}, naming += ' ');
  platform::namingOf({"", "L"}, naming += ' ');
  EXPECT_EQ(naming, " My long tune.CMS My long tune.ALB My long tune12.CMS PLAYLIST.ALB");
  EXPECT_FALSE(platform::splitExtraKey("song.cms"));
}

// A name that may wait is named only when a name of its kind (the
// extension of its form) must be, or when asked, and then gets just the
// name it would have got at once, in every order of events; so does the
// source of a song, not even interned while it waits.
TEST(DosNames, NamesThatWaitGetTheNamesTheyWouldHaveGotAtOnce) {
  enum Meets { Now, MayWait, BySong };
  using Batch = std::vector<std::pair<std::string, Meets>>;
  const std::vector<Batch> batches = {
      {{"Tune number 1.mid", MayWait},
       {"Tune number 2.MID", BySong},
       {"tune.mid", BySong},
       {".hidden tune.mid", MayWait},
       {"..mid", MayWait},
       {"Tune number 1.cms", Now},
       {"Old folder.vgm", Now},
       {".mid", BySong}},
      {{"Tune number 3.mid", BySong}, {"Tune number 0.midi", MayWait}, {"Tune number 7.kar", BySong}},
      // A name of the same kind that may not wait: what waited is named
      // first, then the new sources of that kind with the rest.
      {{"Tune number 4.mid~", Now}, {"Tune number 5.mid", MayWait}, {"Tune number 6.mid", BySong}},
      // A source met before by another kind (a folder become a file).
      {{"TUNENU~1.MID", MayWait}, {"Old folder.vgm", BySong}, {"Tune number 8.mid", BySong}},
  };
  for (size_t askAfter = 0; askAfter <= batches.size(); ++askAfter) {
    platform::ShortNameTable atOnce, later;
    std::vector<std::string> all;
    for (size_t b = 0; b < batches.size(); ++b) {
      for (const auto& [name, meets] : batches[b]) {
        atOnce.intern(name);
        all.push_back(name);
        if (meets != BySong) {
          later.intern(name, meets == MayWait);
          continue;
        }
        const std::string song = platform::extraKey(name, "S");
        atOnce.intern(song);
        all.push_back(song);
        if (!later.deferSource(later.intern(song))) later.intern(name, true);
      }
      atOnce.nameFresh();
      later.nameFresh();
      if (b == 0) {
        EXPECT_TRUE(later.sourceWaits(*later.find(platform::extraKey("tune.mid", "S"))));
        EXPECT_FALSE(later.named(*later.find("tune.mid")));  // interned once looked for, not named
        using Kind = platform::ShortNameTable::Kind;
        EXPECT_EQ(later.kindOf(*later.find("..mid")), (Kind{' ', ' ', ' '}));  // its points begin it
        EXPECT_EQ(later.kindOf(*later.find(".hidden tune.mid")), (Kind{'M', 'I', 'D'}));
        EXPECT_EQ(later.kindOf(*later.find(platform::extraKey(".mid", "S"))), (Kind{' ', ' ', ' '}));
        EXPECT_TRUE(later.named(*later.find("Tune number 1.cms")));
      }
      if (b + 1 == askAfter) later.nameWaiting();
    }
    later.nameWaiting();
    for (const std::string& name : all)
      EXPECT_EQ(later.dosName(*later.find(name)), atOnce.dosName(*atOnce.find(name))) << name << " " << askAfter;
  }
}

}  // namespace
