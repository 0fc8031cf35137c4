#pragma once
// The toolkit's error numbering: DOS error codes, the toolkit's own
// condition codes and the critical-error codes of INT 24h all become one
// number of a fixed table.
#include <array>
#include <cstdint>

namespace dos {

// Codes handed to the DOS table without a DOS request. 6 is DOS's own code
// for an invalid handle; the others are the toolkit's conditions.
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kBadName = 19;           // empty, or longer than 64 characters
inline constexpr uint16_t kShortRead = 23;         // fewer bytes read than asked, or none
inline constexpr uint16_t kBadSize = 27;           // empty buffer, zero size or count, line too long
inline constexpr uint16_t kLockViolation = 30;     // folded from extended error 33
inline constexpr uint16_t kSharingViolation = 31;  // folded from extended error 32

// Indexed by DOS error code (0..18) or condition code (19..32); every code
// of 33 or more, unsigned, uses the last entry.
inline constexpr std::array<uint8_t, 34> kDosErrorTable = {
    0,   127, 53,  76, 78, 75, 52, 127, 127, 127, 127, 127,  // 0..11
    127, 127, 127, 77, 75, 74, 53,                           // 12..18
    64,  58,  61,  67, 62, 80, 81, 82,  83,  84,  73,  85,   // 19..30
    86,  87,  127,                                           // 31..33
};

// Indexed by the critical-error code that DOS passes to INT 24h; every code
// of 13 or more uses the last entry.
inline constexpr std::array<uint8_t, 14> kCriticalErrorTable = {
    70, 68, 71, 57, 57, 57, 57, 72, 57, 27, 25, 57, 57, 127,
};

// The error number of a DOS or condition code (compared unsigned).
uint16_t DosErrorNumber(uint16_t code);
// The error number of a critical-error code.
uint16_t CriticalErrorNumber(uint16_t code);
// The text the numbering has for an error number, or nullptr when it has none.
const char* ErrorText(uint16_t number);

}  // namespace dos
