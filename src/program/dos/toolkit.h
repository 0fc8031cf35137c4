#pragma once
// The DOS toolkit: the call frame that owns INT 24h during a request and
// turns every failure into an error number, the file and directory
// routines built on it, and the text file browser (text_browser.h). One
// object holds the frame state and the shared buffers around the machine.
#include <cstdint>
#include <string>

#include "program/dos/call_frame.h"
#include "program/dos/text_browser.h"
#include "platform/machine.h"

namespace dos {

class DosToolkit {
 public:
  // dataSegment: the program's data segment, where nameBuffer, scratchArea
  // and the toolkit's transfer area live (offsets 0100h..87FFh belong to
  // the toolkit).
  DosToolkit(platform::Machine& machine, uint16_t dataSegment);
  ~DosToolkit();
  DosToolkit(const DosToolkit&) = delete;
  DosToolkit& operator=(const DosToolkit&) = delete;

  // Start-up: takes Ctrl-C and Ctrl-Break away from DOS (argument 0) or
  // gives INT 23h back.
  void IgnoreCtrlBreak(int16_t argument);

  int16_t LastDosFailed() const;
  int16_t LastDosError() const;
  void SetDosError(int16_t number);

  void ChangeDirectory(const std::string& path);
  void FileOpenRead(const std::string& name, int16_t& handle);
  void FileClose(int16_t handle);
  int16_t FileAtEnd(int16_t handle);
  void FileReadBytes(int16_t handle, std::string& buffer);
  void FileSeek(int16_t handle, int32_t position);
  // The length in bytes (up to FFFFFFFFh), or FFFFFFFFh on failure.
  uint32_t FileSize(int16_t handle);
  std::string FileReadLine(int16_t handle, std::string& buffer);
  void FileLoadFar(const std::string& name, uint16_t segment, uint16_t offset, int16_t elementSizeCode, uint16_t count);
  // -1 when a file (not a directory or volume label) of that name is
  // there, else 0; "not found" is no failure. The name stays in nameBuffer.
  int16_t FileExists(const std::string& name);

  platform::Machine& machine() { return machine_; }
  CallFrame& frame() { return frame_; }
  // Where the Ctrl-Break handler (an IRET) is installed.
  platform::FarPtr breakHandlerAddress() const { return breakHandler_; }

 private:
  // One read of count bytes into the transfer area, copied to the front of
  // buffer; see file_routines.cpp.
  struct ReadResult;
  ReadResult ReadToString(int16_t handle, std::string& buffer, size_t count);
  bool SkipLineFeed(int16_t handle);
  void LoadPieces(uint16_t handle, uint16_t segment, uint16_t offset, int16_t elementSizeCode, uint16_t count);

  platform::Machine& machine_;
  uint16_t dataSegment_;
  CallFrame frame_;
  platform::FarPtr breakHandler_;
  platform::FarPtr savedBreakVector_{};
};

}  // namespace dos
