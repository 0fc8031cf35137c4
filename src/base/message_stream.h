#pragma once
// Standard error as the user's terminal can show it: while a
// MessageStream lives, everything written to its stream (every message of
// the program, whichever path wrote it) goes out through terminalText.
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>

#include "base/message_text.h"

namespace base {

class MessageStream {
 public:
  MessageStream(std::ostream& stream, Charset charset);
  ~MessageStream();
  MessageStream(const MessageStream&) = delete;
  MessageStream& operator=(const MessageStream&) = delete;

 private:
  class Filter;
  std::ostream& stream_;
  std::unique_ptr<Filter> filter_;
  std::streambuf* original_;
};

// What a program of ours writes for the user by the locale's rule, while
// this lives: standard error always, standard output where it is a
// terminal (a report piped on to a file or program stays as it is).
class LocaleStreams {
 public:
  LocaleStreams();

 private:
  Charset charset_;
  MessageStream errors_;
  std::optional<MessageStream> reports_;
};

}  // namespace base
