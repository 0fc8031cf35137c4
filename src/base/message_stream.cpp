#include "base/message_stream.h"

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
    if (c == '\n') pass(false);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<size_t>(n));
    if (pending_.find('\n') != std::string::npos) pass(false);
    return n;
  }
  int sync() override {
    pass(false);
    return target_->pubsync();
  }

 private:
  // Sends what is whole; with `all`, the rest too.
  void pass(bool all) {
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
    target_->sputn(out.data(), static_cast<std::streamsize>(out.size()));
    pending_.erase(0, whole);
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

}  // namespace base
