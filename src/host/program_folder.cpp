#include "host/program_folder.h"

#include "program/player/texts.h"

#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {
bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

bool isReadableFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), R_OK | X_OK) == 0;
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
