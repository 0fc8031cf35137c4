#pragma once
// DOS 8.3 names: the 11-byte directory form ("ROCK    CMS"), parsing one
// path component as DOS does, wildcard matching, and the short names that
// host names are given (the name itself in upper case when it fits 8.3,
// else a stable alias such as LONGNA~1.CMS).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/flat_index.h"

namespace platform {

// 8 bytes of name and 3 of extension, blank-filled.
using NameForm = std::string;
inline constexpr size_t kNameFormSize = 11;

// A byte that may stand in a DOS name (no wildcard, separator or blank).
bool isDosNameChar(unsigned char c);

// CON, PRN, AUX, NUL, COM1-4, LPT1-3, CLOCK$: present in every directory.
bool isDeviceName(std::string_view base);

enum class ComponentKind { Name, Dot, DotDot, Invalid };
struct Component {
  ComponentKind kind = ComponentKind::Invalid;
  NameForm form;  // Name only
};

// One component of a DOS path. Lower-case letters become upper case;
// blanks at the end of the name and of the extension are ignored; a name
// longer than 8 (extension longer than 3) is cut as DOS cuts it. With
// wildcards, '?' matches any byte and '*' fills the rest of its part.
Component parseComponent(std::string_view text, bool wildcards);

// "ROCK    CMS" <-> "ROCK.CMS".
std::string displayName(const NameForm& form);
NameForm nameForm(std::string_view dosName);  // of a valid "NAME.EXT"

bool formMatches(std::string_view pattern, std::string_view name);

// The host name in upper case when it is a valid 8.3 name, else nothing.
std::optional<std::string> fittingShortName(std::string_view hostName);

// A name a folder shows beside a host file (a song made from it, say) is
// kept in the folder's table under a key no host name can be: the host
// file's name and a tag, joined by a 0 byte. It is named after a long
// name of its own, made of the host file's base name (namingOf).
// Such names are given after the host names met together with them, so a
// host file keeps the name it would have had alone.
struct ExtraKey {
  std::string_view source;  // the host file's name
  std::string_view tag;     // what of it: "S" its song, "A" its album, "1".. a part, "L" the album of given files
};
std::string extraKey(std::string_view source, std::string_view tag);
// Where the 0 byte of a key of extraKey's is (npos in a host name): most
// tags are one byte.
inline size_t zeroOf(std::string_view key) {
  return key.size() >= 2 && key[key.size() - 2] == '\0' ? key.size() - 2 : key.find('\0');
}
// The same into `key`.
void extraKey(std::string_view source, std::string_view tag, std::string& key);
std::optional<ExtraKey> splitExtraKey(std::string_view key);
// The long name it is named as, added to `out`: the host file's base name
// with .CMS ("Long tune.CMS"), .ALB for its album, the part's number and
// .CMS for a part ("Long tune2.CMS"); the album of given files is
// kGivenAlbumName.
void namingOf(const ExtraKey& key, std::string& out);
// The base name a made name is named after: the host file's name without
// its extension (of a given file, without its folders either).
std::string_view stemOf(std::string_view source);

// The name of the album that a folder of given files shows of them all.
inline constexpr std::string_view kGivenAlbumName = "PLAYLIST.ALB";

// The DOS names of one host folder, kept for as long as the program runs:
// a host name seen once keeps its DOS name, and a DOS name once given is
// never given to another host name, even after its file is gone (a name
// the program listed never comes to open a different file).
//
// Names met together are named as follows: names that fit 8.3 keep
// themselves (one already in upper case first, then the others in byte
// order of their host names); every other name gets an alias, also
// assigned in byte order, so the same folder always gives the same names.
// A name met later gets itself when it fits and is still free, else the
// next alias of its stem.
//
// A folder may hold many thousands of names: they are kept in a few large
// blocks (the host names one after another, fixed records, flat indexes),
// none allocated or freed name by name.
class ShortNameTable {
 public:
  using Id = uint32_t;

  // A name of the folder as it is now: its id, a new one for a name not
  // met before, which the next nameFresh() names.
  // One that `mayWait` may be left unnamed by nameFresh() until a name
  // whose form ends as its own will must be named, or nameWaiting().
  Id intern(std::string_view hostName, bool mayWait = false);
  // The host file of `shown`, a name of extraKey's that it shows, met
  // with `shown`: when `shown` is new since the last nameFresh(), its
  // source is taken as intern(source, true) would take it, but interned
  // only when it must be (a host name it could be is interned or looked
  // for, or a name of its kind is named), so that a folder of many such
  // files interns one name a file. False when `shown` was met before:
  // then intern the source. Neither `shown` nor its source may be
  // interned or looked for again before nameFresh().
  bool deferSource(Id shown);
  // Whether the source of `shown` is still not interned.
  bool sourceWaits(Id shown) const { return names_[shown].sourceWaits != 0; }
  // The host name of the host file that `shown` is shown beside.
  std::string_view sourceOf(Id shown) const {
    const std::string_view key = hostName(shown);
    return key.substr(0, zeroOf(key));
  }
  // Names the names interned since the last time, as names met together.
  void nameFresh();
  // Names every name left waiting.
  void nameWaiting();
  bool named(Id id) const { return names_[id].form[0] != ' '; }  // a name's form never begins blank
  // The extension its form has or will have: names of different kinds
  // never compete for a form.
  using Kind = std::array<char, 3>;
  Kind kindOf(Id id) const;
  std::vector<Kind> waitingKinds() const;  // of the names that wait
  // The DOS names of `hostNames` (the folder's present names), in the
  // order given: intern() for each, then nameFresh().
  std::vector<std::string> assign(const std::vector<std::string>& hostNames);

  // A host name met before, if it was.
  std::optional<Id> find(std::string_view hostName);
  // The host names lie one after another in the order of their ids.
  std::string_view hostName(Id id) const {
    const size_t end = id + 1 < names_.size() ? names_[id + 1].hostAt : hostBytes_.size();
    return {hostBytes_.data() + names_[id].hostAt, end - names_[id].hostAt};
  }
  std::string_view form(Id id) const { return {names_[id].form, kNameFormSize}; }  // "ROCK    CMS"
  std::optional<Id> findForm(std::string_view form) const;
  std::string dosName(Id id) const;  // "ROCK.CMS"

 private:
  struct Name {
    uint32_t hostAt;
    char form[kNameFormSize];  // blank until given
    uint8_t sourceWaits;       // a shown name whose source is not interned yet
  };
  struct Stem {  // the first alias number of a stem ("LONGNA.CMS") not tried yet
    char key[12];
    uint32_t next;
  };
  struct Waiting {  // names met together, of one kind, not named yet
    Kind kind;
    std::vector<Id> ids;
    std::vector<Id> sources;  // shown names whose sources belong here, not interned yet
  };
  Id add(std::string_view hostName, uint32_t hash);  // a new record
  void meet(Waiting& w);                             // interns its sources
  void meetSources();                                // of every name that waits
  void nameBatch(std::vector<Id> ids);
  bool give(Id id, const char* form);
  bool give(Id id, std::string_view dosName);
  void giveAlias(Id id, std::string_view naming);  // `naming` the long name it is named as
  void nameTogether(std::vector<Id>& ids);
  void sortByHostName(std::vector<Id>& ids) const;
  std::string_view stemKey(uint32_t stem) const { return stems_[stem].key; }

  std::string hostBytes_;
  std::vector<Name> names_;
  std::vector<uint32_t> hostHashes_;  // of each host name, as byHost_ hashes it
  std::vector<Id> fresh_;             // interned, not named yet
  std::vector<bool> freshMayWait_;    // whether each of them may wait
  std::vector<Waiting> waiting_;      // in the order met
  std::vector<Id> deferred_;          // shown names met since the last time whose sources wait
  size_t unmetSources_ = 0;           // in waiting_
  std::vector<Stem> stems_;
  FlatIndex byHost_;
  FlatIndex byForm_, byStem_;
};

// The names of a folder met for the first time.
std::vector<std::string> assignShortNames(const std::vector<std::string>& hostNames);

}  // namespace platform
