/*
 * Answers INT 21h for the tests from a map of strings. A request is recorded as it arrived,
 * counted by function, perhaps interrupted by an INT 24h, and then answered, with the outcome
 * passed back in the carry flag. Open handles keep a pointer to the file's string and their own
 * position.
 */
#include "program/dos/fake_dos.h"

#include <algorithm>

namespace dostest {

using platform::Regs;

FakeDos::FakeDos(platform::Machine& machine, uint8_t majorVersion) : major(majorVersion), machine_(machine) {
  // The service captures this, so the object must stay at its address while the machine can still
  // reach it through the vector.
  machine_.setVector(0x21, machine_.addService([this](Regs& r) { service(r); }));
}

std::vector<uint8_t> FakeDos::functions() const {
  std::vector<uint8_t> out;
  for (const Regs& r : requests) out.push_back(r.ah());
  return out;
}

std::vector<uint8_t> FakeDos::functionsAfter(uint8_t function) const {
  const std::vector<uint8_t> all = functions();
  // Searching backwards finds the last occurrence, and base() points just past it: 35h, 3Fh, 42h,
  // 25h after 3Fh gives 42h, 25h. If the function never occurred, the whole list comes back.
  const auto last = std::find(all.rbegin(), all.rend(), function);
  return {last.base(), all.end()};
}

std::string FakeDos::asciiz(uint16_t segment, uint16_t offset) const {
  std::string s;
  for (uint8_t c; (c = machine_.memory().read8(segment, static_cast<uint16_t>(offset + s.size()))) != 0;)
    s.push_back(static_cast<char>(c));
  return s;
}

void FakeDos::service(Regs& r) {
  requests.push_back(r);
  const int n = ++seen_[r.ah()];
  // The count runs on past nth, so one raise() fires once; raise() clears the counts to start
  // again at 1.
  if (critical && critical->function == r.ah() && critical->nth == n) {
    criticalIn = Regs{.ax = 0x3800 | 0x02, .bp = 0x1111, .si = 0x2222, .di = critical->code, .es = 0x3333};
    criticalOut = criticalIn;
    machine_.cli();
    machine_.interrupt(0x24, criticalOut);
    interruptsOnInHandler = machine_.interruptsEnabled();
    machine_.sti();
    // With afterCode 0 the request falls through and is answered as usual.
    if (critical->afterCode != 0) {
      r.ax = critical->afterCode;
      r.setCarry(true);
      return;
    }
  }
  r.setCarry(!answer(r));
}

// One request; false with the error code in AX when it fails.
bool FakeDos::answer(Regs& r) {
  platform::Memory& m = machine_.memory();
  const auto fail = [&](uint16_t code) {
    r.ax = code;
    return false;
  };
  switch (r.ah()) {
    case 0x25: machine_.setVector(r.al(), {r.ds, r.dx}); return true;
    case 0x35: {
      const platform::FarPtr v = machine_.vector(r.al());
      r.es = v.segment;
      r.bx = v.offset;
      return true;
    }
    case 0x30: r.ax = major; return true;
    case 0x59: r.ax = extendedError; return true;
    case 0x3B: return true;
    case 0x3D: {
      if (openFailure) return fail(*openFailure);
      const auto f = files.find(asciiz(r.ds, r.dx));
      if (f == files.end()) return fail(2);
      uint16_t handle = 5;  // the lowest free one, as DOS does
      while (open_.count(handle) != 0) ++handle;
      open_[handle] = {&f->second, 0};
      r.ax = handle;
      return true;
    }
    case 0x3E:
      if (open_.erase(r.bx) == 0) return fail(6);
      return true;
    case 0x3F: {
      const auto f = open_.find(r.bx);
      if (f == open_.end()) return fail(6);
      OpenFile& o = f->second;
      const uint32_t size = static_cast<uint32_t>(o.data->size());
      // A position at or past the end must give 0 here, since the unsigned subtraction would wrap.
      // A short read is no failure.
      const uint32_t count = o.position >= size ? 0 : std::min<uint32_t>(r.cx, size - o.position);
      m.writeBlock(r.ds, r.dx, o.data->data() + o.position, count);
      o.position += count;
      r.ax = static_cast<uint16_t>(count);
      return true;
    }
    case 0x42: {
      const auto f = open_.find(r.bx);
      if (f == open_.end()) return fail(6);
      OpenFile& o = f->second;
      // CX:DX is one signed distance: FFFFh:FFFEh moves 2 bytes back.
      const auto distance = static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
      const int64_t base = r.al() == 0 ? 0 : r.al() == 1 ? o.position : static_cast<int64_t>(o.data->size());
      if (r.al() > 2) return fail(1);
      o.position = static_cast<uint32_t>(base + distance);
      r.ax = static_cast<uint16_t>(o.position);
      r.dx = static_cast<uint16_t>(o.position >> 16);
      return true;
    }
    default: return fail(1);
  }
}

}  // namespace dostest
