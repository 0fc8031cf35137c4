/*
 * Fills a temporary tree with songs, albums, text files and mostly a help file, drawing each
 * choice from the engine the caller hands in. The engine is held by reference, so building a
 * folder also moves the caller's own sequence on, and the engine must outlive the folder. Within
 * one folder, the song names made so far feed the albums made after them.
 */
#include "storm/random_folder.h"

#include <algorithm>

namespace storm {

namespace {

// Cuts as well as pads: a text of 40 characters comes out 32 long, which keeps the song header at
// 128 bytes.
std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

}  // namespace

RandomFolder::RandomFolder(std::mt19937_64& rng) : rng_(rng) {
  tree_.dir("music");
  folders_ = {"SUB", "Long Folder Name", "lower"};
  // Most folders are small; some fill the list past its 500 entries.
  const int entries = rng_() % 10 == 0 ? 520 : static_cast<int>(rng_() % 121);
  fill("music", entries);
  for (const std::string& f : folders_) fill("music/" + f, static_cast<int>(rng_() % 31));
  tree_.dir("music/SUB/DEEPER");
  tree_.dir("program");
  if (rng_() % 8 != 0) {
    std::string help;
    const int lines = static_cast<int>(rng_() % 301);
    for (int i = 0; i < lines; ++i) help += junk(rng_() % 4 == 0 ? 200 : 60) + (rng_() % 10 ? "\r\n" : "\r");
    tree_.file("program/MRT.HLP", help);
  }
}

void RandomFolder::fill(const std::string& folder, int entries) {
  std::vector<std::string> songs;
  for (int i = 0; i < entries; ++i) {
    const auto kind = rng_() % 10;
    if (kind < 6) {
      const std::string n = name(rng_() % 4 ? ".CMS" : ".cms");
      tree_.file(folder + "/" + n, kind < 5 ? songFile() : junk(300));
      songs.push_back(n);
    } else if (kind < 8) {
      // An album made before the folder's first song gets an empty list and therefore only junk
      // lines.
      tree_.file(folder + "/" + name(rng_() % 4 ? ".ALB" : ".alb"), kind == 6 ? albumFile(songs) : junk(400));
    } else {
      tree_.file(folder + "/" + name(".TXT"), junk(100));
    }
  }
}

// Gives 1 to 8 characters, as a DOS name allows, or 9 to 28 with a space in third place; the same
// name can come up twice.
std::string RandomFolder::name(const char* extension) {
  static const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  std::string base;
  const bool longName = rng_() % 5 == 0;
  const size_t length = longName ? 9 + rng_() % 20 : 1 + rng_() % 8;
  for (size_t i = 0; i < length; ++i) base += kLetters[rng_() % kLetters.size()];
  if (longName && base.size() > 3) base[2] = ' ';
  return base + extension;
}

std::string RandomFolder::songFile() {
  std::string song(128, '\0');
  song[0] = 'C';
  song[1] = 'M';
  song[2] = rng_() % 20 ? 1 : static_cast<char>(rng_());  // a few of another version
  const uint16_t rate = static_cast<uint16_t>(rng_() % 20 ? 1 + rng_() % 1000 : rng_());
  // The rate is stored low byte first: 300 is 012Ch, so byte 4 gets 2Ch and byte 5 gets 01h.
  song[4] = static_cast<char>(rate);
  song[5] = static_cast<char>(rate >> 8);
  for (size_t at : {32u, 64u, 96u}) song.replace(at, 32, Padded(junk(40), 32));
  const size_t commands = rng_() % 10 == 0 ? 20000 : rng_() % 200;
  for (size_t i = 0; i < commands; ++i) {
    switch (rng_() % 4) {
      case 0:
        song += static_cast<char>(rng_() % 0x40);
        song += static_cast<char>(rng_());
        break;
      case 1: song += static_cast<char>(0x40 + rng_() % 0x40); break;
      case 2:
        song += '\x80';
        song += static_cast<char>(rng_() % 64);
        song += '\0';
        break;
      default:
        // The range ends at FEh, so the FFh that closes most songs is never drawn as a command
        // byte here.
        if (rng_() % 50 == 0) song += static_cast<char>(0x81 + rng_() % 0x7E);
        break;
    }
  }
  if (rng_() % 20) song += '\xFF';
  if (song.size() % 2) song += '\0';
  return song;
}

std::string RandomFolder::albumFile(const std::vector<std::string>& songs) {
  std::string album;
  const auto lines = rng_() % (rng_() % 10 ? 13 : 71);
  for (uint64_t i = 0; i < lines; ++i) {
    if (!songs.empty() && rng_() % 4) {
      album += songs[rng_() % songs.size()];
    } else {
      album += junk(rng_() % 8 ? 20 : 200);
    }
    album += rng_() % 10 ? "\r\n" : "\n";
  }
  if (rng_() % 5 == 0) album += '\x1A';
  return album;
}

std::string RandomFolder::junk(size_t maxSize) {
  std::string s(rng_() % (maxSize + 1), '\0');
  const bool text = rng_() % 3 != 0;
  // 5Fh values from 20h on end at 7Eh, so text junk is printable ASCII; about one junk in three is
  // arbitrary bytes instead.
  for (char& c : s) c = static_cast<char>(text ? 0x20 + rng_() % 0x5F : rng_());
  return s;
}

}  // namespace storm
