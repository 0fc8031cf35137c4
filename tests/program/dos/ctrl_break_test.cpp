/*
 * Follows two pieces of toolkit state: the owner of vector 23h while IgnoreCtrlBreak is switched
 * by its argument, and the single error number that both LastDosFailed and LastDosError answer
 * from.
 */
#include <gtest/gtest.h>

#include "program/dos/toolkit.h"
#include "platform/memory_map.h"

namespace dos {
namespace {

TEST(IgnoreCtrlBreak, PointsInt23AtAHandlerThatReturnsAndCanGiveItBack) {
  platform::Machine machine;
  // What DOS had on INT 23h: a handler that would end the program.
  const platform::FarPtr dosHandler = machine.addService([&](platform::Regs&) { machine.terminate(0); });
  // This has to be in place before the first IgnoreCtrlBreak(0), because the vector found then is
  // the one later given back.
  machine.setVector(0x23, dosHandler);
  DosToolkit toolkit(machine, platform::kProgramSegment);

  toolkit.IgnoreCtrlBreak(0);
  EXPECT_EQ(machine.vector(0x23), toolkit.breakHandlerAddress());
  platform::Regs regs{.ax = 0x1234, .bx = 0x5678};
  const platform::Regs before = regs;
  EXPECT_NO_THROW(machine.interrupt(0x23, regs));
  EXPECT_EQ(regs, before);

  toolkit.IgnoreCtrlBreak(1);
  EXPECT_EQ(machine.vector(0x23), dosHandler);
  toolkit.IgnoreCtrlBreak(0);  // the saved vector is kept, not read again
  // -1 gives the vector back just as 1 did.
  toolkit.IgnoreCtrlBreak(-1);
  EXPECT_EQ(machine.vector(0x23), dosHandler);
}

TEST(DosErrorState, SetDosErrorDrivesBothQueries) {
  platform::Machine machine;
  DosToolkit toolkit(machine, platform::kProgramSegment);
  EXPECT_EQ(toolkit.LastDosFailed(), 0);
  toolkit.SetDosError(71);
  EXPECT_EQ(toolkit.LastDosFailed(), -1);
  EXPECT_EQ(toolkit.LastDosError(), 71);
  toolkit.SetDosError(0);
  EXPECT_EQ(toolkit.LastDosFailed(), 0);
  EXPECT_EQ(toolkit.LastDosError(), 0);
}

}  // namespace
}  // namespace dos
