/*
 * Flushes std::cout before stdio and turns a failure, even an earlier one kept in the stream
 * flags, into a message.
 */
#include "base/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace base {

std::optional<std::string> standardOutputProblem() {
  errno = 0;
  std::cout.flush();
  const int flushed = std::fflush(stdout);
  const int error = errno;
  if (flushed == 0 && !std::ferror(stdout) && !std::cout.fail()) return std::nullopt;
  return std::string("cannot write the output: ") + (error != 0 ? std::strerror(error) : "it was not all written");
}

}  // namespace base
