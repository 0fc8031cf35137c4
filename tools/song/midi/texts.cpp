#include "song/midi/texts.h"

#include <algorithm>
#include <array>

namespace song {

namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trimmed(std::string_view s, std::string_view drop = " ") {
  const size_t first = s.find_first_not_of(drop);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(drop) - first + 1);
}

}  // namespace

bool isPlaceholderTitle(std::string_view name) {
  // What is left without a number at the end ("Track 3", "Staff-1", "Track7").
  const std::string base(trimmed(lowered(name), " 0123456789-_#.:"));
  static constexpr std::array<std::string_view, 22> kPlaceholders = {
      "",          "untitled",   "unnamed",       "no name",     "noname",          "name",      "title", "track",
      "new track", "track name", "control track", "tempo track", "conductor track", "conductor", "tempo", "staff",
      "sequence",  "song",       "new song",      "midi",        "midi track",      "midi ch"};
  return std::find(kPlaceholders.begin(), kPlaceholders.end(), base) != kPlaceholders.end();
}

std::optional<std::string> composerNamedIn(std::string_view text) {
  const std::string lower = lowered(text);
  static constexpr std::array<std::string_view, 6> kPhrases = {"composed by", "composer:",  "composer -",
                                                               "music by",    "written by", "composer"};
  size_t from = std::string::npos;
  for (std::string_view phrase : kPhrases) {
    const size_t at = lower.find(phrase);
    // "Composer" alone names one only at the start ("Composer Scott Joplin").
    if (at == std::string::npos || (phrase == "composer" && at != 0)) continue;
    from = at + phrase.size();
    break;
  }
  if (from == std::string::npos && lower.rfind("by ", 0) == 0) from = 3;
  if (from == std::string::npos) return std::nullopt;
  std::string_view name = text.substr(from);
  name = trimmed(name, " :-=");
  // The name ends where a date, a note or another clause starts.
  name = trimmed(name.substr(0, std::min(name.find_first_of(",;([/|"), name.find(" - "))));
  if (name.empty() || name.find_first_of("<>") != std::string_view::npos) return std::nullopt;
  return std::string(name);
}

std::string copyrightLine(std::string_view notice) {
  std::string_view line = trimmed(notice);
  // "Copyright (C) 2002 X": the sign says it.
  if (lowered(line.substr(0, 9)) == "copyright") {
    const std::string_view rest = trimmed(line.substr(9));
    if (rest.rfind("(C)", 0) == 0 || rest.rfind("(c)", 0) == 0) line = rest;
  }
  // A template's "<Name>" names nobody.
  if (line.find('<') != std::string_view::npos && line.find('>') != std::string_view::npos) return {};
  const std::string lower = lowered(line);
  for (std::string_view empty : {"", "(c)", "copyright", "all rights reserved"})
    if (lower == empty) return {};
  return std::string(line);
}

}  // namespace song
