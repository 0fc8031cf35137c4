// Character functions and Ctrl-C. DOS looks for Ctrl-C (and the 0000h word
// that the BIOS stores for Ctrl-Break) while it reads characters with
// functions 01h, 08h, 0Bh and from the console handle, never with 06h or
// 07h. Found: it prints ^C and issues INT 23h; a handler that returns (IRET)
// lets it go on with the request, one that returns with carry set (RETF)
// ends the program, as DOS's own handler does.
#include "platform/dos/services.h"
#include "platform/machine.h"

namespace platform {

namespace {

bool isCtrlC(uint16_t keyWord) { return (keyWord & 0xFF) == 0x03 || keyWord == 0x0000; }

}  // namespace

void DosServices::output(uint8_t c) {
  if (c == 0x07) {
    machine_.bell();
    return;
  }
  Regs v;  // the BIOS teletype writes at the cursor
  v.setAh(0x0E);
  v.setAl(c);
  machine_.interrupt(0x10, v);
}

void DosServices::ctrlC() {
  for (const uint8_t c : {'^', 'C', '\r', '\n'}) output(c);
  Regs r;
  machine_.interrupt(0x23, r);
  if (r.carry()) machine_.terminate(kExitCtrlC);
}

uint8_t DosServices::nextInputChar(bool ctrlCCheck, bool echo) {
  for (;;) {
    if (pendingScan_) {  // the second half of a key without a character
      const uint8_t scan = *pendingScan_;
      pendingScan_.reset();
      return scan;
    }
    Regs k;
    k.setAh(0x00);
    machine_.interrupt(0x16, k);
    if (ctrlCCheck && isCtrlC(k.ax)) {
      ctrlC();
      continue;
    }
    if (k.al() == 0) pendingScan_ = k.ah();
    if (echo && k.al() != 0) output(k.al());
    return k.al();
  }
}

void DosServices::readCharEcho(Regs& r) { r.setAl(nextInputChar(true, true)); }
void DosServices::readCharRaw(Regs& r) { r.setAl(nextInputChar(false, false)); }
void DosServices::readChar(Regs& r) { r.setAl(nextInputChar(true, false)); }

void DosServices::writeChar(Regs& r) {
  output(r.dl());
  r.setAl(r.dl());
}

void DosServices::directConsole(Regs& r) {
  if (r.dl() != 0xFF) {
    output(r.dl());
    r.setAl(r.dl());
    return;
  }
  if (pendingScan_) {
    r.setZero(false);
    r.setAl(nextInputChar(false, false));
    return;
  }
  Regs k;
  k.setAh(0x01);
  machine_.interrupt(0x16, k);
  if (k.zero()) {
    r.setZero(true);
    r.setAl(0);
    return;
  }
  r.setZero(false);
  r.setAl(nextInputChar(false, false));
}

void DosServices::inputStatus(Regs& r) {
  if (pendingScan_ || !consoleLine_.empty()) {
    r.setAl(0xFF);
    return;
  }
  Regs k;
  k.setAh(0x01);
  machine_.interrupt(0x16, k);
  if (!k.zero() && isCtrlC(k.ax)) {
    Regs take;
    take.setAh(0x00);
    machine_.interrupt(0x16, take);
    ctrlC();
    r.setAl(0);
    return;
  }
  r.setAl(k.zero() ? 0x00 : 0xFF);
}

// The console handle reads whole lines, echoed, with backspace; a read gets
// at most `count` bytes of the line and its CR LF, the rest stays for the
// next read.
uint16_t DosServices::readConsole(uint16_t segment, uint16_t offset, uint16_t count) {
  if (consoleLine_.empty()) {
    std::string line;
    for (;;) {
      const uint8_t c = nextInputChar(true, false);
      if (c == 0) {
        nextInputChar(false, false);  // a key without a character is dropped
        continue;
      }
      if (c == '\r') break;
      if (c == 0x08) {
        if (!line.empty()) {
          line.pop_back();
          for (const uint8_t e : {'\b', ' ', '\b'}) output(e);
        }
        continue;
      }
      if (line.size() < 126) {
        line += static_cast<char>(c);
        output(c);
      }
    }
    output('\r');
    output('\n');
    consoleLine_ = line + "\r\n";
  }
  const size_t n = std::min<size_t>(roomInSegment(offset, count), consoleLine_.size());
  storeInSegment(segment, offset, consoleLine_.data(), n);
  consoleLine_.erase(0, n);
  return static_cast<uint16_t>(n);
}

}  // namespace platform
