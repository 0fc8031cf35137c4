#include "platform/dos/names.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "platform/dos/radix_sort.h"

namespace platform {

namespace {

// Which bytes may stand in a DOS name: none of the control bytes, blank,
// DEL, wildcards and separators; every byte from 0x80 on.
constexpr std::array<bool, 256> kNameChars = [] {
  std::array<bool, 256> ok{};
  for (size_t c = 0x21; c < 0x100; ++c) ok[c] = c != 0x7F;
  for (const char c : std::string_view("\"*+,./:;<=>?[\\]|")) ok[static_cast<unsigned char>(c)] = false;
  return ok;
}();

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view trimBlanksRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Fills one part (name or extension) of a form; false on a byte DOS refuses.
bool fillPart(std::string_view text, bool wildcards, char* out, size_t width) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (wildcards && c == '*') {
      for (; n < width; ++n) out[n] = '?';
      return true;  // the rest of the part is ignored
    }
    if (!(wildcards && c == '?') && !isDosNameChar(static_cast<unsigned char>(c))) return false;
    // Characters past the width are dropped but have been checked above, so a bad byte there still
    // refuses the name.
    if (n < width) out[n++] = upper(c);
  }
  return true;
}

// One host-name part as alias material: letters in upper case, bytes that
// DOS refuses as '_', blanks and points dropped, a UTF-8 sequence as one '_'.
// At most `most` characters of it (no alias uses more) into `out`; how
// many.
size_t aliasPart(std::string_view s, char* out, size_t most) {
  // What each byte below 0x80 stands as: 0 for one that is dropped.
  static constexpr std::array<char, 0x80> kAliasChars = [] {
    std::array<char, 0x80> a{};
    for (size_t c = 0; c < a.size(); ++c)
      a[c] = c == ' ' || c == '.'   ? '\0'
             : !kNameChars[c]       ? '_'
             : c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A')
                                    : static_cast<char>(c);
    return a;
  }();
  size_t n = 0;
  for (size_t i = 0; i < s.size() && n < most; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (kAliasChars[c] != '\0') out[n++] = kAliasChars[c];
      continue;
    }
    if (c >= 0xC0)  // a lead byte: skip its continuation bytes
      while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) ++i;
    out[n++] = '_';
  }
  return n;
}

}  // namespace

bool isDosNameChar(unsigned char c) { return kNameChars[c]; }

// Expects the part before the point. fittingShortName() passes just that, so a host file "con.txt"
// does not fit and is given the alias "CON~1.TXT".
bool isDeviceName(std::string_view base) {
  static const std::array<std::string_view, 12> kDevices = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                            "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  std::string u(trimBlanksRight(base));
  for (char& c : u) c = upper(c);
  return std::find(kDevices.begin(), kDevices.end(), u) != kDevices.end();
}

Component parseComponent(std::string_view text, bool wildcards) {
  if (text == ".") return {ComponentKind::Dot, {}};
  if (text == "..") return {ComponentKind::DotDot, {}};
  const size_t dot = text.find('.');
  std::string_view base = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  // A second point makes the component invalid; "A.B.C" is not cut to "A.B".
  if (ext.find('.') != std::string_view::npos) return {};
  base = trimBlanksRight(base);
  ext = trimBlanksRight(ext);
  // This refuses empty text, blanks alone and names such as ".TXT". A missing extension is fine,
  // so "NAME." parses like "NAME".
  if (base.empty()) return {};
  NameForm form(kNameFormSize, ' ');
  if (!fillPart(base, wildcards, form.data(), 8) || !fillPart(ext, wildcards, form.data() + 8, 3)) return {};
  return {ComponentKind::Name, form};
}

std::string displayName(const NameForm& form) {
  std::string base = form.substr(0, 8), ext = form.substr(8, 3);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext.empty() ? base : base + "." + ext;
}

// The two dot names are built by hand because parseComponent() returns no form for them. A name
// that does not parse gives an empty string, not eleven blanks.
NameForm nameForm(std::string_view dosName) {
  if (dosName == "." || dosName == "..") {
    NameForm f(kNameFormSize, ' ');
    std::copy(dosName.begin(), dosName.end(), f.begin());
    return f;
  }
  return parseComponent(dosName, false).form;
}

// Both arguments must have all 11 bytes, as no length is checked. '?' also matches a blank, so
// "RO*" finds "RO" and "ROCK", but not "ROCK.CMS": its extension is blank in the pattern.
bool formMatches(std::string_view pattern, std::string_view name) {
  for (size_t i = 0; i < kNameFormSize; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

std::optional<std::string> fittingShortName(std::string_view host) {
  const size_t dot = host.find('.');
  const std::string_view base = host.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : host.substr(dot + 1);
  // An empty base covers host names that begin with a point, such as ".profile"; they get an
  // alias.
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  if (dot != std::string_view::npos && ext.empty()) return std::nullopt;  // "NAME."
  if (ext.find('.') != std::string_view::npos) return std::nullopt;
  for (const char c : host)
    if (c != '.' && (static_cast<unsigned char>(c) >= 0x80 || !isDosNameChar(static_cast<unsigned char>(c))))
      return std::nullopt;
  if (isDeviceName(base)) return std::nullopt;
  std::string out(host);
  for (char& c : out) c = upper(c);
  return out;
}

namespace {

// The 11-byte form of a valid "NAME.EXT".
void fillForm(std::string_view dosName, char* form) {
  std::memset(form, ' ', kNameFormSize);
  const size_t dot = dosName.find('.');
  const std::string_view base = dosName.substr(0, dot);
  std::memcpy(form, base.data(), std::min<size_t>(base.size(), 8));
  if (dot != std::string_view::npos) {
    const std::string_view ext = dosName.substr(dot + 1);
    std::memcpy(form + 8, ext.data(), std::min<size_t>(ext.size(), 3));
  }
}

}  // namespace

void extraKey(std::string_view source, std::string_view tag, std::string& key) {
  key.resize(source.size() + 1 + tag.size());
  std::memcpy(key.data(), source.data(), source.size());
  key[source.size()] = '\0';
  std::memcpy(key.data() + source.size() + 1, tag.data(), tag.size());
}

std::string extraKey(std::string_view source, std::string_view tag) {
  std::string key;
  extraKey(source, tag, key);
  return key;
}

std::optional<ExtraKey> splitExtraKey(std::string_view key) {
  const size_t zero = zeroOf(key);
  if (zero == std::string_view::npos) return std::nullopt;
  return ExtraKey{key.substr(0, zero), key.substr(zero + 1)};
}

namespace {

// The place of the last `c` in `s`, or npos (searched as the C library
// searches, many bytes at a time: the names of a folder are many).
size_t lastOf(std::string_view s, char c) {
  const void* at = s.empty() ? nullptr : memrchr(s.data(), c, s.size());
  return at == nullptr ? std::string_view::npos : static_cast<size_t>(static_cast<const char*>(at) - s.data());
}

}  // namespace

std::string_view stemOf(std::string_view source) {
  std::string_view stem = source.substr(0, lastOf(source, '.'));
  stem.remove_prefix(std::min(stem.size(), lastOf(stem, '/') + 1));
  return stem;
}

void namingOf(const ExtraKey& key, std::string& out) {
  if (key.tag == "L") {
    out += kGivenAlbumName;
    return;
  }
  out += stemOf(key.source);
  if (key.tag == "A") {
    out += ".ALB";
    return;
  }
  if (key.tag != "S") out += key.tag;  // a part
  out += ".CMS";
}

std::optional<ShortNameTable::Id> ShortNameTable::findForm(std::string_view wanted) const {
  if (wanted.size() != kNameFormSize) return std::nullopt;
  return byForm_.find(wanted, [this](uint32_t r) { return form(r); });
}

std::optional<ShortNameTable::Id> ShortNameTable::find(std::string_view host) {
  if (unmetSources_ != 0 && host.find('\0') == std::string_view::npos) meetSources();
  return byHost_.find(host, [this](uint32_t r) { return hostName(r); });
}

std::string ShortNameTable::dosName(Id id) const { return displayName(NameForm(form(id))); }

// Gives the name `id` that form, unless another name has it.
bool ShortNameTable::give(Id id, const char* wanted) {
  const auto formOf = [this](uint32_t r) { return form(r); };
  const std::string_view asked(wanted, kNameFormSize);
  const uint32_t hash = FlatIndex::hashOf(asked);
  if (byForm_.find(asked, hash, formOf)) return false;
  std::memcpy(names_[id].form, wanted, kNameFormSize);
  byForm_.insert(id, hash, formOf);
  return true;
}

bool ShortNameTable::give(Id id, std::string_view dosName) {
  char wanted[kNameFormSize];
  fillForm(dosName, wanted);
  return give(id, wanted);
}

// The next free alias of the name's stem: its first characters, "~" and a
// number, its extension.
void ShortNameTable::giveAlias(Id id, std::string_view h) {
  while (!h.empty() && h.front() == '.') h.remove_prefix(1);
  const size_t dot = lastOf(h, '.');
  char base[8], ext[3];
  size_t baseSize = aliasPart(dot == std::string_view::npos ? h : h.substr(0, dot), base, sizeof base);
  const size_t extSize = dot == std::string_view::npos ? 0 : aliasPart(h.substr(dot + 1), ext, sizeof ext);
  if (baseSize == 0) base[baseSize++] = '_';
  Stem key{};
  const size_t stemSize = std::min<size_t>(baseSize, 6);
  std::memcpy(key.key, base, stemSize);
  key.key[stemSize] = '.';
  std::memcpy(key.key + stemSize + 1, ext, extSize);
  const auto keyOf = [this](uint32_t stem) { return stemKey(stem); };
  std::optional<uint32_t> stem = byStem_.find(std::string_view(key.key, stemSize + 1 + extSize), keyOf);
  if (!stem) {
    key.next = 1;
    stems_.push_back(key);
    stem = static_cast<uint32_t>(stems_.size() - 1);
    byStem_.insert(*stem, keyOf);
  }
  char form[kNameFormSize];
  std::memset(form, ' ', kNameFormSize);
  std::memcpy(form + 8, ext, extSize);
  for (uint32_t& k = stems_[*stem].next;; ++k) {
    char tail[12] = "~";
    const auto tailSize = static_cast<size_t>(std::to_chars(tail + 1, tail + sizeof tail, k).ptr - tail);
    const size_t kept = tailSize < 8 ? std::min(baseSize, 8 - tailSize) : 0;
    std::memset(form, ' ', 8);
    std::memcpy(form, base, kept);
    std::memcpy(form + kept, tail, std::min<size_t>(tailSize, 8 - kept));
    if (give(id, form)) {
      ++k;
      return;
    }
  }
}

ShortNameTable::Id ShortNameTable::add(std::string_view host, uint32_t hash) {
  Name name{static_cast<uint32_t>(hostBytes_.size()), {}, 0};
  std::memset(name.form, ' ', kNameFormSize);
  hostBytes_.append(host);
  names_.push_back(name);
  hostHashes_.push_back(hash);
  const auto id = static_cast<Id>(names_.size() - 1);
  byHost_.insertHashed(id, hash, [this](uint32_t r) { return hostHashes_[r]; });
  return id;
}

ShortNameTable::Id ShortNameTable::intern(std::string_view host, bool mayWait) {
  // A source not interned yet could be this name (a made name never is).
  if (unmetSources_ != 0 && host.find('\0') == std::string_view::npos) meetSources();
  const auto hostOf = [this](uint32_t r) { return hostName(r); };
  const uint32_t hash = FlatIndex::hashOf(host);
  if (const auto known = byHost_.find(host, hash, hostOf)) return *known;
  const Id id = add(host, hash);
  fresh_.push_back(id);
  freshMayWait_.push_back(mayWait);
  return id;
}

bool ShortNameTable::deferSource(Id shown) {
  if (named(shown)) return false;  // a shown name never waits: it is new
  names_[shown].sourceWaits = 1;
  deferred_.push_back(shown);
  return true;
}

// The sources of a batch that waits, interned as they would have been
// when met: each a new name that waits with the batch, unless it was met
// otherwise since (then it has its own name).
void ShortNameTable::meet(Waiting& w) {
  for (const Id shown : w.sources) {
    const std::string source(sourceOf(shown));
    const uint32_t hash = FlatIndex::hashOf(source);
    if (!byHost_.find(source, hash, [this](uint32_t r) { return hostName(r); })) w.ids.push_back(add(source, hash));
    names_[shown].sourceWaits = 0;
  }
  unmetSources_ -= w.sources.size();
  w.sources = {};
}

void ShortNameTable::meetSources() {
  for (Waiting& w : waiting_) meet(w);
}

namespace {

// The extension the form of a name named as `naming` will have: that of
// its alias material, which a name that fits 8.3 keeps as it is. Read
// from its end, the points it begins with not counted.
ShortNameTable::Kind kindOfNaming(std::string_view naming) {
  ShortNameTable::Kind kind{' ', ' ', ' '};
  const size_t dot = lastOf(naming, '.');
  if (dot == std::string_view::npos || naming.find_first_not_of('.') >= dot) return kind;  // none but leading points
  aliasPart(naming.substr(dot + 1), kind.data(), kind.size());
  return kind;
}

}  // namespace

ShortNameTable::Kind ShortNameTable::kindOf(Id id) const {
  const std::string_view key = hostName(id);
  const auto extra = splitExtraKey(key);
  if (!extra) return kindOfNaming(key.substr(lastOf(key, '/') + 1));
  // A made name ends in .CMS or .ALB, unless its base name is all points.
  if (extra->tag != "L" && stemOf(extra->source).find_first_not_of('.') == std::string_view::npos)
    return {' ', ' ', ' '};
  return extra->tag == "A" || extra->tag == "L" ? Kind{'A', 'L', 'B'} : Kind{'C', 'M', 'S'};
}

std::vector<ShortNameTable::Kind> ShortNameTable::waitingKinds() const {
  std::vector<Kind> kinds;
  for (const Waiting& w : waiting_)
    if (std::find(kinds.begin(), kinds.end(), w.kind) == kinds.end()) kinds.push_back(w.kind);
  return kinds;
}

// Names met together. Names whose forms end in different extensions
// never compete for a form or an alias number, so a kind of names that
// may wait is named apart from the others, later, in the order its names
// were met, and gets the very names it would have got now.
void ShortNameTable::nameFresh() {
  std::vector<Id> fresh = std::move(fresh_);
  fresh_ = {};
  const std::vector<bool> mayWait = std::move(freshMayWait_);
  freshMayWait_ = {};
  const std::vector<Id> deferred = std::move(deferred_);
  deferred_ = {};
  if (std::find(mayWait.begin(), mayWait.end(), true) == mayWait.end() && waiting_.empty() && deferred.empty()) {
    nameBatch(std::move(fresh));
    return;
  }
  // The names that may wait, by the number of their kind. Sources are of
  // the kind of their own names (a folder's files mostly share one: the
  // last is kept while the extension is the same).
  std::vector<Waiting> kinds;
  const auto numberOf = [&kinds](const Kind& kind) {
    size_t n = 0;
    while (n < kinds.size() && kinds[n].kind != kind) ++n;
    if (n == kinds.size()) kinds.push_back({kind, {}, {}});
    return static_cast<uint32_t>(n);
  };
  std::vector<uint32_t> kindAt(fresh.size());
  for (size_t k = 0; k < fresh.size(); ++k)
    if (mayWait[k]) kindAt[k] = numberOf(kindOf(fresh[k]));
  std::string_view lastExtension;
  uint32_t lastKind = 0;
  for (size_t k = 0; k < deferred.size(); ++k) {
    const std::string_view source = sourceOf(deferred[k]);
    const bool plain = !source.empty() && source[0] != '.';  // its kind is that of its extension
    if (k == 0 || !plain || lastExtension.empty() || source.size() <= lastExtension.size() ||
        !source.ends_with(lastExtension)) {
      const size_t dot = lastOf(source, '.');
      lastKind = numberOf(kindOfNaming(source));
      lastExtension = plain && dot != std::string_view::npos ? source.substr(dot) : std::string_view();
    }
    kinds[lastKind].sources.push_back(deferred[k]);
  }
  // A kind is needed now when a name of it may not wait: what waits of it
  // is named now. A made name ends in .CMS or .ALB (or nothing): only
  // when such kinds wait is its kind looked at.
  std::vector<bool> needed(kinds.size()), waitingNeeded(waiting_.size());
  const auto waits = [&](const Kind& kind) {
    return std::any_of(kinds.begin(), kinds.end(), [&](const Waiting& w) { return w.kind == kind; }) ||
           std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.kind == kind; });
  };
  const bool madeMatter = waits({'C', 'M', 'S'}) || waits({'A', 'L', 'B'}) || waits({' ', ' ', ' '});
  for (size_t k = 0; k < fresh.size(); ++k) {
    if (mayWait[k] || (!madeMatter && zeroOf(hostName(fresh[k])) != std::string_view::npos)) continue;
    const Kind kind = kindOf(fresh[k]);
    for (size_t n = 0; n < kinds.size(); ++n)
      if (kinds[n].kind == kind) needed[n] = true;
    for (size_t n = 0; n < waiting_.size(); ++n)
      if (waiting_[n].kind == kind) waitingNeeded[n] = true;
  }
  // What waited of the kinds needed now comes first, as it was met first.
  std::vector<Waiting> still;
  for (size_t n = 0; n < waiting_.size(); ++n) {
    if (!waitingNeeded[n]) {
      still.push_back(std::move(waiting_[n]));
      continue;
    }
    meet(waiting_[n]);
    nameBatch(std::move(waiting_[n].ids));
  }
  waiting_ = std::move(still);
  std::vector<Id> now;
  now.reserve(fresh.size());
  for (size_t k = 0; k < fresh.size(); ++k) {
    if (!mayWait[k] || needed[kindAt[k]])
      now.push_back(fresh[k]);
    else
      kinds[kindAt[k]].ids.push_back(fresh[k]);
  }
  for (size_t n = 0; n < kinds.size(); ++n) {
    unmetSources_ += kinds[n].sources.size();
    if (!needed[n]) continue;
    meet(kinds[n]);  // its sources are named now with the rest
    now.insert(now.end(), kinds[n].ids.begin(), kinds[n].ids.end());
  }
  nameBatch(std::move(now));
  for (size_t n = 0; n < kinds.size(); ++n)
    if (!needed[n]) waiting_.push_back(std::move(kinds[n]));
}

void ShortNameTable::nameWaiting() {
  std::vector<Waiting> waiting = std::move(waiting_);
  waiting_ = {};
  for (Waiting& w : waiting) {
    meet(w);
    nameBatch(std::move(w.ids));
  }
}

void ShortNameTable::nameBatch(std::vector<Id> fresh) {
  if (fresh.empty()) return;
  byForm_.reserve(names_.size(), [this](uint32_t r) { return form(r); });
  // The host names first, then the names shown beside them.
  const auto extra = std::stable_partition(fresh.begin(), fresh.end(),
                                           [this](Id id) { return zeroOf(hostName(id)) == std::string_view::npos; });
  std::vector<Id> extras(extra, fresh.end());
  fresh.erase(extra, fresh.end());
  nameTogether(fresh);
  nameTogether(extras);
}

// Names in byte order. The names of a folder often begin alike ("Track
// 01", "Track 02"): they are first sorted by the 4 bytes after what all
// have in common, and only those alike in them by the whole name.
void ShortNameTable::sortByHostName(std::vector<Id>& ids) const {
  if (ids.empty()) return;
  std::string_view common = hostName(ids[0]);
  for (const Id id : ids) {
    const std::string_view h = hostName(id);
    size_t n = 0;
    while (n < common.size() && n < h.size() && common[n] == h[n]) ++n;
    common = common.substr(0, n);
  }
  struct Keyed {
    uint32_t key;
    Id id;
  };
  std::vector<Keyed> keyed(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string_view rest = hostName(ids[i]).substr(common.size());
    uint32_t key = 0;
    for (size_t b = 0; b < 4; ++b) key = key << 8 | (b < rest.size() ? static_cast<uint8_t>(rest[b]) : 0);
    keyed[i] = {key, ids[i]};
  }
  radixSort(keyed, 4, [](const Keyed& k, size_t b) { return static_cast<uint8_t>(k.key >> (24 - 8 * b)); });
  for (auto run = keyed.begin(); run != keyed.end();) {  // names alike in those 4 bytes, as a whole
    const auto end = std::find_if(run, keyed.end(), [run](const Keyed& k) { return k.key != run->key; });
    if (end - run > 1)
      std::sort(run, end, [this](const Keyed& a, const Keyed& b) { return hostName(a.id) < hostName(b.id); });
    run = end;
  }
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = keyed[i].id;
}

void ShortNameTable::nameTogether(std::vector<Id>& fresh) {
  sortByHostName(fresh);
  // The long names they are named as: a host name's its own, those of
  // made names made one after another in one buffer.
  std::vector<std::string_view> naming(fresh.size());
  std::string made;
  std::vector<size_t> madeAt(fresh.size() + 1, 0);
  for (size_t k = 0; k < fresh.size(); ++k) {
    const std::string_view key = hostName(fresh[k]);
    if (const auto extra = splitExtraKey(key))
      namingOf(*extra, made);
    else
      naming[k] = key.substr(lastOf(key, '/') + 1);  // a file of a folder of given files, by its own name
    madeAt[k + 1] = made.size();
  }
  for (size_t k = 0; k < fresh.size(); ++k)
    if (madeAt[k + 1] != madeAt[k]) naming[k] = std::string_view(made).substr(madeAt[k], madeAt[k + 1] - madeAt[k]);
  // Per name: 0 named, 1 fits 8.3 in another case, 2 an alias.
  std::vector<uint8_t> still(fresh.size(), 2);
  for (size_t k = 0; k < fresh.size(); ++k) {
    const auto fits = fittingShortName(naming[k]);
    if (fits) still[k] = *fits == naming[k] && give(fresh[k], std::string_view(*fits)) ? 0 : 1;
  }
  for (size_t k = 0; k < fresh.size(); ++k)
    if (still[k] == 1 && give(fresh[k], std::string_view(*fittingShortName(naming[k])))) still[k] = 0;
  for (size_t k = 0; k < fresh.size(); ++k)
    if (still[k] != 0) giveAlias(fresh[k], naming[k]);
}

std::vector<std::string> ShortNameTable::assign(const std::vector<std::string>& hostNames) {
  std::vector<Id> ids;
  ids.reserve(hostNames.size());
  for (const std::string& host : hostNames) ids.push_back(intern(host));
  nameFresh();
  std::vector<std::string> names;
  names.reserve(ids.size());
  // Read only after nameFresh(), since a name depends on the whole group. A host name given twice
  // yields the same DOS name twice.
  for (const Id id : ids) names.push_back(dosName(id));
  return names;
}

// The table is a temporary, so no earlier names or alias numbers have a say in the result.
std::vector<std::string> assignShortNames(const std::vector<std::string>& hostNames) {
  return ShortNameTable{}.assign(hostNames);
}

}  // namespace platform
