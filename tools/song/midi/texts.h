#pragma once
// The title and composer a MIDI file gives a song, and where they come from.
//
// - Title: the sequence name (the first track's name in a type 1 file, the
//   first track-name event of a type 0 file) unless it is empty or a
//   placeholder that sequencers write ("Untitled", "Track 3", "Control
//   track", "Staff-1", "Sequence", a name of only digits and blanks, and the
//   like, in any case); else the file's name without its extension.
// - Composer: the name a text or track-name event gives as one ("Composer:
//   X", "composed by X", "music by X", "written by X", "By X"); else the
//   copyright notice ("Copyright (C) X" read as "(C) X").
// Texts go through cp437Text; all of them are code page 437 here.
#include <optional>
#include <string>
#include <string_view>

namespace song {

bool isPlaceholderTitle(std::string_view name);

// The composer a text names, if it names one (a template's "<Name>" does not).
std::optional<std::string> composerNamedIn(std::string_view text);

// A copyright notice as a song's composer line; empty when it holds no more
// than the word and the sign, or is a template.
std::string copyrightLine(std::string_view notice);

}  // namespace song
