#pragma once
// Where the program's own folder (with its help file MRT.HLP) lies: next to
// the binary in a build folder, or the install prefix's share/marrowtune.
#include <string>
#include <vector>

namespace host {

// The first of the candidate folders that holds the help file; the first
// candidate when none does (the player then finds no help file).
std::string findProgramFolder(const std::vector<std::string>& candidates);

// The candidates for a binary in binaryFolder, installed data in dataFolder.
std::vector<std::string> programFolderCandidates(const std::string& binaryFolder, const std::string& dataFolder);

// Whether path names a folder that can be listed and entered.
bool isReadableFolder(const std::string& path);

}  // namespace host
