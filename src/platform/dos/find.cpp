// Directory searches: find first and find next with the 43-byte record in
// the transfer area. The first 21 bytes of the record hold the search's
// state: the drive, the pattern, the attribute mask, the next place and the
// number of the search, whose listing, pattern and mask the kernel keeps
// for its 16 most recent searches.
#include <algorithm>

#include "platform/dos/services.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr size_t kKeptSearches = 16;
constexpr uint16_t kStateMark = 0x544D;  // "MT": the record holds a state of ours

// Hidden, system and directory entries only when the mask asks for them;
// read-only and archive never matter.
bool attributesMatch(uint8_t attributes, uint8_t mask) {
  return (attributes & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~mask) == 0;
}

FolderEntry special(const std::string& name, uint8_t attributes) {
  FolderEntry e;
  e.dosName = name;
  e.form = nameForm(name);
  e.attributes = attributes;
  return e;
}

}  // namespace

void DosServices::findFirst(Regs& r) {
  const uint8_t mask = r.cl();
  const std::string text = readPath(r.ds, r.dx);
  if (text.find_first_not_of(' ') == std::string::npos) throw DosFailure{doserr::kFileNotFound};
  DosPath p;
  if (!splitDosPath(text, p) || p.parts.empty() || p.trailingSeparator) throw DosFailure{doserr::kPathNotFound};
  const Place pl = walk(p, p.parts.size() - 1, doserr::kPathNotFound);
  keptListing(pl, {});  // the folder must be there before its pattern is looked at
  const Component c = parseComponent(p.parts.back(), true);
  NameForm pattern = c.kind == ComponentKind::Name     ? c.form
                     : c.kind == ComponentKind::Dot    ? nameForm(".")
                     : c.kind == ComponentKind::DotDot ? nameForm("..")
                                                       : NameForm{};
  if (pattern.empty()) throw DosFailure{doserr::kFileNotFound};
  const Listing entries = keptListing(pl, mask == kAttrLabel ? std::string_view() : std::string_view(pattern));

  Search s{nextSearchId_++, pl.drive, hostPath(pl), entries, {}, pattern, mask};
  if (s.id == 0) s.id = nextSearchId_++;
  const std::string& label = drives_[static_cast<size_t>(pl.drive)]->mount.label;
  if ((mask & kAttrLabel) != 0 && pl.host.empty() && !label.empty()) {
    FolderEntry e = special(label.substr(0, 8) + (label.size() > 8 ? "." + label.substr(8, 3) : ""), kAttrLabel);
    e.form = (label + std::string(kNameFormSize, ' ')).substr(0, kNameFormSize);
    s.specials.push_back(std::move(e));
  }
  if (mask != kAttrLabel && !pl.host.empty() && (mask & kAttrDirectory) != 0) {  // the label alone was asked for
    s.specials.push_back(special(".", kAttrDirectory));
    s.specials.push_back(special("..", kAttrDirectory));
  }
  FolderEntry first;
  size_t at = 0;
  if (!nextMatch(s, 0, first, at)) throw DosFailure{doserr::kFileNotFound};
  searches_.push_back(std::move(s));
  if (searches_.size() > kKeptSearches) searches_.pop_front();
  writeFindRecord(searches_.back(), at, first, pattern, mask);
}

bool DosServices::nextMatch(const Search& s, size_t from, FolderEntry& match, size_t& at) {
  for (at = from; at < s.specials.size(); ++at) {
    if (formMatches(s.pattern, s.specials[at].form)) {
      match = s.specials[at];
      return true;
    }
  }
  if (s.mask == kAttrLabel) return false;  // the label alone was asked for
  const FolderListing& l = *s.listing;
  const std::string& root = drives_[static_cast<size_t>(s.drive)]->root;
  for (; at - s.specials.size() < l.size(); ++at) {
    const size_t i = at - s.specials.size();
    if (!attributesMatch(l.attributes(i), s.mask) || !formMatches(s.pattern, l.form(i))) continue;
    // The listing is kept between requests: the entry's size, time and
    // attributes are read afresh (a file rewritten in place changes no
    // folder). One that is gone, or is no longer of its kind, is given as
    // it was listed; one that DOS does not show (grown to 4 GiB, say) is
    // passed over.
    match = l.entry(i);
    if (const auto made = splitExtraKey(match.hostName)) {
      if (describeMade(s, *made, match)) return true;
      continue;
    }
    FolderEntry fresh = match;
    const EntryState state = refreshEntry(s.folder, root, fresh);
    if (state == EntryState::NotShown) continue;
    if (state == EntryState::Shown && (fresh.attributes & kAttrDirectory) == (match.attributes & kAttrDirectory))
      match = std::move(fresh);
    return true;
  }
  return false;
}

void DosServices::findFirstIgnored(Regs& r) {
  recordError(doserr::kFileNotFound);
  r.ax = doserr::kFileNotFound;
  r.setCarry(true);
}

void DosServices::findNext(Regs& r) {
  (void)r;
  Memory& m = machine_.memory();
  const auto word = [&](uint16_t o) { return m.read16(dta_.segment, static_cast<uint16_t>(dta_.offset + o)); };
  const uint32_t next = word(13) | static_cast<uint32_t>(word(19)) << 16;
  const uint16_t id = word(15);
  if (word(17) != kStateMark) throw DosFailure{doserr::kNoMoreFiles};
  const auto it = std::find_if(searches_.begin(), searches_.end(), [id](const Search& s) { return s.id == id; });
  if (it == searches_.end()) throw DosFailure{doserr::kNoMoreFiles};
  diskAccess(it->drive, kAreaDirectory, [] { return 0; });
  FolderEntry e;
  size_t at = 0;
  if (!nextMatch(*it, next, e, at)) throw DosFailure{doserr::kNoMoreFiles};
  NameForm pattern(kNameFormSize, ' ');
  for (uint16_t i = 0; i < kNameFormSize; ++i)
    pattern[i] = static_cast<char>(m.read8(dta_.segment, static_cast<uint16_t>(dta_.offset + 1 + i)));
  writeFindRecord(*it, at, e, pattern, m.read8(dta_.segment, static_cast<uint16_t>(dta_.offset + 12)));
}

void DosServices::findNextIgnored(Regs& r) {
  recordError(doserr::kNoMoreFiles);
  r.ax = doserr::kNoMoreFiles;
  r.setCarry(true);
}

void DosServices::writeFindRecord(const Search& s, size_t index, const FolderEntry& e, const NameForm& pattern,
                                  uint8_t mask) {
  uint8_t rec[43] = {};
  rec[0] = static_cast<uint8_t>(s.drive + 1);
  for (size_t i = 0; i < kNameFormSize; ++i) rec[1 + i] = static_cast<uint8_t>(pattern[i]);
  rec[12] = mask;
  const auto put16 = [&rec](size_t o, uint32_t v) {
    rec[o] = static_cast<uint8_t>(v);
    rec[o + 1] = static_cast<uint8_t>(v >> 8);
  };
  // The next place takes 32 bits: a folder of more than 65,535 entries
  // must not start over at its first.
  const auto next = static_cast<uint32_t>(index + 1);
  put16(13, next);
  put16(15, s.id);
  put16(17, kStateMark);
  put16(19, next >> 16);
  rec[0x15] = e.attributes;
  put16(0x16, e.time);
  put16(0x18, e.date);
  put16(0x1A, e.size);
  put16(0x1C, e.size >> 16);
  for (size_t i = 0; i < e.dosName.size() && i < 12; ++i) rec[0x1E + i] = static_cast<uint8_t>(e.dosName[i]);
  storeInSegment(dta_.segment, dta_.offset, rec, sizeof rec);
}

}  // namespace platform
