/*
 * Builds the DOS side of the machine at construction and serves the INT 21h handlers with paths,
 * folder listings, handles and copies into program memory. A path goes from readPath through
 * splitDosPath to walk, which asks lookUp for each name and collects host and DOS names side by
 * side in a Place. lookUp reads folders through keptListing, which caches them by host path.
 * Failures travel up as a thrown DosFailure with a DOS error code. The constructor's order
 * matters: buildPsp copies vectors 22h to 24h and the handle table into the PSP, so both are set
 * first.
 */
#include "platform/dos/services.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/machine.h"
#include "platform/memory_map.h"

namespace platform {

namespace {

std::string joined(const std::vector<std::string>& parts, char separator) {
  std::string s;
  for (const std::string& p : parts) {
    if (!s.empty()) s += separator;
    s += p;
  }
  return s;
}

}  // namespace

DosServices::DosServices(Machine& machine, const DosConfig& config) : machine_(machine), config_(config) {
  machine_.setVector(0x21, machine_.addService([this](Regs& r) { service(r); }));
  machine_.setVector(0x20, machine_.addService([this](Regs&) { machine_.terminate(0); }));
  // DOS's own Ctrl-C handler ends the program.
  machine_.setVector(0x23, machine_.addService([this](Regs&) { machine_.terminate(kExitCtrlC); }));
  // Nobody to ask "Abort, Retry, Fail?": the default answer is fail (abort
  // before DOS 3, which knew no fail).
  machine_.setVector(0x24, machine_.addService([this](Regs& r) {
    r.setAl(config_.versionMajor >= 3 ? kCriticalFail : kCriticalAbort);
  }));
  // A block device header for BP:SI of INT 24h: no next driver, block device.
  deviceHeader_ = {kDosDataSegment, 0x0000};
  Memory& m = machine_.memory();
  m.write16(kDosDataSegment, 0x00, 0xFFFF);
  m.write16(kDosDataSegment, 0x02, 0xFFFF);
  m.write16(kDosDataSegment, 0x04, 0x0000);
  m.write8(kDosDataSegment, 0x0A, 1);  // units

  dta_ = {kProgramSegment, 0x0080};
  for (int i = 0; i < 5; ++i) handles_[static_cast<size_t>(i)].kind = HandleKind::Console;
  handles_[3].kind = HandleKind::Null;  // AUX
  handles_[4].kind = HandleKind::Null;  // PRN
  buildPsp();
  buildEnvironment();
  mountDrives();
}

DosServices::~DosServices() {
  for (Handle& h : handles_)
    if (h.fd >= 0) close(h.fd);
}

// Program start.

void DosServices::buildPsp() {
  Memory& m = machine_.memory();
  const uint16_t psp = kProgramSegment;
  for (uint16_t o = 0; o < 0x100; ++o) m.write8(psp, o, 0);
  m.write16(psp, 0x00, 0x20CD);          // INT 20h
  m.write16(psp, 0x02, kFreeMemoryEnd);  // first segment after the program's memory
  for (int v = 0; v < 3; ++v) {          // INT 22h, 23h, 24h as they were at start
    // For v = 1 this fills 0Eh and 10h with the vector of INT 23h, the handler the constructor has
    // just set.
    const FarPtr p = machine_.vector(static_cast<uint8_t>(0x22 + v));
    m.write16(psp, static_cast<uint16_t>(0x0A + 4 * v), p.offset);
    m.write16(psp, static_cast<uint16_t>(0x0C + 4 * v), p.segment);
  }
  m.write16(psp, 0x16, psp);  // its own parent, like the first shell
  // Storing a handle over itself leaves handles_ as it was; the call is made for the table byte it
  // writes. After the clearing above, a free entry would otherwise read 0 instead of FFh.
  for (int i = 0; i < 20; ++i) setHandle(i, handles_[static_cast<size_t>(i)]);
  m.write16(psp, 0x2C, kEnvironmentSegment);
  m.write16(psp, 0x32, 20);  // handle table: 20 entries at PSP:0018h
  m.write16(psp, 0x34, 0x0018);
  m.write16(psp, 0x36, psp);
  m.write8(psp, 0x50, 0xCD);  // INT 21h, RETF
  m.write8(psp, 0x51, 0x21);
  m.write8(psp, 0x52, 0xCB);
  for (uint16_t o = 0; o < 11; ++o) {  // two empty FCBs
    m.write8(psp, static_cast<uint16_t>(0x5D + o), ' ');
    m.write8(psp, static_cast<uint16_t>(0x6D + o), ' ');
  }
  m.write8(psp, 0x80, 0);  // empty command tail
  m.write8(psp, 0x81, 0x0D);
}

void DosServices::buildEnvironment() {
  Memory& m = machine_.memory();
  constexpr uint32_t kSize = static_cast<uint32_t>(kProgramSegment - kEnvironmentSegment) * 16;
  std::string block;
  const std::string path = config_.versionMajor >= 3 ? config_.programPath : std::string{};
  // Room kept back for what follows the strings: the closing 0, the two-byte count, the path and
  // its 0. A path of 12 characters reserves 16 bytes; before DOS 3 only the closing 0 is needed.
  const size_t tail = config_.versionMajor >= 3 ? 1 + 2 + path.size() + 1 : 1;
  for (const std::string& s : config_.environment) {
    // A 0 inside an entry would split it, and an empty string marks the end of the block, so the
    // one is cut and the other dropped. After an entry too long to fit, a shorter one may still go
    // in.
    const std::string entry = s.substr(0, s.find('\0'));
    if (entry.empty() || block.size() + entry.size() + 1 + tail > kSize) continue;  // what does not fit is left out
    block += entry;
    block += '\0';
  }
  block += '\0';
  if (config_.versionMajor >= 3 && block.size() + tail - 1 <= kSize) {
    block += '\x01';  // one string follows: the program's own path
    block += '\0';
    block += path.substr(0, path.find('\0'));
    block += '\0';
  }
  m.writeBlock(kEnvironmentSegment, 0, block.data(), static_cast<uint32_t>(block.size()));
}

// Drives and paths.

void DosServices::mountDrives() {
  for (const DriveMount& mount : config_.drives) {
    const char l = static_cast<char>(mount.letter >= 'a' && mount.letter <= 'z' ? mount.letter - 32 : mount.letter);
    if (l < 'A' || l > 'Z') continue;
    Drive d;
    d.mount = mount;
    char real[PATH_MAX];
    d.root = realpath(mount.hostPath.c_str(), real) != nullptr ? std::string(real) : mount.hostPath;
    d.given = !config_.givenFiles.empty() && (l == config_.currentDrive || l == config_.currentDrive - 32);
    // Given files may lie anywhere on the host, so the drive's root is "/" and their names are
    // kept relative to it: /music/a.cms becomes music/a.cms. Names without a leading slash are
    // passed over.
    if (d.given) d.root = "/";
    for (const std::string& file : d.given ? config_.givenFiles : std::vector<std::string>{})
      if (file.size() > 1 && file[0] == '/') d.files.push_back(file.substr(1));
    drives_[static_cast<size_t>(l - 'A')] = std::move(d);
  }
  const char c = config_.currentDrive;
  currentDrive_ = (c >= 'a' && c <= 'z') ? c - 'a' : (c >= 'A' && c <= 'Z') ? c - 'A' : 2;
  Drive* d = drive(currentDrive_);
  // Walking goes through diskAccess, which raises INT 24h for a drive that is not ready, so such a
  // drive simply starts at its root.
  if (d == nullptr || d->mount.notReady) return;
  std::string start = config_.currentDirectory;
  start.erase(0, start.find_first_not_of("\\/"));
  DosPath p;
  if (start.empty() || !splitDosPath("\\" + start, p)) return;
  try {
    const Place pl = walk(p, p.parts.size(), doserr::kPathNotFound);
    d->cwdHost = pl.host;
    d->cwdDos = pl.dos;
  } catch (const DosFailure&) {  // stays at the root
  } catch (const CriticalIgnored&) {
  }
  listingCache_.clear();
}

DosServices::Drive* DosServices::drive(int number) {
  if (number < 0 || number >= 26 || !drives_[static_cast<size_t>(number)]) return nullptr;
  return &*drives_[static_cast<size_t>(number)];
}

DosServices::Drive& DosServices::driveOf(const DosPath& p) {
  Drive* d = drive(p.drive < 0 ? currentDrive_ : p.drive);
  if (d == nullptr) throw DosFailure{doserr::kInvalidDrive};
  return *d;
}

std::string DosServices::hostPath(const Place& place, const std::string& name) const {
  std::string s = drives_[static_cast<size_t>(place.drive)]->root;
  for (const std::string& part : place.host) s += "/" + part;
  if (!name.empty()) s += "/" + name;
  return s;
}

std::string DosServices::readPath(uint16_t segment, uint16_t offset) const {
  std::string s;
  for (size_t i = 0; i < kMaxPathInput; ++i) {
    // The offset wraps inside the segment: after FFFFh comes 0. The longest path accepted has 127
    // characters, its 0 being the 128th byte read.
    const uint8_t c = machine_.memory().read8(segment, static_cast<uint16_t>(offset + i));
    if (c == 0) return s;
    s += static_cast<char>(c);
  }
  throw DosFailure{doserr::kPathNotFound};  // no terminating 0 where DOS looks for it
}

// ENOENT has no fixed DOS code, as a missing file and a missing folder differ; the caller passes
// the one that fits.
uint16_t DosServices::dosCodeOf(int hostErrno, uint16_t notFound) {
  switch (hostErrno) {
    case ENOENT: return notFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return doserr::kPathNotFound;
    case EMFILE:
    case ENFILE: return doserr::kTooManyOpenFiles;
    case ENOMEM: return doserr::kNotEnoughMemory;
    default: return doserr::kAccessDenied;
  }
}

// Lists a folder on first use and keeps the result under its host path. A kept listing that does
// not cover `pattern` is replaced by the whole one, so later calls find that.
Listing DosServices::keptListing(const Place& place, std::string_view pattern) {
  const std::string path = hostPath(place);
  auto it = listingCache_.find(path);
  if (it == listingCache_.end()) {
    Listing entries;
    const Drive& d = *drives_[static_cast<size_t>(place.drive)];
    if (d.given && place.host.empty()) {
      entries = folders_.listGiven(d.files, config_.extraFiles);
    } else {
      const std::string& root = d.root;
      const int e = diskAccess(place.drive, kAreaDirectory,
                               [&] { return folders_.list(path, root, entries, config_.extraFiles); });
      // Thrown before anything is stored, so a folder that failed is tried again at the next call.
      if (e != 0) throw DosFailure{dosCodeOf(e, doserr::kPathNotFound)};
    }
    it = listingCache_.emplace(path, std::move(entries)).first;
  }
  if (!it->second->covers(pattern)) it->second = folders_.whole(it->second);
  return it->second;
}

// The reference points into what listingCache_ holds, so it lasts only until that entry is
// replaced or the cache is cleared.
const FolderListing& DosServices::listing(const Place& place) { return *keptListing(place, {}); }

// Asks the listing first, then the folder's name table, then the folders of given albums. A folder
// that cannot be read throws from keptListing; an empty result means the name was not found.
std::optional<FolderEntry> DosServices::lookUp(const Place& place, const NameForm& form) {
  const Listing l = keptListing(place, form);
  if (const auto at = l->find(form)) return l->entry(*at);
  // A part of a made album: named in the folder's table, never listed.
  const ShortNameTable& names = l->names();
  const auto id = names.findForm(form);
  if (!id) return besideGivenAlbums(place, form);
  const auto key = splitExtraKey(names.hostName(*id));
  // A name in the table need not be an album part: its key must split and the tag start with 1 to
  // 9. The entry made below has no directory bit, so walk refuses it as a folder.
  if (!key || key->tag.empty() || key->tag[0] < '1' || key->tag[0] > '9') return besideGivenAlbums(place, form);
  FolderEntry e;
  e.hostName = names.hostName(*id);
  e.form = form;
  e.dosName = displayName(form);
  e.attributes = kAttrArchive | kAttrReadOnly | kAttrHidden;
  return e;
}

// A song that a given album names lies in the album's own folder: a song
// the folder of given files does not hold is looked for there.
std::optional<FolderEntry> DosServices::besideGivenAlbums(const Place& place, const NameForm& form) {
  const Drive& d = *drives_[static_cast<size_t>(place.drive)];
  if (!d.given || !place.host.empty() || form.substr(8) != "CMS") return std::nullopt;  // an album names songs only
  for (const std::string& file : d.files) {
    std::string extension = file.substr(std::min(file.size(), file.rfind('.') + 1));
    for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (extension != "ALB") continue;
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
    Listing l;
    // Read directly, outside diskAccess and listingCache_: a folder that cannot be listed is
    // skipped and the next album tried.
    if (folders_.list("/" + folder, "/", l, config_.extraFiles) != 0) continue;
    if (!l->covers(form)) l = folders_.whole(l);
    const auto at = l->find(form);
    if (!at || (l->attributes(*at) & kAttrDirectory) != 0) continue;
    FolderEntry e = l->entry(*at);
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    std::string hostName = prefix + e.hostName;
    // Names on this drive count from "/", so the folder goes in front. In an extra key it belongs
    // before the source, not before the whole key, so the key is taken apart and built again.
    if (const auto key = splitExtraKey(e.hostName)) hostName = extraKey(prefix + std::string(key->source), key->tag);
    e.hostName = std::move(hostName);
    return e;
  }
  return std::nullopt;
}

// Works on copies of the drive's current folder, so a throw leaves the drive untouched. host and
// dos grow and shrink together, one DOS name for each host name, and the two pop_back calls rely
// on it.
DosServices::Place DosServices::walk(const DosPath& p, size_t count, uint16_t missing) {
  Drive& d = driveOf(p);
  Place pl{p.drive < 0 ? currentDrive_ : p.drive, {}, {}};
  if (!p.fromRoot) {
    pl.host = d.cwdHost;
    pl.dos = d.cwdDos;
  }
  for (size_t i = 0; i < count && i < p.parts.size(); ++i) {
    const Component c = parseComponent(p.parts[i], false);
    switch (c.kind) {
      case ComponentKind::Dot: break;
      case ComponentKind::DotDot:  // at the root it stays at the root
        if (!pl.host.empty()) {
          pl.host.pop_back();
          pl.dos.pop_back();
        }
        break;
      case ComponentKind::Invalid: throw DosFailure{missing};
      case ComponentKind::Name: {
        const std::optional<FolderEntry> e = lookUp(pl, c.form);
        if (!e || (e->attributes & kAttrDirectory) == 0) throw DosFailure{missing};
        // The listing knows its kind; whether it may be entered is asked now.
        FolderEntry fresh = *e;
        if (refreshEntry(hostPath(pl), d.root, fresh) != EntryState::Shown || !fresh.readable)
          throw DosFailure{doserr::kAccessDenied};
        pl.host.push_back(e->hostName);
        pl.dos.push_back(e->dosName);
        break;
      }
    }
  }
  // Only the folder reached is measured, not those on the way. Seven names of eight letters take
  // 56 characters and 6 separators, 62 in all, and pass; an eighth makes 71 and fails.
  if (joined(pl.dos, '\\').size() > kMaxDirectoryText) throw DosFailure{missing};
  return pl;
}

// Handles.

DosServices::Handle* DosServices::handle(uint16_t number) {
  if (number >= handles_.size() || handles_[number].kind == HandleKind::Free) throw DosFailure{doserr::kInvalidHandle};
  return &handles_[number];
}

int DosServices::freeHandle() const {
  for (size_t i = 0; i < handles_.size(); ++i)
    if (handles_[i].kind == HandleKind::Free) return static_cast<int>(i);
  return -1;
}

void DosServices::setHandle(int number, const Handle& h) {
  handles_[static_cast<size_t>(number)] = h;
  // The PSP's handle table shows which entries are in use.
  const uint8_t entry = h.kind == HandleKind::Free ? 0xFF : static_cast<uint8_t>(number);
  machine_.memory().write8(kProgramSegment, static_cast<uint16_t>(0x18 + number), entry);
}

// Directory functions.

void DosServices::changeDirectory(Regs& r) {
  const std::string text = readPath(r.ds, r.dx);
  DosPath p;
  // For a text of blanks only, npos + 1 wraps to 0, so it becomes empty and is refused below.
  std::string trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
  if (trimmed.empty() || trimmed.size() > 64 || !splitDosPath(trimmed, p)) throw DosFailure{doserr::kPathNotFound};
  Drive& d = driveOf(p);
  const Place pl = walk(p, p.parts.size(), doserr::kPathNotFound);
  listing(pl);  // the folder itself must be there and readable
  // Changed last, so anything that throws above leaves the old folder current. For D:\X the folder
  // of D: changes while currentDrive_ stays.
  d.cwdHost = pl.host;
  d.cwdDos = pl.dos;
}

void DosServices::changeIgnored(Regs&) {}

void DosServices::currentDirectory(Regs& r) {
  Drive* d = drive(r.dl() == 0 ? currentDrive_ : r.dl() - 1);
  if (d == nullptr) throw DosFailure{doserr::kInvalidDrive};
  const std::string text = joined(d->cwdDos, '\\');
  // The extra byte is the closing 0. walk keeps the text within 63 characters, so at most 64 bytes
  // are written; at the root it is the 0 alone.
  storeInSegment(r.ds, r.si, text.c_str(), text.size() + 1);
  r.ax = 0x0100;
}

// The program's buffers.

// In runs up to the segment's end, where the offset wraps to 0.
void DosServices::storeInSegment(uint16_t segment, uint16_t offset, const void* from, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(from);
  while (count > 0) {
    // For 20h bytes at FFF0h the first run takes 10h bytes and the second puts the other 10h at
    // offset 0.
    const auto run = static_cast<uint32_t>(std::min<size_t>(count, 0x10000u - offset));
    machine_.memory().writeBlock(segment, offset, bytes, run);
    bytes += run;
    count -= run;
    offset = 0;
  }
}

// A count of 100h at FFF0h is cut to 10h. At offset 0 the room is 10000h, above any count, so the
// cast never loses a bit.
uint16_t DosServices::roomInSegment(uint16_t offset, uint16_t count) {
  const uint32_t room = 0x10000u - offset;
  return count < room ? count : static_cast<uint16_t>(room);
}

}  // namespace platform
