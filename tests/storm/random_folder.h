#pragma once
// A random folder for the storm: songs the driver plays and songs it
// refuses, albums of existing and missing songs, junk under song and album
// names, long and lower-case names, subfolders, and the program's own
// folder with its help file (or without it).
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace storm {

class RandomFolder {
 public:
  explicit RandomFolder(std::mt19937_64& rng);

  std::string musicPath() const { return tree_.path("music"); }
  std::string programPath() const { return tree_.path("program"); }
  // Names of the subfolders below music, for the Directory command to type.
  const std::vector<std::string>& folders() const { return folders_; }

 private:
  std::string songFile();
  std::string albumFile(const std::vector<std::string>& songs);
  std::string junk(size_t maxSize);
  std::string name(const char* extension);
  void fill(const std::string& folder, int entries);

  std::mt19937_64& rng_;
  harness::TempTree tree_;
  std::vector<std::string> folders_;
};

}  // namespace storm
