#include "base/message_stream.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "base/utf8.h"

namespace base {

// Holds what was written until a line ends or the stream is flushed, and
// a character cut between two writes until its last byte comes.
class MessageStream::Filter : public std::streambuf {
 public:
  Filter(std::streambuf* target, Charset charset) : target_(target), charset_(charset) {}
  ~Filter() override { pass(true); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (c == '\n' && !pass(false)) return traits_type::eof();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<size_t>(n));
    if (pending_.find('\n') != std::string::npos && !pass(false)) return 0;
    return n;
  }
  int sync() override { return pass(false) && target_->pubsync() == 0 ? 0 : -1; }

 private:
  // Sends what is whole (with `all`, the rest too); false when the stream
  // below took less.
  bool pass(bool all) {
    size_t whole = pending_.size();
    if (!all) {
      for (size_t i = 0; i < pending_.size();) {
        const Utf8Step step = utf8Step(std::string_view(pending_).substr(i));
        if (step.kind == Utf8Step::Truncated) {
          whole = i;
          break;
        }
        i += step.length;
      }
    }
    const std::string out = terminalText(std::string_view(pending_).substr(0, whole), charset_);
    pending_.erase(0, whole);
    return target_->sputn(out.data(), static_cast<std::streamsize>(out.size())) ==
           static_cast<std::streamsize>(out.size());
  }

  std::streambuf* target_;
  Charset charset_;
  std::string pending_;
};

MessageStream::MessageStream(std::ostream& stream, Charset charset)
    : stream_(stream), filter_(std::make_unique<Filter>(stream.rdbuf(), charset)), original_(stream.rdbuf()) {
  stream_.rdbuf(filter_.get());
}

MessageStream::~MessageStream() {
  stream_.flush();
  stream_.rdbuf(original_);
  filter_.reset();
  original_->pubsync();
}

LocaleStreams::LocaleStreams() : charset_(localeCharset()), errors_(std::cerr, charset_) {
  if (isatty(STDOUT_FILENO)) reports_.emplace(std::cout, charset_);
}

}  // namespace base
