#pragma once
// The player module: start-up and exit, the catalogue, the command loop and
// its commands, song playback. One object holds the module's state around
// the machine and the two toolkits (program/screen, program/dos).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "program/dos/toolkit.h"
#include "platform/machine.h"
#include "program/player/console.h"
#include "program/player/driver_interface.h"
#include "program/player/texts.h"
#include "program/screen/screen.h"

namespace player {

// The player's words in the program's data segment (offsets 8800h up).
inline constexpr uint16_t kPlayStatusOffset = 0x8800;

inline constexpr int16_t kLastSongIndex = 500;
inline constexpr int16_t kLastAlbumIndex = 50;
inline constexpr uint16_t kScreenSaveWords = 513;
inline constexpr uint16_t kSongBufferBytes = 65534;  // 32,767 words at offset 0 of its own segment

// "CMS Ver " and the major and minor number of a version reply.
std::string VersionText(uint16_t reply);
// The Directory command's field: the directory padded to the field's 48
// cells, or a shorter path to the same directory when it does not fit.
std::string PathFieldText(const std::string& directory);

class Player {
 public:
  Player(platform::Machine& machine, screen::Screen& screen, dos::DosToolkit& dos, uint16_t dataSegment);

  // The whole start-up; ends in the command loop or, without the driver,
  // with the message.
  [[noreturn]] void StartUp();

  // Start-up pieces.
  void CreateArrays();  // the lists, the far buffers, RepeatCode
  bool FindDriver();
  int16_t ForegroundAt(int16_t row, int16_t column);
  int16_t BackgroundAt(int16_t row, int16_t column);
  std::string ProgramDirectory();
  void SetNormalColours();
  void SetBarColours();
  void SetBrightColours();
  void DrawStartScreen();
  [[noreturn]] void ExitProgram();

  // Driver requests through DriverRegs.
  uint16_t CallDriver();
  uint16_t DriverRequest(uint16_t ax);  // AX alone set (version, pause, resume, stop)

  // Catalogue.
  void ScanCatalogue();
  void ShowTimes();

  // Command loop.
  [[noreturn]] void CommandLoop();
  void RunCommand();  // dispatches on ExitCode and leaves it at 0 or 3
  void CommandBarClick();

  // Commands.
  void StartSong();  // the single-song start of the selected entry
  void PlaySongFile(const std::string& name);
  // The album named by SongList(index) (the selected entry), song after
  // song in its window; returns when the album ends or Esc leaves it.
  void PlayAlbum(int16_t index);
  void ReadAlbum(int16_t index);  // fills AlbumList
  void DirectoryCommand();
  void TimesCommand();
  void ShowHelp(std::string helpPath);

  Console& console() { return console_; }
  uint16_t dataSegment() const { return dataSegment_; }
  uint16_t PlayStatus() const;
  void SetPlayStatus(uint16_t value);

  // Module state.
  std::vector<std::string> SongList;
  std::vector<std::string> AlbumList;
  uint16_t ScreenSaveBuffer = 0;  // segment of 513 words at offset 0
  uint16_t SongBuffer = 0;        // segment of kSongBufferBytes at offset 0: the song playing
  uint16_t SpareSongBuffer = 0;   // the same again, into which the next song loads
  int16_t RepeatCode = 257;
  int16_t NormalForeground = 7;
  int16_t NormalBackground = 1;
  int16_t BrightForeground = 15;
  int16_t SavedForeground = 7;
  int16_t SavedBackground = 0;
  int16_t QuitRequested = 0;
  uint8_t DriverVector = 0x7F;
  std::string DriverVersionText;  // the text shown at start
  std::string HelpPath;
  int16_t SelectedIndex = 1;
  int16_t TopIndex = 1;
  int16_t SongCount = 0;
  int16_t ExitCode = 0;
  int16_t AlbumActive = 0;  // -1 while an album plays; 0 after Esc
  DriverRegs Driver;

 private:
  std::optional<uint16_t> AllocateFar(uint16_t paragraphs);
  void ReleaseFar(uint16_t segment);
  [[noreturn]] void EndProgram(uint8_t code);
  void CallPicker();
  // The field editor at row 24, column, until Esc, or until onEnter (given
  // the mode for the next edit) says the command is done; F1 shows help
  // and the edit goes on where it stopped.
  void EditField(std::string& text, int16_t column, const std::function<void()>& beforeEach,
                 const std::function<bool(int16_t& mode)>& onEnter);
  void ShowNowLoading();  // row 2: "Now Loading:" over the last message
  void OpenAlbumWindow(const std::string& albumName);
  void CloseAlbumWindow();
  void WaitForAlbumSong(int16_t& i);

  platform::Machine& machine_;
  screen::Screen& screen_;
  dos::DosToolkit& dos_;
  uint16_t dataSegment_;
  Console console_;
  dos::TextFileBrowser browser_;  // the help screen's browser
  size_t lengthFigureWidth_ = 0;  // cells of row 5 that the last song's length took from column 28
};

}  // namespace player
