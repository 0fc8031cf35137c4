#pragma once
// Paging arithmetic and the command bar's mouse targets of the command loop.
#include <cstdint>
#include <optional>

namespace player {

// ExitCode after a command: 0 repaints the list window, 3 does not.
inline constexpr int16_t kRepaint = 0;
inline constexpr int16_t kNoRepaint = 3;

// Paging by columns of 17 in a window of 85 entries. An index below 1
// (an empty list, End with few entries) becomes 1.
void PageForward(int16_t& selected, int16_t& top, int16_t count);
void PageBack(int16_t& selected, int16_t& top);
void PageHome(int16_t& selected, int16_t& top);
void PageEnd(int16_t& selected, int16_t& top, int16_t count);

// The command of a click at pixel column x of the command bar, if any.
std::optional<int16_t> CommandBarCode(int16_t x);

}  // namespace player
