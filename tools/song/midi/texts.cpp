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

bool isLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// What is left of a name without a number at its ends ("Track 3",
// "Staff-1", "Track7"), in lower case.
std::string withoutNumber(std::string_view name) { return std::string(trimmed(lowered(name), " 0123456789-_#.:")); }

template <size_t N>
bool isOneOf(const std::string& s, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The words before "by" that make the name after it no composer's.
bool isMakersWord(std::string_view word) {
  static constexpr std::array<std::string_view, 32> kMakers = {
      "sequenced", "sequence",     "arranged", "arr.",    "arr",       "transcribed", "converted", "programmed",
      "performed", "edited",       "entered",  "typed",   "created",   "made",        "recorded",  "played",
      "produced",  "orchestrated", "adapted",  "encoded", "generated", "prepared",    "sung",      "words",
      "lyrics",    "inspired",     "mixed",    "remixed", "uploaded",  "submitted",   "sent",      "ripped"};
  return std::find(kMakers.begin(), kMakers.end(), word) != kMakers.end();
}

// The word before `at` in `lower`, without blanks.
std::string_view wordBefore(std::string_view lower, size_t at) {
  const std::string_view head = trimmed(lower.substr(0, at));
  const size_t space = head.rfind(' ');
  return space == std::string_view::npos ? head : head.substr(space + 1);
}

// Where the name after a "by" starts: at the start of the text ("By X"),
// or after a title ("Sonata by X") unless a maker's word or a year stands
// before it ("sequenced by X", "(C) 1997 by X").
size_t afterBy(std::string_view lower) {
  if (lower.rfind("by ", 0) == 0) return 3;
  for (size_t at = lower.find(" by "); at != std::string_view::npos; at = lower.find(" by ", at + 1)) {
    const std::string_view word = wordBefore(lower, at);
    const bool year =
        word.size() == 4 && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!year && !isMakersWord(word) && word != "(c)" && word != "copyright") return at + 4;
  }
  return std::string_view::npos;
}

// A text that names nobody: a template's placeholder, a converter's stamp,
// or nothing but the copyright sign and word, years and the like.
bool namesNobody(std::string_view text) {
  const std::string lower = lowered(text);
  if (lower.find('<') != std::string::npos && lower.find('>') != std::string::npos) return true;
  // A sequencer's own template text stands where no one filled it in
  // ("Rhapsody4 file copyright message").
  static constexpr std::array<std::string_view, 10> kTemplates = {
      "xxxx",      "yyyy",        "copyright holder", "copyright message", "your name",
      "name here", "author name", "composer name",    "company name",      "(year)"};
  for (std::string_view t : kTemplates)
    if (lower.find(t) != std::string::npos) return true;
  // A converter signs what it wrote ("QMUS2MID (C) ...", "mus2midi").
  static constexpr std::array<std::string_view, 4> kStamps = {"2mid", "converted", "converter", "conversion"};
  for (std::string_view t : kStamps)
    if (lower.find(t) != std::string::npos) return true;
  std::string rest = lower;
  for (std::string_view empty : {"all rights reserved", "copyright", "(c)", "(p)"})
    for (size_t at; (at = rest.find(empty)) != std::string::npos;) rest.erase(at, empty.size());
  return std::none_of(rest.begin(), rest.end(), isLetter);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "J. S. Bach (1685-1750)": a name followed by life dates is a composer's.
std::optional<std::string_view> nameBeforeLifeDates(std::string_view text) {
  const size_t open = text.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const std::string_view dates = trimmed(text.substr(open + 1, text.find(')', open) - open - 1));
  const bool lifeDates = dates.size() == 9 && std::all_of(dates.begin(), dates.begin() + 4, isDigit) &&
                         dates[4] == '-' && std::all_of(dates.begin() + 5, dates.end(), isDigit);
  if (!lifeDates) return std::nullopt;
  // A life, not the years a work took ("Sonata (1801-1802)").
  const int born = std::stoi(std::string(dates.substr(0, 4))), died = std::stoi(std::string(dates.substr(5)));
  const std::string_view name = trimmed(text.substr(0, open), " ,-:");
  if (died - born < 15 || died - born > 110 || name.empty() || std::none_of(name.begin(), name.end(), isLetter))
    return std::nullopt;
  return name;
}

}  // namespace

bool isPlaceholderTitle(std::string_view name) {
  static constexpr std::array<std::string_view, 22> kPlaceholders = {
      "",          "untitled",   "unnamed",       "no name",     "noname",          "name",      "title", "track",
      "new track", "track name", "control track", "tempo track", "conductor track", "conductor", "tempo", "staff",
      "sequence",  "song",       "new song",      "midi",        "midi track",      "midi ch"};
  return isOneOf(withoutNumber(name), kPlaceholders);
}

bool isPartName(std::string_view name) {
  static constexpr std::array<std::string_view, 30> kParts = {
      "piano", "melody",  "bass",    "drums",  "drum",  "percussion", "strings",    "string",    "guitar", "organ",
      "lead",  "harmony", "chords",  "rhythm", "vocal", "vocals",     "voice",      "flute",     "violin", "cello",
      "brass", "horn",    "trumpet", "sax",    "pad",   "synth",      "right hand", "left hand", "treble", "words"};
  return isPlaceholderTitle(name) || isOneOf(withoutNumber(name), kParts);
}

std::optional<std::string> composerNamedIn(std::string_view text) {
  const std::string lower = lowered(text);
  static constexpr std::array<std::string_view, 7> kPhrases = {"composed by", "composer:", "composer -", "music by",
                                                               "written by",  "music:",    "composer"};
  size_t from = std::string::npos;
  for (std::string_view phrase : kPhrases) {
    const size_t at = lower.find(phrase);
    // "Composer" and "Music:" alone name one only at the start ("Composer
    // Scott Joplin"), not in "NoteWorthy Composer".
    if (at == std::string::npos || ((phrase == "composer" || phrase == "music:") && at != 0)) continue;
    from = at + phrase.size();
    break;
  }
  if (from == std::string::npos) from = afterBy(lower);
  if (from == std::string::npos) {
    const auto name = nameBeforeLifeDates(text);
    if (!name || namesNobody(*name)) return std::nullopt;
    return std::string(*name);
  }
  std::string_view name = text.substr(from);
  name = trimmed(name, " :-=");
  // The name ends where a date, a note or another clause starts.
  name = trimmed(name.substr(0, std::min(name.find_first_of(",;([/|"), name.find(" - "))));
  if (name.empty() || namesNobody(name)) return std::nullopt;
  return std::string(name);
}

std::string copyrightLine(std::string_view notice) {
  std::string_view line = trimmed(notice);
  // "Copyright (C) 2002 X": the sign says it.
  if (lowered(line.substr(0, 9)) == "copyright") {
    const std::string_view rest = trimmed(line.substr(9));
    if (rest.rfind("(C)", 0) == 0 || rest.rfind("(c)", 0) == 0) line = rest;
  }
  if (namesNobody(line)) return {};
  return std::string(line);
}

bool isKaraokeMarkup(std::string_view text) {
  return !text.empty() && (text[0] == '@' || text[0] == '/' || text[0] == '\\');
}

}  // namespace song
