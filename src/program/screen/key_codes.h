#pragma once
// Keys as the toolkit reads them and the codes it returns. The BIOS gives
// a key word (scan code high, character low); the list picker and the
// field editor end with a code: the character code of a key (1 to 255), 0
// for a zero key word (Ctrl+Break), minus the scan code of a key without
// a character code, and 1000 to 1003 for the mouse. The player and the
// text browser read keys in the same codes.
#include <cstdint>

namespace screen {

// Scan codes.
inline constexpr uint8_t kScanAltR = 0x13;
inline constexpr uint8_t kScanAltC = 0x2E;
inline constexpr uint8_t kScanF1 = 0x3B;
inline constexpr uint8_t kScanHome = 0x47;
inline constexpr uint8_t kScanUp = 0x48;
inline constexpr uint8_t kScanPgUp = 0x49;
inline constexpr uint8_t kScanLeft = 0x4B;
inline constexpr uint8_t kScanRight = 0x4D;
inline constexpr uint8_t kScanEnd = 0x4F;
inline constexpr uint8_t kScanDown = 0x50;
inline constexpr uint8_t kScanPgDn = 0x51;
inline constexpr uint8_t kScanIns = 0x52;
inline constexpr uint8_t kScanDel = 0x53;

// The code of a key without a character code.
constexpr int16_t CodeOfScan(uint8_t scan) { return static_cast<int16_t>(-scan); }

inline constexpr int16_t kCodeEnter = 13;
inline constexpr int16_t kCodeEsc = 27;
inline constexpr int16_t kCodeF1 = CodeOfScan(kScanF1);
inline constexpr int16_t kCodeHome = CodeOfScan(kScanHome);
inline constexpr int16_t kCodePgUp = CodeOfScan(kScanPgUp);
inline constexpr int16_t kCodeEnd = CodeOfScan(kScanEnd);
inline constexpr int16_t kCodePgDn = CodeOfScan(kScanPgDn);

// The picker's mouse codes.
inline constexpr int16_t kCodeClickOutside = 1000;  // left button outside the entries
inline constexpr int16_t kCodeRightButton = 1001;
inline constexpr int16_t kCodeMiddleButton = 1002;
inline constexpr int16_t kCodeDoubleClick = 1003;

}  // namespace screen
