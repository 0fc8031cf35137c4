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
// file's name, a tag, and the name it is named after, joined by 0 bytes.
// Such names are given after the host names met together with them, so a
// host file keeps the name it would have had alone.
struct ExtraKey {
  std::string_view source;  // the host file's name
  std::string_view tag;     // what of it: "S" its song, "A" its album, "1".. a part
  std::string_view naming;  // the long name it is named as ("Long tune.CMS")
};
std::string extraKey(std::string_view source, std::string_view tag, std::string_view naming);
// The same into `key`, the name it is named as given as a stem and an
// extension.
void extraKey(std::string_view source, std::string_view tag, std::string_view stem, std::string_view extension,
              std::string& key);
std::optional<ExtraKey> splitExtraKey(std::string_view key);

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
  std::optional<Id> find(std::string_view hostName) const;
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
  };
  struct Stem {  // the first alias number of a stem ("LONGNA.CMS") not tried yet
    char key[12];
    uint32_t next;
  };
  struct Waiting {  // names met together, of one kind, not named yet
    Kind kind;
    std::vector<Id> ids;
  };
  void nameBatch(std::vector<Id> ids);
  bool give(Id id, const char* form);
  bool give(Id id, std::string_view dosName);
  void giveAlias(Id id, std::string_view naming);  // `naming` being namingName(id)
  void nameTogether(std::vector<Id>& ids);
  std::string_view namingName(Id id) const;
  void sortByHostName(std::vector<Id>& ids) const;
  std::string_view stemKey(uint32_t stem) const { return stems_[stem].key; }

  std::string hostBytes_;
  std::vector<Name> names_;
  std::vector<uint32_t> hostHashes_;  // of each host name, as byHost_ hashes it
  std::vector<Id> fresh_;             // interned, not named yet
  std::vector<bool> freshMayWait_;    // whether each of them may wait
  std::vector<Waiting> waiting_;      // in the order met
  std::vector<Stem> stems_;
  FlatIndex byHost_;
  FlatIndex byForm_, byStem_;
};

// The names of a folder met for the first time.
std::vector<std::string> assignShortNames(const std::vector<std::string>& hostNames);

}  // namespace platform
