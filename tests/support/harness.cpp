/*
 * Drives a machine without a display from a queue of scripted steps and reads its video memory
 * back for tests. The builder methods only append to the queue; nothing happens until run starts a
 * program and the machine calls idle, which plays one step per call. A pump counter, cleared at
 * each idle call, tells a program that waits from one that loops without polling. The screen
 * readers all go through cellAddress, so they show the display page active at the moment of the
 * call.
 */
#include "support/harness.h"

#include <cstdio>

#include "platform/bios/keyboard.h"
#include "platform/mouse/driver.h"
#include "platform/bios/video.h"

namespace harness {

std::string adapterTestName(platform::Adapter adapter) {
  std::string name(platform::adapterName(adapter));
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

Harness::Harness(platform::MachineConfig config) : machine_(config) {
  machine_.setIdleHook([this] { idle(); });
  machine_.addPumpHook([this] {
    // Each pump counts toward the limit and each idle call clears the count. It is cleared here
    // before throwing too, so a caller that catches ProgramSpins and goes on starts with a full
    // allowance.
    if (++pumpsSinceIdle_ > spinLimit_) {
      pumpsSinceIdle_ = 0;
      throw ProgramSpins();
    }
  });
}

void Harness::idle() {
  pumpsSinceIdle_ = 0;
  if (script_.empty()) throw ScriptExhausted();
  // The step leaves the queue before it runs, so a step may itself append further steps, and
  // stepsLeft called inside it counts only those still to come.
  auto step = std::move(script_.front());
  script_.pop_front();
  step();
}

Harness& Harness::key(uint16_t keyWord) {
  script_.push_back([this, keyWord] { machine_.keyboard().push(keyWord); });
  return *this;
}

Harness& Harness::text(const std::string& characters) {
  for (char c : characters) key(keys::ofChar(c));
  return *this;
}

Harness& Harness::mouse(int16_t x, int16_t y, uint16_t buttons) {
  script_.push_back([this, x, y, buttons] {
    // On a machine without a mouse the step does nothing, yet it still uses up one idle call.
    if (auto* m = machine_.mouse()) m->setState(x, y, buttons);
  });
  return *this;
}

Harness& Harness::mouseAt(int row, int column, uint16_t buttons) {
  script_.push_back([this, row, column, buttons] {
    if (auto* m = machine_.mouse())
      m->setState(static_cast<int16_t>(m->cellWidth() * (column - 1)),
                  static_cast<int16_t>(m->cellHeight() * (row - 1)), buttons);
  });
  return *this;
}

Harness& Harness::ticks(uint32_t n) {
  script_.push_back([this, n] { clock().advanceTicks(n); });
  return *this;
}

Harness& Harness::micros(uint64_t n) {
  script_.push_back([this, n] { clock().advanceMicros(n); });
  return *this;
}

Harness& Harness::then(std::function<void()> step) {
  script_.push_back(std::move(step));
  return *this;
}

// Only ProgramExit counts as an end. ScriptExhausted and ProgramSpins pass through to the test,
// and a program that simply returns gives 0.
int Harness::run(const std::function<void(platform::Machine&)>& program) {
  try {
    program(machine_);
  } catch (const platform::ProgramExit& e) {
    return e.code;
  }
  return 0;
}

uint32_t Harness::cellAddress(int row, int column) const {
  const auto& v = machine_.video();
  // A cell is two bytes, character then attribute. At 80 columns, row 2, column 3 lies (80 + 2) *
  // 2 = 164 bytes into the page.
  return v.activePageAddress() + static_cast<uint32_t>(((row - 1) * v.columns() + (column - 1)) * 2);
}

uint8_t Harness::charAt(int row, int column) const { return machine_.memory().peek(cellAddress(row, column)); }

uint8_t Harness::attributeAt(int row, int column) const { return machine_.memory().peek(cellAddress(row, column) + 1); }

void Harness::pokeCell(int row, int column, uint8_t character, uint8_t attribute) {
  const uint32_t a = cellAddress(row, column);
  machine_.memory().poke(a, character);
  machine_.memory().poke(a + 1, attribute);
}

std::string Harness::rowText(int row) const {
  const int cols = machine_.video().columns();
  std::string s;
  for (int c = 1; c <= cols; ++c) s.push_back(static_cast<char>(charAt(row, c)));
  return s;
}

std::vector<std::string> Harness::screenRows() const {
  std::vector<std::string> rows;
  for (int r = 1; r <= machine_.video().rows(); ++r) rows.push_back(rowText(r));
  return rows;
}

std::string Harness::screenText() const {
  std::string s;
  for (const auto& row : screenRows()) s += row + "\n";
  return s;
}

std::vector<uint8_t> Harness::rowAttributes(int row) const {
  const int cols = machine_.video().columns();
  std::vector<uint8_t> a;
  for (int c = 1; c <= cols; ++c) a.push_back(attributeAt(row, c));
  return a;
}

std::string Harness::rowAttributesHex(int row) const {
  std::string s;
  char buf[4];
  for (uint8_t a : rowAttributes(row)) {
    std::snprintf(buf, sizeof buf, "%02X", a);
    s += buf;
  }
  return s;
}

namespace keys {
uint16_t ofChar(char c) {
  // Scan codes of the US layout for the characters tests type.
  static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const char* const shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  // Scan codes run on along a keyboard row, so the first code plus the index gives the key: 'd' is
  // index 2 of the row from 1Eh, hence 2064h. A shifted character shares the scan code of its key
  // and differs in the low byte.
  static const uint8_t firstScan[] = {0x02, 0x10, 0x1E, 0x2B};
  const auto ch = static_cast<uint8_t>(c);
  if (c == ' ') return 0x3920;
  if (c == '\r') return kEnter;
  if (c == '\t') return kTab;
  for (int r = 0; r < 4; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c || shifted[r][i] == c) return static_cast<uint16_t>(((firstScan[r] + i) << 8) | ch);
  // A character on none of the rows goes out with scan code 0.
  return ch;
}
}  // namespace keys

}  // namespace harness
