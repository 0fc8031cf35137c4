#pragma once
// The call frame around every toolkit routine that asks DOS for something:
// it owns INT 24h while the routine runs, turns every failure into an error
// number and keeps that number until the next routine starts.
//
// A critical error abandons the rest of the routine. In C++ that is plain
// control flow: DosRequest marks its reply abandoned when the handler
// recorded a critical error, and the routine returns its failure result at
// once. Each routine holds a FrameScope, whose destructor is the
// exit path's LeaveDosFrame, so INT 24h is put back on every way out.
#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "platform/regs.h"

namespace dos {

// The toolkit's part of the program's data segment (offsets 0100h..87FFh).
inline constexpr uint16_t kNameBufferOffset = 0x0100;
inline constexpr uint16_t kNameBufferSize = 65;  // 64 characters and the terminating 0
inline constexpr uint16_t kScratchAreaOffset = 0x0180;
inline constexpr uint16_t kScratchAreaSize = 44;
inline constexpr uint16_t kTransferAreaOffset = 0x0200;
inline constexpr uint16_t kTransferAreaSize = 0x8000;  // up to 81FFh; longer reads go in chunks
inline constexpr size_t kMaxNameLength = kNameBufferSize - 1;

// What ReadExtendedError gives: a sharing or lock violation folds into its
// condition code, anything else is DOS's extended error unchanged.
struct ExtendedError {
  uint16_t code;
  bool folded;
};

// DOS's answer to one request.
struct DosReply {
  platform::Regs regs;     // DOS's registers and carry flag
  bool abandoned = false;  // a critical error cut the request short: leave the routine now
  bool failed() const { return regs.carry(); }
};

class CallFrame {
 public:
  CallFrame(platform::Machine& machine, uint16_t dataSegment);
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  // Saves INT 24h, installs CriticalErrorHandler, reads the DOS version,
  // clears the error number and the critical flag, sets the resume point.
  void EnterDosFrame();
  // INT 21h with the given registers. Abandoned: a critical error cut the
  // request short and the routine must leave now (the handler's error
  // number stands). Outside a frame a critical error shows as carry set.
  DosReply DosRequest(platform::Regs regs);
  // After an open was abandoned: DOS may still have handed out a handle
  // (it went on as told to ignore the error); close it so none is lost.
  void CloseStrayHandle(const DosReply& open);
  // Puts the INT 24h vector found at EnterDosFrame back.
  void LeaveDosFrame();

  void MapDosError(uint16_t code);
  void MapCriticalError(uint16_t code);
  ExtendedError ReadExtendedError();
  uint16_t RefineOpenFailure(uint16_t code);
  // Copies the text unchanged into nameBuffer with a 0 after it. False for
  // an empty text or one longer than 64 characters (nameBuffer untouched).
  bool MakeDosName(const std::string& text);

  uint16_t errorNumber() const { return errorNumber_; }
  void setErrorNumber(uint16_t number) { errorNumber_ = number; }
  uint8_t dosMajor() const { return dosMajor_; }
  uint16_t dataSegment() const { return dataSegment_; }
  // Where the program's critical-error handler is installed.
  platform::FarPtr handlerAddress() const { return handler_; }
  platform::Machine& machine() { return machine_; }

 private:
  void CriticalErrorHandler(platform::Regs& regs);
  platform::Regs CallDos(platform::Regs regs);

  platform::Machine& machine_;
  uint16_t dataSegment_;
  platform::FarPtr handler_;

  uint16_t errorNumber_ = 0;
  uint8_t criticalFlag_ = 0;
  uint8_t dosMajor_ = 0;
  bool resumePoint_ = false;  // the running routine has an exit path to resume at
  platform::FarPtr savedCriticalVector_{};
};

// One toolkit routine's stay in the frame: enters on construction, leaves
// on every way out.
class FrameScope {
 public:
  explicit FrameScope(CallFrame& frame) : frame_(frame) { frame_.EnterDosFrame(); }
  ~FrameScope() { frame_.LeaveDosFrame(); }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;

 private:
  CallFrame& frame_;
};

}  // namespace dos
