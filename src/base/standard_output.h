#pragma once
// A program's answer on standard output (--help, a report) counts only
// once it is out: a full disk or a closed pipe there is a failure too.
#include <optional>
#include <string>

namespace base {

// Flushes standard output (std::cout and stdio); why not all of what was
// written there went out, or nullopt.
std::optional<std::string> standardOutputProblem();

}  // namespace base
