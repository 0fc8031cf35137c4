/*
 * Turns DOS, condition and critical-error codes into error numbers by table look-up, and finds the
 * text for a number. Both look-ups clamp the index, so a code beyond the table gives its last
 * entry, 127.
 */
#include "program/dos/error_codes.h"

#include <algorithm>

namespace dos {

// Code 2 gives 53; code 40 is clamped to index 33 and gives 127.
uint16_t DosErrorNumber(uint16_t code) { return kDosErrorTable[std::min<size_t>(code, kDosErrorTable.size() - 1)]; }

uint16_t CriticalErrorNumber(uint16_t code) {
  return kCriticalErrorTable[std::min<size_t>(code, kCriticalErrorTable.size() - 1)];
}

const char* ErrorText(uint16_t number) {
  struct Entry {
    uint16_t number;
    const char* text;
  };
  static constexpr Entry kTexts[] = {
      {25, "Device fault"},        {27, "Out of paper"},           {52, "Bad file name or number"},
      {53, "File not found"},      {57, "Device I/O error"},       {58, "File already exists"},
      {61, "Disk full"},           {62, "Input past end of file"}, {64, "Bad file name"},
      {67, "Too many files"},      {68, "Device unavailable"},     {70, "Permission denied"},
      {71, "Disk not ready"},      {72, "Disk-media error"},       {73, "Feature unavailable"},
      {74, "Rename across disks"}, {75, "Path/File access error"}, {76, "Path not found"},
      {80, "Feature removed"},
  };
  for (const Entry& e : kTexts)
    if (e.number == number) return e.text;
  // Numbers such as 0 and 127 end here, so callers must check for nullptr.
  return nullptr;
}

}  // namespace dos
