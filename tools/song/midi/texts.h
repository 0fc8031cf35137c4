#pragma once
// The title and composer a MIDI file gives a song, and where they come from.
//
// - Title: the sequence name (the first track's name in a type 1 file, the
//   first track-name event of a type 0 file) unless it is empty or a
//   placeholder that sequencers write ("Untitled", "Track 3", "Control
//   track", "Staff-1", "Sequence", a name of only digits and blanks, and the
//   like, in any case); else the second track's name unless it is such a
//   placeholder, the name of a part ("Piano", "Melody", "Drums") or names a
//   composer; else the file's name without its extension.
// - Composer: the name a text or track-name event gives as one ("Composer:
//   X", "composed by X", "music by X", "written by X", "By X", "Sonata by
//   X", but not "sequenced by X" or "arranged by X"), or as a name with
//   life dates ("J. S. Bach (1685-1750)"); else the copyright
//   notice ("Copyright (C) X" read as "(C) X"). A notice or name that holds
//   only the sign, the word and years ("(C) 2018"), a template's
//   placeholder ("(c) xxxx Copyright Holder", "<Name>") or a converter's
//   stamp ("QMUS2MID (C) ...") names nobody.
// - Karaoke files (.kar): a text event of their markup ("@KMIDI KARAOKE
//   FILE", "@T...", a lyric line's "/" or "\") is no text, and a track that
//   holds such markup holds lyrics: none of its text events is a text.
//   Lyric events are never read.
// Texts go through cp437Text; all of them are code page 437 here.
#include <optional>
#include <string>
#include <string_view>

namespace song {

bool isPlaceholderTitle(std::string_view name);

// A track's name that says which part it plays, not what the piece is.
bool isPartName(std::string_view name);

// The composer a text names, if it names one.
std::optional<std::string> composerNamedIn(std::string_view text);

// A copyright notice as a song's composer line; empty when it names nobody.
std::string copyrightLine(std::string_view notice);

// A text event of karaoke markup or a lyric line.
bool isKaraokeMarkup(std::string_view text);

}  // namespace song
