/*
 * Checks how the toolkit finds out which display adapter it runs on: the resulting code, video
 * segment and snow port, and the probes made on the way. The answers come either from an adapter
 * model or from a small INT 10h service put in place of the BIOS. They have to be in place before
 * VideoInit, which keeps its first result. BIOS calls and port reads are recorded to show which
 * probes ran.
 */
#include <gtest/gtest.h>

#include <optional>

#include "program/screen/screen_fixture.h"

namespace {

using platform::Adapter;
using screen_test::Toolkit;
using screen_test::withAdapter;

// What one adapter model must lead to; a snowPort of 0 means that no port is kept, and in the
// table below only the CGA has one.
struct Detection {
  Adapter adapter;
  int16_t code;
  uint16_t segment;
  uint16_t snowPort;
};

class AdapterDetection : public ::testing::TestWithParam<Detection> {};

TEST_P(AdapterDetection, GivesTheCodeSegmentAndSnowPort) {
  const Detection d = GetParam();
  Toolkit t(withAdapter(d.adapter));
  EXPECT_EQ(t.s.VideoInit(), d.code);
  EXPECT_EQ(t.s.adapterCode(), d.code);
  EXPECT_EQ(t.s.videoSegment(), d.segment);
  EXPECT_EQ(t.s.snowPort(), d.snowPort);
}

INSTANTIATE_TEST_SUITE_P(
    EveryModel, AdapterDetection,
    ::testing::Values(Detection{Adapter::Mda, 1, 0xB000, 0}, Detection{Adapter::Hercules, 2, 0xB000, 0},
                      Detection{Adapter::Cga, 3, 0xB800, 0x3DA}, Detection{Adapter::EgaMono, 4, 0xB000, 0},
                      Detection{Adapter::EgaColour, 5, 0xB800, 0}, Detection{Adapter::VgaMono, 6, 0xB000, 0},
                      Detection{Adapter::VgaColour, 7, 0xB800, 0}, Detection{Adapter::McgaAnalogMono, 8, 0xB800, 0},
                      Detection{Adapter::McgaColour, 9, 0xB800, 0},
                      Detection{Adapter::EgaColourSwitches, 10, 0xB800, 0},
                      Detection{Adapter::VgaAnalogMonoOnColour, 11, 0xB800, 0}),
    [](const auto& p) { return harness::adapterTestName(p.param.adapter); });

// The probes in their order: the INT 10h functions asked for, and the
// reads of the monochrome status port (the first and up to 32,768 more).
struct Probes {
  Adapter adapter;
  std::vector<uint16_t> functions;  // AX of each INT 10h call
  // The Hercules poll ends before its limit, so its count is given as a range, while 32,769 is the
  // first read plus a poll that ran to its end.
  int monoStatusReads;              // -1: at least 2 and fewer than 32,769
};

TEST(VideoInit, ProbesInOrder) {
  const std::vector<Probes> cases{
      {Adapter::Mda, {0x1A00, 0x1200}, 32769},     {Adapter::Hercules, {}, -1},
      {Adapter::Cga, {0x1A00, 0x1200, 0x1A00}, 0}, {Adapter::EgaColour, {0x1A00, 0x1200}, 0},
      {Adapter::EgaMono, {0x1A00, 0x1200}, 32769}, {Adapter::VgaColour, {0x1A00}, 0},
      {Adapter::VgaMono, {0x1A00}, 32769},         {Adapter::McgaColour, {0x1A00, 0x1200, 0x1A00}, 0},
  };
  for (const Probes& c : cases) {
    Toolkit t(withAdapter(c.adapter));
    std::vector<uint16_t> functions;
    // Vector 7Fh keeps the BIOS entry so that the recorder can pass each call on; an INT 10h from
    // the recorder would reach the recorder again.
    t.m().setVector(0x7F, t.m().vector(0x10));  // the BIOS, reached by the recorder
    t.m().setVector(0x10, t.m().addService([&](platform::Regs& r) {
      // AX is noted before the call goes on, because the BIOS may put its answer in the same
      // register.
      functions.push_back(r.ax);
      t.m().interrupt(0x7F, r);
    }));
    t.m().startTrace();
    t.s.VideoInit();
    int monoReads = 0;
    for (const auto& e : t.m().stopTrace()) {
      ASSERT_EQ(e.kind, platform::TraceEvent::Kind::PortRead);
      if (e.where == 0x3BA) ++monoReads;
    }
    const std::string name(platform::adapterName(c.adapter));
    EXPECT_EQ(functions, c.functions) << name;
    if (c.monoStatusReads < 0) {
      EXPECT_GE(monoReads, 2) << name;
      EXPECT_LT(monoReads, 32769) << name;
    } else {
      EXPECT_EQ(monoReads, c.monoStatusReads) << name;
    }
  }
}

// BIOS answers that no adapter model gives, for the branches between them.
TEST(VideoInit, DecidesOnTheBiosAnswers) {
  struct Case {
    const char* name;
    bool monoController;
    std::optional<uint8_t> activeDisplay;  // 1A00h answers with this in BL; none: not supported
    // 0106h stands for BH = 1 and CL = 6: BH tells the mode, 0 for colour and 1 for mono, and CL
    // carries the switch bits.
    std::optional<uint16_t> egaBhCl;       // 12h answers BH:CL; none: no EGA BIOS
    int16_t code;
    uint16_t segment, snowPort;
  };
  const Case cases[] = {
      {"VgaColourDisplayOnTheMonoController", true, 0x08, std::nullopt, 6, 0xB000, 0},
      {"VgaMonoDisplayOnTheColourController", false, 0x07, std::nullopt, 11, 0xB800, 0},
      {"OtherDisplayCodeGoesOnToTheEgaProbe", false, 0x04, 0x0009, 5, 0xB800, 0},
      {"OneSwitchBitIsNotEnough", false, std::nullopt, 0x0002, 5, 0xB800, 0},
      {"SwitchBitsInColourMode", false, std::nullopt, 0x0006, 10, 0xB800, 0},
      {"SwitchBitsInMonoModeOnTheMonoController", true, std::nullopt, 0x0106, 1, 0xB000, 0},
      {"SwitchBitsInMonoModeOnTheColourController", false, std::nullopt, 0x0106, 3, 0xB800, 0x3DA},
      {"SwitchBitsInMonoModeWithACombination", false, 0x0B, 0x0106, 8, 0xB800, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Toolkit t(withAdapter(Adapter::Cga));
    // The word at 40h:63h is the CRT controller's port, 3B4h for mono and 3D4h for colour, so one
    // machine can play both.
    t.m().memory().write16(0x40, 0x63, c.monoController ? 0x3B4 : 0x3D4);
    t.m().setVector(0x10, t.m().addService([&](platform::Regs& r) {
      // AL = 1Ah is the sign that function 1A00h exists; without an answer AX comes back as it
      // went in, with AL = 0.
      if (r.ax == 0x1A00 && c.activeDisplay) {
        r.setAl(0x1A);
        r.setBl(*c.activeDisplay);
      }
      if (r.ah() == 0x12 && r.bl() == 0x10 && c.egaBhCl) {
        r.setBh(static_cast<uint8_t>(*c.egaBhCl >> 8));
        // An EGA BIOS overwrites the 10h in BL, which is how a caller knows that the function
        // answered.
        r.setBl(0x03);
        r.setCl(static_cast<uint8_t>(*c.egaBhCl));
      }
    }));
    EXPECT_EQ(t.s.VideoInit(), c.code);
    EXPECT_EQ(t.s.videoSegment(), c.segment);
    EXPECT_EQ(t.s.snowPort(), c.snowPort);
  }
}

TEST(VideoInit, StateIsEmptyUntilTheFirstCall) {
  Toolkit t;
  EXPECT_EQ(t.s.adapterCode(), 0);
  EXPECT_EQ(t.s.videoSegment(), 0);
  EXPECT_EQ(t.s.snowPort(), 0);
}

TEST(VideoInit, SecondCallKeepsTheStateAndProbesNothing) {
  Toolkit t;  // VGA colour
  ASSERT_EQ(t.s.VideoInit(), 7);
  // The hardware now answers as a monochrome card without a VGA BIOS.
  int int10Calls = 0;
  t.m().setVector(0x10, t.m().addService([&](platform::Regs&) { ++int10Calls; }));
  t.m().memory().write16(0x40, 0x63, 0x3B4);
  t.m().startTrace();
  EXPECT_EQ(t.s.VideoInit(), 7);
  EXPECT_TRUE(t.m().stopTrace().empty());
  EXPECT_EQ(int10Calls, 0);
  EXPECT_EQ(t.s.videoSegment(), 0xB800);
  EXPECT_EQ(t.s.snowPort(), 0);
}

TEST(VideoInit, DrawingRoutinesDetectFirst) {
  Toolkit t(withAdapter(Adapter::Hercules));
  // No VideoInit comes before this, so the code 2 shows that PaintRect ran the detection itself.
  t.s.PaintRect(1, 1, 1, 1, 0x70);
  EXPECT_EQ(t.s.adapterCode(), 2);
  EXPECT_EQ(t.h.attributeAt(1, 1), 0x70);
}

}  // namespace
