/*
 * Translates between adapter values and their names by searching one table in both directions.
 */
#include "platform/video_adapter.h"

#include <array>
#include <utility>

namespace platform {

namespace {
// Each adapter appears once, so a name and its value convert back and forth without loss. A new
// adapter needs a row here.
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
}  // namespace

// The match is exact, including case; an unknown name gives an empty result.
std::optional<Adapter> adapterFromName(std::string_view name) {
  for (const auto& [n, a] : kNames)
    if (n == name) return a;
  return std::nullopt;
}

std::string_view adapterName(Adapter adapter) {
  for (const auto& [n, a] : kNames)
    if (a == adapter) return n;
  // Reached only for a value with no row in the table.
  return "?";
}

}  // namespace platform
