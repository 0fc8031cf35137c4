#pragma once
// Where the program's own folder (with its help file MRT.HLP) lies: next to
// the binary in a build folder, or the install prefix's share/marrowtune.
#include <optional>
#include <string>
#include <vector>

namespace host {

// The first of the candidate folders that holds the help file; the first
// candidate when none does (the player then finds no help file).
std::string findProgramFolder(const std::vector<std::string>& candidates);

// The candidates for a binary in binaryFolder, installed data in dataFolder.
std::vector<std::string> programFolderCandidates(const std::string& binaryFolder, const std::string& dataFolder);

// Whether path names a folder the player can use: one that can be listed
// and entered and whose real path can be had (a folder deeper than the
// host's longest path cannot). nullopt and its real path in `real`, else
// the words of the refusal.
std::optional<std::string> folderProblem(const std::string& path, std::string& real);
// The same for a file the player is to show (a regular file it may read);
// a folder among the files is refused as a folder.
std::optional<std::string> fileProblem(const std::string& path, std::string& real);
// Whether a file's name says it is one the player shows: a song (.CMS),
// an album (.ALB), a MIDI file or a VGM log, in any case.
bool namesAnEntry(const std::string& path);
// Whether the command line names files to show as one folder rather than
// a folder: more than one name, or one that is no folder (or, not there,
// whose name says it is a song, an album, a MIDI file or a VGM log).
bool namesFiles(const std::vector<std::string>& paths);

}  // namespace host
