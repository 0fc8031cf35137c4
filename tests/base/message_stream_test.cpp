#include "base/message_stream.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(MessageStream, WhatIsWrittenGoesOutByTheRule) {
  std::ostringstream sink;
  {
    base::MessageStream messages(sink, base::Charset::Ascii);
    sink << "Caf\xC3";  // a character cut between two writes
    EXPECT_EQ(sink.str(), "");
    sink << "\xA9 \xE2\x80\xAE\n" << std::flush;
    EXPECT_EQ(sink.str(), "Cafe \\u202E\n");
    sink << "\xE2\x80";  // cut short for good
  }
  EXPECT_EQ(sink.str(), "Cafe \\u202E\n\\xE2\\x80");
  sink << "\xC3\xA9";  // the stream's own again
  EXPECT_EQ(sink.str(), "Cafe \\u202E\n\\xE2\\x80\xC3\xA9");
}

}  // namespace
