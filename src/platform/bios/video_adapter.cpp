/*
 * Holds what sets the adapters apart as one record of traits each, so that other code asks for a
 * trait instead of testing for a model. Full records are constants, and close variants are copies
 * with one field changed. Records are found by the enum's value, names by searching a list of
 * pairs. statusPortValue keeps no state: it computes the port's bits from the adapter and the
 * number of the read, which the caller counts.
 */
#include "platform/bios/video_adapter.h"

#include <array>
#include <utility>

namespace platform {

namespace {
// Searched in both directions, so each name and each adapter may appear only once. The order is
// free, unlike that of kTraits.
constexpr std::array<std::pair<std::string_view, Adapter>, 11> kNames{{
    {"mda", Adapter::Mda},
    {"hercules", Adapter::Hercules},
    {"cga", Adapter::Cga},
    {"ega", Adapter::EgaColour},
    {"ega-mono", Adapter::EgaMono},
    {"ega-switches", Adapter::EgaColourSwitches},
    {"vga", Adapter::VgaColour},
    {"vga-mono", Adapter::VgaMono},
    {"vga-analog-mono", Adapter::VgaAnalogMonoOnColour},
    {"mcga-mono", Adapter::McgaAnalogMono},
    {"mcga", Adapter::McgaColour},
}};

// Display codes of 1A00h.
constexpr uint8_t kNoDisplay = 0x00, kVgaMonoDisplay = 0x07, kVgaColourDisplay = 0x08, kMcgaMonoDisplay = 0x0B,
                  kMcgaColourDisplay = 0x0C;
// EGA switch settings: an enhanced colour display, a mono display, and a
// colour setting with switches 2 and 3 (bits 1 and 2) on.
constexpr uint8_t kColourSwitches = 0x09, kMonoSwitches = 0x0B, kSwitches2And3 = 0x06;
constexpr uint8_t kMemory256K = 0x03;

// The fields are mono flag, memory, feature bits and switches. Only the switches are a parameter,
// which lets the variant with other switch settings reuse the rest.
constexpr EgaInformation egaColour(uint8_t switches) { return {0, kMemory256K, 0, switches}; }
constexpr EgaInformation egaMono() { return {1, kMemory256K, 0, kMonoSwitches}; }

// One model per value of Adapter, in its order.
constexpr AdapterTraits kMda{.monoController = true,
                             .herculesSync = false,
                             .displayCombination = std::nullopt,
                             .egaInformation = std::nullopt,
                             .charHeight = 14,
                             .textMemory = 0x1000,
                             .fortyColumns = false,
                             .rows43 = false,
                             .rows50 = false};
// 4000h bytes hold four 80x25 pages of 4096 bytes or eight 40x25 pages of 2048.
constexpr AdapterTraits kCga{.monoController = false,
                             .herculesSync = false,
                             .displayCombination = std::nullopt,
                             .egaInformation = std::nullopt,
                             .charHeight = 8,
                             .textMemory = 0x4000,
                             .fortyColumns = true,
                             .rows43 = false,
                             .rows50 = false};
// Answers 12h but not 1A00h, the pair of results by which a program can tell an EGA from a VGA.
// Its 8000h bytes hold eight 80x25 pages.
constexpr AdapterTraits kEgaColour{.monoController = false,
                                   .herculesSync = false,
                                   .displayCombination = std::nullopt,
                                   .egaInformation = egaColour(kColourSwitches),
                                   .charHeight = 14,
                                   .textMemory = 0x8000,
                                   .fortyColumns = true,
                                   .rows43 = true,
                                   .rows50 = false};
// Like the other mono records it has no 40-column text, since mode 7, the one mode of a mono
// controller, is 80 columns wide.
constexpr AdapterTraits kEgaMono{.monoController = true,
                                 .herculesSync = false,
                                 .displayCombination = std::nullopt,
                                 .egaInformation = egaMono(),
                                 .charHeight = 14,
                                 .textMemory = 0x8000,
                                 .fortyColumns = false,
                                 .rows43 = true,
                                 .rows50 = false};
// Answers both 12h and 1A00h, and is one of the two base records with 50 rows.
constexpr AdapterTraits kVgaColour{.monoController = false,
                                   .herculesSync = false,
                                   .displayCombination = DisplayCombination{kVgaColourDisplay, kNoDisplay},
                                   .egaInformation = egaColour(kColourSwitches),
                                   .charHeight = 16,
                                   .textMemory = 0x8000,
                                   .fortyColumns = true,
                                   .rows43 = true,
                                   .rows50 = true};
// Apart from the controller and the 40-column text, it differs from the colour VGA in its display
// code and in the mono flag and switches of its 12h answer.
constexpr AdapterTraits kVgaMono{.monoController = true,
                                 .herculesSync = false,
                                 .displayCombination = DisplayCombination{kVgaMonoDisplay, kNoDisplay},
                                 .egaInformation = egaMono(),
                                 .charHeight = 16,
                                 .textMemory = 0x8000,
                                 .fortyColumns = false,
                                 .rows43 = true,
                                 .rows50 = true};
// The reverse of the EGA: it answers 1A00h but not 12h, and has 25 rows only.
constexpr AdapterTraits kMcga{.monoController = false,
                              .herculesSync = false,
                              .displayCombination = DisplayCombination{kMcgaColourDisplay, kNoDisplay},
                              .egaInformation = std::nullopt,
                              .charHeight = 16,
                              .textMemory = 0x8000,
                              .fortyColumns = true,
                              .rows43 = false,
                              .rows50 = false};

// Takes the record by value, so the base constant stays as it is. The change is a plain function
// pointer, so the lambdas passed in cannot capture anything.
AdapterTraits with(AdapterTraits t, void (*change)(AdapterTraits&)) {
  change(t);
  return t;
}

// Indexed by the enum's value: the order must match Adapter exactly, or a model gets another's
// traits. As with is not constexpr, the table may be filled only at program start, so static
// objects in other source files should not ask for traits while they are being initialised.
const std::array<AdapterTraits, 11> kTraits{{
    kMda,
    with(kMda, [](AdapterTraits& t) { t.herculesSync = true; }),
    kCga,
    kEgaColour,
    kEgaMono,
    with(kEgaColour, [](AdapterTraits& t) { t.egaInformation = egaColour(kSwitches2And3); }),
    kVgaColour,
    kVgaMono,
    // The colour controller with an analog mono display: the BIOS reports the mono display code.
    with(kVgaColour,
         [](AdapterTraits& t) {
           // Only the display code changes. The controller, the video segment and the 12h answer
           // stay those of a colour VGA.
           t.displayCombination = DisplayCombination{kVgaMonoDisplay, kNoDisplay};
         }),
    with(kMcga,
         [](AdapterTraits& t) {
           // Here too the controller stays the colour one; 1A00h alone reveals the mono display.
           t.displayCombination = DisplayCombination{kMcgaMonoDisplay, kNoDisplay};
         }),
    kMcga,
}};
}  // namespace

// The match is exact, including case; an unknown name gives an empty result, not a default
// adapter.
std::optional<Adapter> adapterFromName(std::string_view name) {
  for (const auto& [n, a] : kNames)
    if (n == name) return a;
  return std::nullopt;
}

std::string_view adapterName(Adapter adapter) {
  for (const auto& [n, a] : kNames)
    if (a == adapter) return n;
  return "?";
}

// A value outside the enum makes at throw std::out_of_range. The reference is to the static table,
// so it may be kept.
const AdapterTraits& traitsOf(Adapter adapter) { return kTraits.at(static_cast<size_t>(adapter)); }

// On a VGA, reads 0 to 15 give 00h and 01h in turn, except that read 15 gives 09h. An MDA gives
// 08h and 01h in turn, and a Hercules card 81h at read 15. A 32-bit count that wraps to 0 does not
// disturb the frame, because 16 divides its range.
uint8_t statusPortValue(Adapter adapter, uint32_t readIndex) {
  const uint32_t phase = readIndex % 16;
  const bool retrace = (phase & 1) != 0;
  // Phase 15 is odd, so the vertical retrace always comes with bit 0 set as well.
  const bool verticalRetrace = phase == 15;
  const AdapterTraits& t = traitsOf(adapter);
  uint8_t v = retrace ? 0x01 : 0x00;
  // Tested by model, not by controller: EGA and VGA in mono share port 3BAh with these two cards
  // but take the other branch.
  if (adapter == Adapter::Mda || adapter == Adapter::Hercules) {
    if (!retrace) v |= 0x08;  // video signal on while the beam draws
    if (t.herculesSync && verticalRetrace) v |= 0x80;
  } else if (verticalRetrace) {
    v |= 0x08;
  }
  return v;
}

}  // namespace platform
