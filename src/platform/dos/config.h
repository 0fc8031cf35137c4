#pragma once
// How the emulated DOS is set up: drives over host folders, version, the
// program it starts.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class ExtraFiles;

struct DriveMount {
  char letter = 'C';      // 'A'..'Z'
  std::string hostPath;   // folder of the host that is the drive's root
  bool notReady = false;  // like an empty floppy drive: every access is a critical error
  std::string label;      // volume label, up to 11 characters; empty: none
};

struct DosConfig {
  std::vector<DriveMount> drives;
  char currentDrive = 'C';
  std::string currentDirectory;  // on the current drive, DOS form without drive or leading backslash
  uint8_t versionMajor = 5;
  uint8_t versionMinor = 0;
  std::string programPath = "Z:\\MARROW.EXE";  // full DOS path of the running program
  std::vector<std::string> environment = {"COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\"};
  // When given: the current drive's root is a folder of just these host
  // files (real paths), in this order, and an album of them all.
  std::vector<std::string> givenFiles;
  ExtraFiles* extraFiles = nullptr;  // not owned; null: every folder shows its own files only
};

}  // namespace platform
