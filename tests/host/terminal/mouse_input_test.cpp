#include "host/terminal/mouse_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::InputEvent;
using host::KeyDecoder;
using host::MouseReport;
using host::MouseState;
using host::MouseTracker;

std::vector<MouseReport> reportsOf(const std::string& bytes) {
  KeyDecoder d;
  std::vector<MouseReport> out;
  for (const InputEvent& e : d.feed(bytes, 0)) {
    EXPECT_EQ(e.kind, InputEvent::Kind::Mouse);
    out.push_back(e.mouse);
  }
  return out;
}

TEST(MouseReports, SgrAndX10FormsDecode) {
  struct Case {
    std::string bytes;
    int column, row, button;
    bool release, motion;
  };
  const Case cases[] = {
      {"\x1b[<0;3;25M", 3, 25, 0, false, false},        // left press
      {"\x1b[<0;3;25m", 3, 25, 0, true, false},         // left release
      {"\x1b[<2;80;1M", 80, 1, 2, false, false},        // right press
      {"\x1b[<1;10;10M", 10, 10, 1, false, false},      // middle press
      {"\x1b[<32;12;7M", 12, 7, 0, false, true},        // drag with the left button
      {"\x1b[<16;5;5M", 5, 5, 0, false, false},         // Ctrl+click: the modifier is dropped
      {"\x1b[<64;5;5M", 5, 5, 64, false, false},        // wheel
      {"\x1b[<0;300;200M", 300, 200, 0, false, false},  // past 223 columns: only SGR can say so
      {"\x1b[M #9", 3, 25, 0, false, false},            // X10 press: 32+0, 32+3, 32+25
      {"\x1b[M##9", 3, 25, 3, true, false},             // X10 release
  };
  for (const Case& c : cases) {
    const auto r = reportsOf(c.bytes);
    ASSERT_EQ(r.size(), 1u) << c.bytes.substr(1);
    EXPECT_EQ(r[0].column, c.column) << c.bytes.substr(1);
    EXPECT_EQ(r[0].row, c.row) << c.bytes.substr(1);
    EXPECT_EQ(r[0].button, c.button) << c.bytes.substr(1);
    EXPECT_EQ(r[0].release, c.release) << c.bytes.substr(1);
    EXPECT_EQ(r[0].motion, c.motion) << c.bytes.substr(1);
  }
}

TEST(MouseReports, MalformedReportsAreDropped) {
  const std::string cases[] = {
      "\x1b[<0;0;5M",     // column 0
      "\x1b[<0;5M",       // a field missing
      "\x1b[<;5;5M",      // the button missing
      "\x1b[<0;;5M",      // an empty field
      "\x1b[<0;5;5;5M",   // a field too many
      "\x1b[<0;-5;10M",   // a minus sign
      "\x1b[<0;5:1;10M",  // a sub-parameter
      "\x1b[M\x01#9",     // X10 with a control byte for the button
      "\x1b[M  9",        // X10 column 0
  };
  for (const std::string& c : cases) {
    KeyDecoder d;
    auto events = d.feed(c, 0);
    const auto rest = d.expire(KeyDecoder::kEscapeDelayMicros);
    events.insert(events.end(), rest.begin(), rest.end());
    EXPECT_TRUE(events.empty()) << c.substr(1);
  }
}

MouseReport at(int column, int row, int button, bool release = false, bool motion = false) {
  MouseReport r;
  r.column = column;
  r.row = row;
  r.button = button;
  r.release = release;
  r.motion = motion;
  return r;
}

TEST(MouseTracker, CellsBecomeDriverPixelsAndButtonBits) {
  MouseTracker t;
  // Row 25, column 3 in 80 columns: x 16, y 192; left is bit 0.
  EXPECT_EQ(t.apply(at(3, 25, 0), 80, 25), (MouseState{16, 192, 1}));
  // Right pressed as well (bit 1), then the middle (bit 2).
  EXPECT_EQ(t.apply(at(3, 25, 2), 80, 25), (MouseState{16, 192, 3}));
  EXPECT_EQ(t.apply(at(3, 25, 1), 80, 25), (MouseState{16, 192, 7}));
  // A drag moves with the buttons held.
  EXPECT_EQ(t.apply(at(10, 2, 0, false, true), 80, 25), (MouseState{72, 8, 7}));
  // SGR releases name their button.
  EXPECT_EQ(t.apply(at(10, 2, 0, true), 80, 25), (MouseState{72, 8, 6}));
  // An X10 release lets go of everything.
  EXPECT_EQ(t.apply(at(10, 2, 3, true), 80, 25), (MouseState{72, 8, 0}));
  // The wheel is not part of the driver's state.
  EXPECT_FALSE(t.apply(at(1, 1, 64), 80, 25));
}

TEST(MouseTracker, FortyColumnsStepBySixteen) {
  MouseTracker t;
  EXPECT_EQ(t.apply(at(40, 1, 0), 40, 25), (MouseState{624, 0, 1}));
}

TEST(MouseTracker, OffTheScreenMotionGoesToTheEdgeAndPressesDoNothing) {
  MouseTracker t;
  EXPECT_EQ(t.apply(at(5, 5, 0), 80, 25), (MouseState{32, 32, 1}));
  // Below, beside, above: presses change nothing.
  for (const MouseReport& r : {at(5, 38, 0), at(81, 5, 2), at(5, 0, 1)})
    EXPECT_FALSE(t.apply(r, 80, 25)) << r.column << "," << r.row;
  // Motion into the margin (a drag, the X10 form's plain motion) stops at
  // the nearest edge cell, buttons as they were.
  EXPECT_EQ(t.apply(at(5, 26, 0, false, true), 80, 25), (MouseState{32, 192, 1}));
  EXPECT_EQ(t.apply(at(90, 40, 0, false, true), 80, 25), (MouseState{632, 192, 1}));
  EXPECT_EQ(t.apply(at(0, 5, 3, true, true), 80, 25), (MouseState{0, 32, 1}));
  // A release anywhere lets go, where the pointer was.
  EXPECT_EQ(t.apply(at(5, 38, 0, true), 80, 25), (MouseState{0, 32, 0}));
  // X10 release off the screen too.
  t.apply(at(6, 5, 2), 80, 25);
  EXPECT_EQ(t.apply(at(200, 1, 3, true), 80, 25), (MouseState{40, 32, 0}));
}

}  // namespace
