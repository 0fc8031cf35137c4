#include "host/program_folder.h"

#include "program/player/texts.h"

#include <sys/stat.h>
#include <unistd.h>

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
  if (!S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0) return refusal;
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return refusal + " (" + std::strerror(errno) + ")";
  real = buf;
  return std::nullopt;
}

bool namesFiles(const std::vector<std::string>& paths) {
  struct stat st {};
  return paths.size() > 1 || (paths.size() == 1 && ::stat(paths[0].c_str(), &st) == 0 && !S_ISDIR(st.st_mode));
}

std::vector<std::string> programFolderCandidates(const std::string& binaryFolder, const std::string& dataFolder) {
  std::vector<std::string> c{binaryFolder, binaryFolder + "/../share/marrowtune"};
  if (!dataFolder.empty()) c.push_back(dataFolder);
  return c;
}

std::string findProgramFolder(const std::vector<std::string>& candidates) {
  for (const std::string& folder : candidates)
    if (isFile(folder + "/" + player::kHelpFileName)) return folder;
  return candidates.empty() ? std::string(".") : candidates.front();
}

}  // namespace host
