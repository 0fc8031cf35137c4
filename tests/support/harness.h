#pragma once
// A headless machine with a scripted keyboard, mouse and clock, and the
// screen read back as rows of text and attributes.
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace harness {

// An adapter's name as a part of a test's name: "ega_mono".
std::string adapterTestName(platform::Adapter adapter);

// The script ran out while the program still waited for input.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("input script exhausted while the program waits") {}
};

// The program made a great many service calls (or STIs) without ever
// polling the keyboard: it spins on something the script cannot give.
struct ProgramSpins : std::runtime_error {
  ProgramSpins() : std::runtime_error("program spins without polling the keyboard") {}
};

class Harness {
 public:
  explicit Harness(platform::MachineConfig config = {});

  platform::Machine& machine() { return machine_; }
  platform::VirtualClock& clock() { return *machine_.virtualClock(); }

  // Script steps, played one per idle call (a keyboard poll that found
  // nothing) in the order given.
  Harness& key(uint16_t keyWord);
  Harness& text(const std::string& characters);  // plain keys, scan codes of the US layout
  Harness& mouse(int16_t x, int16_t y, uint16_t buttons);
  // 1-based cell, in the mouse geometry of the mode when the step plays
  // (8 pixels a cell; 16 a column at 40 columns).
  Harness& mouseAt(int row, int column, uint16_t buttons);
  Harness& ticks(uint32_t n);  // let n timer ticks pass
  Harness& micros(uint64_t n);
  Harness& then(std::function<void()> step);  // run code at that point
  size_t stepsLeft() const { return script_.size(); }
  // Event points (pumps) allowed between two keyboard polls that found
  // nothing before ProgramSpins is thrown.
  void setSpinLimit(uint64_t pumps) { spinLimit_ = pumps; }

  // Runs a program to its end: returns its exit code. ScriptExhausted
  // escapes when it waits for input that the script no longer has.
  int run(const std::function<void(platform::Machine&)>& program);

  // The active display page, rows and columns 1-based.
  std::string rowText(int row) const;  // raw bytes, one per column
  std::vector<uint8_t> rowAttributes(int row) const;
  uint8_t charAt(int row, int column) const;
  uint8_t attributeAt(int row, int column) const;
  // One row's attributes as hex pairs ("1F1F07...").
  std::string rowAttributesHex(int row) const;
  // The whole active page: one string per row (raw bytes), and the same
  // joined with newlines, for comparing a screen in one assertion.
  std::vector<std::string> screenRows() const;
  std::string screenText() const;
  // Writes a cell directly into video memory (a test's fixture).
  void pokeCell(int row, int column, uint8_t character, uint8_t attribute);

 private:
  void idle();
  uint32_t cellAddress(int row, int column) const;

  platform::Machine machine_;
  std::deque<std::function<void()>> script_;
  uint64_t spinLimit_ = 50'000'000;
  uint64_t pumpsSinceIdle_ = 0;
};

// Key words of the BIOS for the keys tests press most.
namespace keys {
inline constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kBackspace = 0x0E08, kTab = 0x0F09;
inline constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00;
inline constexpr uint16_t kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900, kPgDn = 0x5100;
inline constexpr uint16_t kIns = 0x5200, kDel = 0x5300, kF1 = 0x3B00, kCtrlBreak = 0x0000;
// The key word of a plain character as a US keyboard gives it.
uint16_t ofChar(char c);
}  // namespace keys

}  // namespace harness
