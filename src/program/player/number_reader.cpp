/*
 * Turns typed text into a double. Reader hides the blanks, so the parsing above it sees one
 * unbroken run of characters. ReadNumber then either sums up a radix integer itself or gathers a
 * cleaned decimal string for from_chars. No input is reported as an error: unusable text yields 0.
 */
#include "program/player/number_reader.h"

#include <charconv>
#include <limits>
#include <string>

namespace player {

namespace {

bool skipped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters of the text without the ones that are skipped.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  // Moves past skipped characters but not past the one it returns, so repeated calls agree. The
  // zero at the end matches no digit, sign or letter and so stops every loop. Call it before
  // next(), which steps over one raw character.
  char peek() {
    while (at_ < text_.size() && skipped(text_[at_])) ++at_;
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  void next() { ++at_; }
  bool take(char c) {
    if (peek() != c) return false;
    next();
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Above both radixes, so one comparison ends the loop for a foreign character and for an 8 in
  // octal alike.
  return 99;
}

// &H1F runs 1, then 1 * 16 + 15 = 31; no digits at all give 0.
double ReadRadix(Reader& in, int radix) {
  double value = 0;  // exact up to 2^53, past the range any caller keeps
  for (int d = digitValue(in.peek()); d < radix; d = digitValue(in.peek())) {
    value = value * radix + d;
    in.next();
  }
  return value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void TakeDigits(Reader& in, std::string& out) {
  while (isDigit(in.peek())) {
    out += in.peek();
    in.next();
  }
}

}  // namespace

double ReadNumber(std::string_view text) {
  Reader in(text);
  if (in.take('&')) {
    if (in.take('H') || in.take('h')) return ReadRadix(in, 16);
    if (in.take('O') || in.take('o')) return ReadRadix(in, 8);
    return ReadRadix(in, 8);
  }
  bool negative = false;
  if (in.peek() == '-' || in.peek() == '+') {
    // The sign is kept aside because from_chars does not accept a plus.
    negative = in.peek() == '-';
    in.next();
  }
  std::string number;
  TakeDigits(in, number);
  if (in.take('.')) {
    number += '.';
    TakeDigits(in, number);
  }
  // Catches a lone sign or point before any exponent is looked at.
  if (number.find_first_of("0123456789") == std::string::npos) return 0;
  bool tiny = false;  // a negative exponent: a value out of range is 0
  const char e = in.peek();
  if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
    in.next();
    // D becomes e, the only exponent letter from_chars knows.
    std::string exponent = "e";
    if (in.peek() == '-' || in.peek() == '+') {
      exponent += in.peek();
      in.next();
    }
    const size_t before = exponent.size();
    TakeDigits(in, exponent);
    // An exponent without digits is dropped, so "5E" reads as 5.
    if (exponent.size() > before) number += exponent;
    tiny = exponent.size() > 1 && exponent[1] == '-';
  }
  // from_chars, not strtod: the point is a point whatever the locale.
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  // from_chars leaves the value untouched when out of range, so it is chosen here: 1E-999 gives 0,
  // 1E999 infinity.
  if (error == std::errc::result_out_of_range) value = tiny ? 0 : std::numeric_limits<double>::infinity();
  return negative ? -value : value;
}

}  // namespace player
