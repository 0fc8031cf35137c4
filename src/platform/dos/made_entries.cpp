// Made files (extra_files.h) as DOS shows them: their find records, and
// the bytes they open as.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

#include "platform/dos/services.h"

namespace platform {

namespace {

// The host path of a made file's host file (the folder of given files is "/").
std::string sourcePath(const std::string& folder, std::string_view source) {
  return (folder.ends_with('/') ? folder : folder + "/") + std::string(source);
}

bool isPartTag(std::string_view tag) { return !tag.empty() && tag[0] >= '1' && tag[0] <= '9'; }

bool makesAlbum(const ExtraMade* made) { return made != nullptr && made->songs.size() > 1; }

// The DOS names of an album's parts, given in the folder's table when
// first needed ("Long tune1.CMS", ... named as any long name is), so that
// they never meet another name of the folder.
std::vector<std::string> partNames(ShortNameTable& names, std::string_view source, size_t parts) {
  std::vector<ShortNameTable::Id> ids;
  for (size_t k = 1; k <= parts; ++k) ids.push_back(names.intern(extraKey(source, std::to_string(k))));
  names.nameFresh();
  std::vector<std::string> dosNames;
  for (const ShortNameTable::Id id : ids) dosNames.push_back(names.dosName(id));
  return dosNames;
}

// The start of a given album file (no album the player reads is longer).
std::string givenText(const std::string& path) {
  constexpr size_t kMostAlbumBytes = 64u << 10;
  int fd = -1;
  if (openInsideRoot(path, "/", fd) != 0) return {};
  std::string text(kMostAlbumBytes, '\0');
  size_t got = 0;
  for (ssize_t n;
       got < text.size() && (n = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got))) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(got);
  return text;
}

std::shared_ptr<const std::vector<uint8_t>> bytesOf(std::string text) {
  return std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
}

}  // namespace

std::shared_ptr<const ExtraMade> DosServices::makeNow(const std::string& folder, int driveNumber,
                                                      std::string_view source) {
  const std::string path = sourcePath(folder, source);
  const std::string& root = drives_[static_cast<size_t>(driveNumber)]->root;
  std::shared_ptr<const ExtraMade> made;
  const int error = diskAccess(driveNumber, kAreaData, [&] {
    int e = 0;
    made = made_.made(*config_.extraFiles, path, root, e);
    return e;
  });
  if (error != 0) throw DosFailure{dosCodeOf(error, doserr::kFileNotFound)};
  return made;
}

// Whether only making the host file tells whether it makes an album.
bool DosServices::mayMakeAlbum(const std::string& folder, int driveNumber, std::string_view source) {
  if (config_.extraFiles->offers(source) != ExtraFiles::Kind::SongOrAlbum) return false;
  const std::string& root = drives_[static_cast<size_t>(driveNumber)]->root;
  bool noAlbum = false;
  diskAccess(driveNumber, kAreaData, [&] {
    noAlbum = made_.makesNoAlbum(*config_.extraFiles, sourcePath(folder, source), root, source);
    return 0;
  });
  return !noAlbum;
}

// The album of a folder of given files: each song in the order given, a
// made album by its parts (an album cannot hold an album).
std::string DosServices::givenAlbum(const Place& place) {
  const Listing l = keptListing(place);
  std::vector<std::string> songs;
  for (size_t i = 0; i < l->size(); ++i) {
    const FolderEntry e = l->entry(i);
    const auto key = splitExtraKey(e.hostName);
    if (!key) {
      if (e.form.substr(8) == "CMS") songs.push_back(e.dosName);
      if (e.form.substr(8) == "ALB")  // a given album by its songs
        for (std::string& song : songsOf(givenText(hostPath(place, e.hostName)))) songs.push_back(std::move(song));
      continue;
    }
    if (key->tag != "S") continue;
    std::shared_ptr<const ExtraMade> made;
    if (mayMakeAlbum(hostPath(place), place.drive, key->source))
      made = makeNow(hostPath(place), place.drive, key->source);
    if (!makesAlbum(made.get())) {
      songs.push_back(e.dosName);
      continue;
    }
    for (std::string& part : partNames(l->names(), key->source, made->songs.size())) songs.push_back(std::move(part));
  }
  return albumOf(songs);
}

std::shared_ptr<const std::vector<uint8_t>> DosServices::madeBytes(const Place& place, const ExtraKey& key) {
  if (key.tag == "L") return bytesOf(givenAlbum(place));
  const std::shared_ptr<const ExtraMade> made = makeNow(hostPath(place), place.drive, key.source);
  if (made == nullptr) return nullptr;
  if (key.tag == "S") {
    // One song; a file that could not be made opens empty; one that makes
    // an album is no song.
    if (made->songs.size() == 1) return {made, &made->songs.front()};
    return makesAlbum(made.get()) ? nullptr : bytesOf({});
  }
  if (key.tag == "A")
    return bytesOf(makesAlbum(made.get())
                       ? albumOf(partNames(keptListing(place, {})->names(), key.source, made->songs.size()))
                       : std::string());
  size_t part = 0;
  std::from_chars(key.tag.data(), key.tag.data() + key.tag.size(), part);
  if (!makesAlbum(made.get()) || part == 0 || part > made->songs.size()) return nullptr;
  return {made, &made->songs[part - 1]};
}

bool DosServices::describeMade(const Search& s, const ExtraKey& key, FolderEntry& e) {
  if (key.tag == "L") return true;  // the album of given files: no host file of its own
  const std::string& root = drives_[static_cast<size_t>(s.drive)]->root;
  FolderEntry source;
  source.hostName = key.source;
  if (refreshEntry(s.folder, root, source) != EntryState::Shown || (source.attributes & kAttrDirectory) != 0)
    return false;
  e.time = source.time;
  e.date = source.date;
  e.readable = source.readable;
  e.size = 0;
  // What was made tells a song from an album, or the provider from the
  // file's first bytes; a song alone is made when it is opened, and its
  // size is known once it is.
  std::shared_ptr<const ExtraMade> made = made_.kept(sourcePath(s.folder, key.source));
  if (!made && mayMakeAlbum(s.folder, s.drive, key.source)) made = makeNow(s.folder, s.drive, key.source);
  const bool album = makesAlbum(made.get());
  if (isPartTag(key.tag) || (key.tag == "A") != album) return false;
  if (album)
    e.size = static_cast<uint32_t>(albumOf(partNames(s.listing->names(), key.source, made->songs.size())).size());
  else if (made && made->songs.size() == 1)
    e.size = static_cast<uint32_t>(made->songs.front().size());
  return true;
}

}  // namespace platform
