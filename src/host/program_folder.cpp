/*
 * Checks paths given to the player against the file system, and picks the folder that holds the
 * help file. The two problem functions return nullopt on success and fill `real` only then, so a
 * caller must not read it after a refusal. Telling files from a folder uses the file system first
 * and falls back on the name's ending only when a lone path cannot be examined.
 */
#include "host/program_folder.h"

#include "program/player/texts.h"
#include "song/convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {
bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::optional<std::string> folderProblem(const std::string& path, std::string& real) {
  const std::string refusal = "not a readable folder";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return refusal + " (" + std::strerror(errno) + ")";
  // A folder needs both rights: read to list its names, execute to reach what is in it. This
  // refusal carries no system error, since a plain file gets here with none set.
  if (!S_ISDIR(st.st_mode) || ::access(path.c_str(), R_OK | X_OK) != 0) return refusal;
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return refusal + " (" + std::strerror(errno) + ")";
  real = buf;
  return std::nullopt;
}

std::optional<std::string> fileProblem(const std::string& path, std::string& real) {
  const std::string refusal = "not a readable file";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return refusal + " (" + std::strerror(errno) + ")";
  // Only a name alone is taken as a folder to list.
  if (S_ISDIR(st.st_mode)) return std::string("a folder: name one folder alone, or files");
  if (!S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0) return refusal;
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return refusal + " (" + std::strerror(errno) + ")";
  real = buf;
  return std::nullopt;
}

bool namesAnEntry(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder, not to the name: "old.cms/tune" gives an
  // empty ending, "old/tune.cms" gives ".cms".
  std::string ext = dot == std::string::npos || path.find('/', dot) != std::string::npos ? "" : path.substr(dot);
  // tolower is undefined for negative values other than EOF, which a plain char above 127 may be,
  // hence the cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".cms" || ext == ".alb" || song::musicKindOf(path) != song::MusicKind::None;
}

bool namesFiles(const std::vector<std::string>& paths) {
  // No paths gives false, two or more give true without a look at the disk.
  if (paths.size() != 1) return !paths.empty();
  struct stat st {};
  if (::stat(paths[0].c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  // A name that is not there is a file when its name says it is one the
  // player shows, so that a mistyped tune is refused as a file.
  return namesAnEntry(paths[0]);
}

std::vector<std::string> programFolderCandidates(const std::string& binaryFolder, const std::string& dataFolder) {
  std::vector<std::string> c{binaryFolder, binaryFolder + "/../share/marrowtune"};
  if (!dataFolder.empty()) c.push_back(dataFolder);
  return c;
}

std::string findProgramFolder(const std::vector<std::string>& candidates) {
  for (const std::string& folder : candidates)
    if (isFile(folder + "/" + player::kHelpFileName)) return folder;
  // With no candidates at all the current folder is returned, so the result is never taken from an
  // empty list.
  return candidates.empty() ? std::string(".") : candidates.front();
}

}  // namespace host
