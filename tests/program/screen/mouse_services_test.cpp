#include <gtest/gtest.h>

#include "program/screen/screen_fixture.h"

namespace {

using platform::MouseSetup;
using screen_test::Toolkit;
using screen_test::withAdapter;

TEST(MouseServices, WithADriver) {
  Toolkit t;
  EXPECT_EQ(t.resetMouse(), -1);
  EXPECT_EQ(t.s.mousePresent(), 0xFF);
  t.m().mouse()->setState(312, 96, 0xFFFF);
  int16_t x = 0, y = 0, buttons = 0;
  t.s.MouseReadState(x, y, buttons);
  EXPECT_EQ(x, 312);
  EXPECT_EQ(y, 96);
  EXPECT_EQ(buttons, 7);  // only the three button bits
  t.s.MouseShowCursor();
  EXPECT_EQ(t.m().mouse()->visibility(), 0);
  t.s.MouseHideCursor();
  EXPECT_EQ(t.m().mouse()->visibility(), -1);
}

// Without a driver that answers, the reset gives 0 and no later routine
// calls INT 33h; without any driver not even the reset does.
struct NoMouseCase {
  MouseSetup setup;
  int callsByReset;
};

class NoMouse : public ::testing::TestWithParam<NoMouseCase> {};

TEST_P(NoMouse, BehavesAsWithoutAMouse) {
  Toolkit t(withAdapter(platform::Adapter::VgaColour, GetParam().setup));
  int calls = 0;
  const platform::FarPtr handler = t.m().vector(0x33);
  t.m().attachService(handler, [&](platform::Regs&) { ++calls; });  // answers nothing
  t.m().memory().write16(0, 0xCC, handler.offset);
  EXPECT_EQ(t.resetMouse(), 0);
  EXPECT_EQ(t.s.mousePresent(), 0);
  EXPECT_EQ(calls, GetParam().callsByReset);
  int16_t x = 5, y = 5, buttons = 5;
  t.s.MouseHideCursor();
  t.s.MouseShowCursor();
  t.s.MouseReadState(x, y, buttons);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(buttons, 0);
  EXPECT_EQ(calls, GetParam().callsByReset);
}

INSTANTIATE_TEST_SUITE_P(Setups, NoMouse,
                         ::testing::Values(NoMouseCase{MouseSetup::None, 0}, NoMouseCase{MouseSetup::Silent, 1}),
                         [](const auto& p) { return p.param.setup == MouseSetup::None ? "none" : "silent"; });

// A segment of 0 means no driver even when the offset points somewhere.
TEST(MouseServices, ZeroSegmentWithAnOffsetIsNoDriver) {
  Toolkit t(withAdapter(platform::Adapter::VgaColour, MouseSetup::None));
  t.m().memory().write16(0, 0xCC, 0x1234);
  int calls = 0;
  t.m().attachService({0, 0x1234}, [&](platform::Regs& r) {
    ++calls;
    r.ax = 0xFFFF;
  });
  EXPECT_EQ(t.resetMouse(), 0);
  EXPECT_EQ(calls, 0);
}

}  // namespace
