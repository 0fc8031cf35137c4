#pragma once
// DOS 8.3 names: the 11-byte directory form ("ROCK    CMS"), parsing one
// path component as DOS does, wildcard matching, and the short names that
// host names are given (the name itself in upper case when it fits 8.3,
// else a stable alias such as LONGNA~1.CMS).
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

bool formMatches(const NameForm& pattern, const NameForm& name);

// The host name in upper case when it is a valid 8.3 name, else nothing.
std::optional<std::string> fittingShortName(std::string_view hostName);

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
class ShortNameTable {
 public:
  // The DOS names of `hostNames` (the folder's present names), in the
  // order given.
  std::vector<std::string> assign(const std::vector<std::string>& hostNames);

 private:
  std::string aliasFor(std::string_view hostName);

  std::unordered_map<std::string, std::string> byHost_;
  std::unordered_set<std::string> given_;
  std::unordered_map<std::string, size_t> nextTail_;  // per alias stem: the first number not tried yet
};

// The names of a folder met for the first time.
std::vector<std::string> assignShortNames(const std::vector<std::string>& hostNames);

}  // namespace platform
