#pragma once
// A small DOS of the tests' own on vector 21h: vectors, version, extended
// error, and a few files held in strings. It records every request and can
// raise INT 24h through the vector table in the middle of one.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace dostest {

class FakeDos {
 public:
  explicit FakeDos(platform::Machine& machine, uint8_t major = 5);

  // A critical error during the nth request (1-based) of a function; DOS
  // then returns afterCode with carry set, or success when afterCode is 0.
  struct Critical {
    uint8_t function;
    int nth = 1;
    uint8_t code = 0x02;  // drive not ready
    uint16_t afterCode = 0;
  };

  uint8_t major;
  uint16_t extendedError = 0x15;        // what 59h answers
  std::optional<uint16_t> openFailure;  // 3Dh fails with this code
  void raise(const Critical& c) {
    critical = c;
    seen_.clear();
  }
  std::optional<Critical> critical;
  std::map<std::string, std::string> files;  // by the name as given to 3Dh
  std::vector<platform::Regs> requests;      // every request as it came in
  // The registers INT 24h returned to DOS, beside the ones DOS passed in.
  platform::Regs criticalIn, criticalOut;
  bool interruptsOnInHandler = false;

  std::vector<uint8_t> functions() const;                       // AH of every request
  std::vector<uint8_t> functionsAfter(uint8_t function) const;  // after the last one of function
  uint32_t position(uint16_t handle) const { return open_.at(handle).position; }
  bool isOpen(uint16_t handle) const { return open_.count(handle) != 0; }
  size_t openCount() const { return open_.size(); }

 private:
  struct OpenFile {
    std::string* data;
    uint32_t position;
  };
  void service(platform::Regs& r);
  bool answer(platform::Regs& r);
  std::string asciiz(uint16_t segment, uint16_t offset) const;

  platform::Machine& machine_;
  std::map<uint16_t, OpenFile> open_;
  std::map<uint8_t, int> seen_;
};

}  // namespace dostest
