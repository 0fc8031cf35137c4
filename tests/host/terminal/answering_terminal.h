#pragma once
// A terminal's side of the queries a program sends it: what it answers
// (xterm answers every one; a plainer terminal only device attributes,
// which every terminal answers), and the two settings the queries are
// about, kept as the terminal keeps them: the cursor's shape (DECSCUSR)
// and xterm's metaSendsEscape (private mode 1036). Everything else the
// program sends is passed over.
#include <string>
#include <string_view>

namespace hosttest {

class AnsweringTerminal {
 public:
  enum class Kind { Xterm, OnlyAttributes };

  AnsweringTerminal(Kind kind, int cursorShape, bool metaSendsEscape)
      : kind_(kind), cursorShape_(cursorShape), metaSendsEscape_(metaSendsEscape) {}

  // Takes what the program sent (a sequence cut at the end waits for the
  // rest); returns what the terminal answers to it, in order.
  std::string feed(std::string_view bytes) {
    carry_.append(bytes);
    std::string answers;
    size_t i = 0;
    while (i < carry_.size()) {
      if (carry_[i] != '\x1b') {
        ++i;
        continue;
      }
      const size_t end = sequenceEnd(i);
      if (end == std::string::npos) break;
      answers += act(std::string_view(carry_).substr(i, end - i));
      i = end;
    }
    carry_.erase(0, i);
    return answers;
  }

  int cursorShape() const { return cursorShape_; }
  bool metaSendsEscape() const { return metaSendsEscape_; }
  // How many times each was asked.
  int cursorQueries() const { return cursorQueries_; }
  int metaQueries() const { return metaQueries_; }
  int attributeQueries() const { return attributeQueries_; }

 private:
  // Where the sequence at `at` ends; npos when its end has not come yet.
  size_t sequenceEnd(size_t at) const {
    if (at + 1 >= carry_.size()) return std::string::npos;
    const char kind = carry_[at + 1];
    if (kind == 'P') {  // a device control string, to ESC backslash
      const size_t st = carry_.find("\x1b\\", at + 2);
      return st == std::string::npos ? st : st + 2;
    }
    if (kind == '[') {  // parameters and intermediates, then a final byte
      for (size_t j = at + 2; j < carry_.size(); ++j)
        if (carry_[j] >= 0x40 && carry_[j] <= 0x7E) return j + 1;
      return std::string::npos;
    }
    if (kind == '(' || kind == ')') return at + 3 <= carry_.size() ? at + 3 : std::string::npos;  // a character set
    return at + 2;
  }

  std::string act(std::string_view s) {
    if (s == "\x1bP$q q\x1b\\") {
      ++cursorQueries_;
      if (kind_ == Kind::Xterm) return "\x1bP1$r" + std::to_string(cursorShape_) + " q\x1b\\";
      return "";
    }
    if (s.size() < 3 || s[1] != '[') return "";
    const std::string_view body = s.substr(2, s.size() - 3);
    const char final = s.back();
    if (final == 'c' && body.empty()) {
      ++attributeQueries_;
      return "\x1b[?64;1;2;6;22c";
    }
    if (final == 'p' && body == "?1036$") {
      ++metaQueries_;
      if (kind_ == Kind::Xterm) return std::string("\x1b[?1036;") + (metaSendsEscape_ ? "1" : "2") + "$y";
      return "";
    }
    if ((final == 'h' || final == 'l') && !body.empty() && body[0] == '?') {
      // Private modes, ';'-separated: only 1036 is kept.
      size_t from = 1;
      while (from <= body.size()) {
        const size_t semi = std::min(body.find(';', from), body.size());
        if (body.substr(from, semi - from) == "1036") metaSendsEscape_ = final == 'h';
        from = semi + 1;
      }
      return "";
    }
    if (final == 'q' && !body.empty() && body.back() == ' ') {
      const std::string_view digits = body.substr(0, body.size() - 1);
      cursorShape_ = digits.empty() ? 0 : std::stoi(std::string(digits));
    }
    return "";
  }

  Kind kind_;
  int cursorShape_;
  bool metaSendsEscape_;
  int cursorQueries_ = 0, metaQueries_ = 0, attributeQueries_ = 0;
  std::string carry_;
};

}  // namespace hosttest
