#pragma once
// The player's own texts, as they stand on its screen, and the name of its
// help file. They are the program's, so they live with it; the song tool,
// which tells what the player shows for a song, and the launcher, which
// looks for the help file, read them here. This header is all the tools
// see of the program (an include root of its own), so it holds texts only.

namespace player {

inline constexpr const char* kTitleText = "Marrowtune Version 2.1 10/91";
inline constexpr const char* kCommandBarText =
    "<P>lay <D>irectory   <S>top P<a>use <R>esume <T>imes <H>elp E<x>it PGUP PGDN";
inline constexpr const char* kDriverMissingText = "CMSDRV not loaded.";
inline constexpr const char* kHelpFileName = "MRT.HLP";

// Row 2 while a song starts: loading, then whether the driver plays it.
inline constexpr const char* kNowLoadingText = "Now Loading:";
inline constexpr const char* kNowPlayingText = "Now Playing:";
inline constexpr const char* kErrorInSongText = "Error In Song";
// After the file's name, for a file without the signature "CM".
inline constexpr const char* kInvalidSongText = ": Invalid Song File.";

}  // namespace player
