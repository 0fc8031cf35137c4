#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using host::InputEvent;
using host::KeyDecoder;

// Events from bytes that came all at once (or a byte at a time), with the
// Esc delay passed after.
std::vector<InputEvent> eventsOf(const std::string& bytes, bool byteWise = false) {
  KeyDecoder d;
  std::vector<InputEvent> events;
  for (size_t at = 0; at < bytes.size(); at += byteWise ? 1 : bytes.size()) {
    const auto some = d.feed(std::string_view(bytes).substr(at, byteWise ? 1 : bytes.size()), 1'000'000);
    events.insert(events.end(), some.begin(), some.end());
  }
  auto rest = d.expire(1'000'000 + KeyDecoder::kEscapeDelayMicros);
  events.insert(events.end(), rest.begin(), rest.end());
  return events;
}

// The keys of those bytes; the terminal's replies among them are no keys.
std::vector<uint16_t> keysOf(const std::string& bytes) {
  std::vector<uint16_t> keys;
  for (const InputEvent& e : eventsOf(bytes)) {
    if (e.kind == InputEvent::Kind::Reply) continue;
    EXPECT_EQ(e.kind, InputEvent::Kind::Key) << "for bytes of length " << bytes.size();
    keys.push_back(e.key);
  }
  return keys;
}

struct KeyCase {
  const char* terminal;
  std::string bytes;
  std::vector<uint16_t> keys;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, GivesTheBiosKeyWords) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(keysOf(c.bytes), c.keys) << c.terminal;
}

const std::string E = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        // Plain bytes.
        KeyCase{"letters with US scan codes", "aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}},
        KeyCase{"punctuation",
                "-=[];'`\\,./",
                {0x0C2D, 0x0D3D, 0x1A5B, 0x1B5D, 0x273B, 0x2827, 0x2960, 0x2B5C, 0x332C, 0x342E, 0x352F}},
        KeyCase{"shifted punctuation", "!@~|?", {0x0221, 0x0340, 0x297E, 0x2B7C, 0x353F}},
        KeyCase{"Enter, Tab, both Backspaces", "\r\t\x7f\x08", {0x1C0D, 0x0F09, 0x0E08, 0x0E08}},
        KeyCase{"Ctrl+C is a key", "\x03", {0x2E03}}, KeyCase{"Ctrl+A, Ctrl+Z", "\x01\x1a", {0x1E01, 0x2C1A}},
        KeyCase{"lone Esc after the delay", E, {0x011B}}, KeyCase{"Esc Esc", E + E, {0x011B, 0x011B}},
        // Alt as an Esc prefix (xterm's metaSendsEscape, PuTTY, the Linux console).
        KeyCase{"Alt+C, Alt+R, Alt+X", E + "c" + E + "r" + E + "X", {0x2E00, 0x1300, 0x2D00}},
        KeyCase{"Alt+1, Alt+0", E + "1" + E + "0", {0x7800, 0x8100}},
        // xterm cursor keys, normal and application mode, and with modifiers.
        KeyCase{"xterm CSI arrows", E + "[A" + E + "[B" + E + "[C" + E + "[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
        KeyCase{"SS3 arrows", E + "OA" + E + "OB" + E + "OC" + E + "OD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
        KeyCase{"xterm Home/End", E + "[H" + E + "[F" + E + "OH" + E + "OF", {0x4700, 0x4F00, 0x4700, 0x4F00}},
        KeyCase{"Ctrl+Left/Right/Home/End",
                E + "[1;5D" + E + "[1;5C" + E + "[1;5H" + E + "[1;5F",
                {0x7300, 0x7400, 0x7700, 0x7500}},
        KeyCase{"Shift+Up is Up", E + "[1;2A", {0x4800}},
        KeyCase{"tilde keys",
                E + "[2~" + E + "[3~" + E + "[5~" + E + "[6~" + E + "[1~" + E + "[4~",
                {0x5200, 0x5300, 0x4900, 0x5100, 0x4700, 0x4F00}},
        KeyCase{"rxvt Home/End", E + "[7~" + E + "[8~", {0x4700, 0x4F00}},
        KeyCase{"Ctrl+PgUp/PgDn", E + "[5;5~" + E + "[6;5~", {0x8400, 0x7600}},
        // Function keys in every form.
        KeyCase{"xterm F1-F4 (SS3)", E + "OP" + E + "OQ" + E + "OR" + E + "OS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
        KeyCase{"vt220 F1-F5 tilde",
                E + "[11~" + E + "[12~" + E + "[13~" + E + "[14~" + E + "[15~",
                {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
        KeyCase{"F6-F10",
                E + "[17~" + E + "[18~" + E + "[19~" + E + "[20~" + E + "[21~",
                {0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
        KeyCase{"Linux console F1-F5", E + "[[A" + E + "[[B" + E + "[[E", {0x3B00, 0x3C00, 0x3F00}},
        KeyCase{"xterm Shift/Ctrl/Alt+F1", E + "[1;2P" + E + "[1;5P" + E + "[1;3P", {0x5400, 0x5E00, 0x6800}},
        KeyCase{"Shift+F10, Alt+F10", E + "[21;2~" + E + "[21;3~", {0x5D00, 0x7100}},
        KeyCase{"rxvt Shift+F1, Ctrl+F1", E + "[11$" + E + "[11^", {0x5400, 0x5E00}},
        KeyCase{"F11 and F12 are not on this keyboard", E + "[23~" + E + "[24~", {}},
        KeyCase{"Shift+Tab", E + "[Z", {0x0F00}},
        KeyCase{"keypad 5", E + "[E" + E + "OE" + E + "[G", {0x4C00, 0x4C00, 0x4C00}},
        KeyCase{"keypad application mode",
                E + "OM" + E + "Ok" + E + "Om" + E + "Oj" + E + "Oq",
                {0x1C0D, 0x4E2B, 0x4A2D, 0x372A, 0x4F31}},
        // kitty's CSI u and xterm's modifyOtherKeys.
        KeyCase{"kitty Ctrl+C, Alt+X", E + "[99;5u" + E + "[120;3u", {0x2E03, 0x2D00}},
        KeyCase{"kitty Esc, Enter, Tab, Backspace",
                E + "[27u" + E + "[13u" + E + "[9u" + E + "[127u",
                {0x011B, 0x1C0D, 0x0F09, 0x0E08}},
        KeyCase{"kitty Shift+Tab and Shift+a", E + "[9;2u" + E + "[97;2u", {0x0F00, 0x1E41}},
        KeyCase{"kitty key release is no key", E + "[97;1:3u", {}},
        KeyCase{"modifyOtherKeys Ctrl+R", E + "[27;5;114~", {0x1312}},
        // Replies and reports that are no keys.
        KeyCase{"focus and device replies", E + "[I" + E + "[O" + E + "[?1;2c" + E + "[>0;95;0c", {}},
        KeyCase{"replies to queries", E + "P1$r2 q" + E + "\\" + E + "[?1036;2$y" + E + "P>|xterm(390)" + E + "\\", {}},
        // UTF-8 characters that code page 437 has, and one it has not.
        KeyCase{"UTF-8 to code page 437", "\xc3\xa9\xe2\x94\x80\xc2\xbd", {0x0082, 0x00C4, 0x00AB}},
        KeyCase{"a character code page 437 lacks",
                "\xe2\x82\xac"
                "a",
                {0x1E61}},
        KeyCase{"a broken UTF-8 byte is dropped",
                "\xa9"
                "b",
                {0x3062}},
        KeyCase{"an overlong slash is no slash",
                "\xe0\x80\xaf"
                "b",
                {0x3062}},
        // Esc at a timeout: the bytes after an unfinished sequence are keys.
        KeyCase{"Esc [ unfinished", E + "[", {0x011B, 0x1A5B}}),
    [](const ::testing::TestParamInfo<KeyCase>& caseInfo) {
      std::string name;
      for (const char* c = caseInfo.param.terminal; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(KeyDecoder, EscWaitsForTheDelayBeforeItIsAKey) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed(E, 0).empty());
  ASSERT_TRUE(d.deadline());
  EXPECT_EQ(*d.deadline(), KeyDecoder::kEscapeDelayMicros);
  EXPECT_TRUE(d.expire(KeyDecoder::kEscapeDelayMicros - 1).empty());
  const auto e = d.expire(KeyDecoder::kEscapeDelayMicros);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].key, 0x011B);
  EXPECT_FALSE(d.deadline());
}

TEST(KeyDecoder, EscAndALetterWithinTheDelayAreAlt) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed(E, 0).empty());
  const auto e = d.feed("x", 5'000);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].key, 0x2D00);
}

TEST(KeyDecoder, EscAndALetterAfterTheDelayAreTwoKeys) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed(E, 0).empty());
  const auto e = d.feed("x", KeyDecoder::kEscapeDelayMicros + 1);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].key, 0x011B);
  EXPECT_EQ(e[1].key, 0x2D78);
}

TEST(KeyDecoder, AKeySplitOverASlowLinkStaysOneKey) {
  // "Esc O" and "P" 80 ms apart, as a remote shell may deliver F1.
  KeyDecoder d;
  EXPECT_TRUE(d.feed(E + "O", 0).empty());
  EXPECT_TRUE(d.expire(80'000).empty());
  const auto e = d.feed("P", 80'000);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].key, 0x3B00);
  // A shorter delay, as ESCDELAY may ask: Alt+Shift+O, then P.
  KeyDecoder quick(10'000);
  EXPECT_TRUE(quick.feed(E + "O", 0).empty());
  ASSERT_EQ(quick.deadline(), 10'000u);
  const auto split = quick.feed("P", 80'000);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].key, 0x1800);
  EXPECT_EQ(split[1].key, 0x1950);
}

TEST(KeyDecoder, EscDelayComesFromEscdelayInMilliseconds) {
  const struct {
    const char* value;
    uint64_t micros;
  } cases[] = {
      {nullptr, KeyDecoder::kEscapeDelayMicros},
      {"", KeyDecoder::kEscapeDelayMicros},
      {"25", 25'000},
      {"0", 0},
      {"-5", KeyDecoder::kEscapeDelayMicros},
      {"12ms", KeyDecoder::kEscapeDelayMicros},
      {"99999999999999999999999", host::kMaxEscapeDelayMillis * 1000},
  };
  for (const auto& c : cases) EXPECT_EQ(host::escapeDelayMicros(c.value), c.micros) << (c.value ? c.value : "unset");
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed(E + "[", 0).empty());
  EXPECT_TRUE(d.feed("1;5", 1'000).empty());
  const auto e = d.feed("C", 2'000);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].key, 0x7400);
  // UTF-8 split in the middle of a character.
  EXPECT_TRUE(d.feed("\xc3", 3'000).empty());
  const auto u = d.feed("\xa9", 3'500);
  ASSERT_EQ(u.size(), 1u);
  EXPECT_EQ(u[0].key, 0x0082);
}

TEST(KeyDecoder, TheDelayRunsFromTheReadThatBroughtTheWaitingEsc) {
  // The first Esc is used up by the x; the second waits from its own read.
  constexpr uint64_t d = KeyDecoder::kEscapeDelayMicros;
  KeyDecoder k;
  EXPECT_TRUE(k.feed(E, 0).empty());
  const auto alt = k.feed("x" + E, d * 3 / 4);
  ASSERT_EQ(alt.size(), 1u);
  EXPECT_EQ(alt[0].key, 0x2D00);
  ASSERT_TRUE(k.deadline());
  EXPECT_EQ(*k.deadline(), d * 3 / 4 + d);
  const auto e = k.feed("y", d * 3 / 2);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].key, 0x1500);  // Alt+Y
}

TEST(KeyDecoder, TheDelayRunsFromTheReadThatBroughtTheFirstWaitingByte) {
  // A string left open at 0 is broken at 90 ms by a read that opens
  // another: that one waits from 90 ms, whether the read came whole or a
  // byte at a time, and is still whole at 150 ms.
  constexpr uint64_t d = KeyDecoder::kEscapeDelayMicros;
  for (const bool byteWise : {false, true}) {
    KeyDecoder k;
    std::vector<uint16_t> keys;
    const auto feed = [&](const std::string& bytes, uint64_t at) {
      for (size_t i = 0; i < bytes.size(); i += byteWise ? 1 : bytes.size())
        for (const InputEvent& e : k.feed(bytes.substr(i, byteWise ? 1 : bytes.size()), at)) keys.push_back(e.key);
    };
    feed(E + "P;5", 0);
    feed("1" + E + "P", d * 9 / 10);
    EXPECT_EQ(k.deadline(), d * 9 / 10 + d) << byteWise;
    feed(";" + E + "\\", d * 3 / 2);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x1900, 0x273B, 0x0635, 0x0231})) << byteWise;  // Alt+P ; 5 1
    EXPECT_FALSE(k.deadline()) << byteWise;
  }
}

TEST(KeyDecoder, EndlessGarbageIsNotWaitedFor) {
  // A sequence that runs on without its final byte is not waited for: the
  // keys typed after it are not held back.
  KeyDecoder d;
  const auto e = d.feed(E + "[" + std::string(100, '1'), 0);
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.front().key, 0x011B);
  EXPECT_EQ(e.back().key, 0x0231);
  const auto x = d.feed("x", 1);
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0].key, 0x2D78);
}

TEST(KeyDecoder, AnOverlongSequenceIsGarbageHoweverTheReadsSplitIt) {
  // Past the longest sequence waited for, the bytes are keys: the same ones
  // whether the final byte came in the same read or a later one.
  const std::string bytes = E + "[" + std::string(100, '1') + "C";
  std::vector<uint16_t> expected = {0x011B, 0x1A5B};
  expected.insert(expected.end(), 100, 0x0231);
  expected.push_back(0x2E43);
  EXPECT_EQ(keysOf(bytes), expected);
  KeyDecoder d;
  std::vector<uint16_t> split;
  for (char c : bytes)
    for (const InputEvent& e : d.feed(std::string(1, c), 0)) split.push_back(e.key);
  EXPECT_EQ(split, expected);
}

TEST(KeyDecoder, ABrokenUtf8CharacterLosesNoKeyAfterIt) {
  // A lead byte followed by a byte that cannot continue it is dropped alone
  // at once; a character cut short by the delay goes without the keys
  // after it.
  EXPECT_EQ(keysOf("\xe8/x"), (std::vector<uint16_t>{0x352F, 0x2D78}));
  EXPECT_EQ(keysOf("\xe8\xa9"), (std::vector<uint16_t>{}));
  KeyDecoder d;
  EXPECT_TRUE(d.feed("\xe8", 0).empty());
  const auto e = d.feed("/", 1'000);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].key, 0x352F);
}

// What a terminal answers to the queries is handed on as replies, never
// as keys, however the reads split it; a device control string that does
// not end as one is Alt+Shift+P and the keys after it.
TEST(KeyDecoder, RepliesToQueriesAreTakenApartNotTyped) {
  using host::TerminalReply;
  const InputEvent a{InputEvent::Kind::Key, 0x1E61, {}, {}}, b{InputEvent::Kind::Key, 0x3062, {}, {}};
  const InputEvent altP{InputEvent::Kind::Key, 0x1900, {}, {}};
  const auto reply = [](TerminalReply::Kind kind, int mode, int value) {
    return InputEvent{InputEvent::Kind::Reply, 0, {}, {kind, mode, value}};
  };
  const InputEvent attributes = reply(TerminalReply::Kind::DeviceAttributes, 0, 0);
  const struct {
    const char* what;
    std::string bytes;
    std::vector<InputEvent> events;
  } cases[] = {
      {"xterm's answers between keys",
       "a" + E + "P1$r6 q" + E + "\\" + E + "[?1036;2$y" + E + "[?64;1;2;6;22c" + "b",
       {a, reply(TerminalReply::Kind::CursorStyle, 0, 6), reply(TerminalReply::Kind::Mode, 1036, 2), attributes, b}},
      {"an older xterm's flag", E + "P0$r4 q" + E + "\\", {reply(TerminalReply::Kind::CursorStyle, 0, 4)}},
      {"a request it does not know",
       E + "P0$r" + E + "\\" + E + "[?1036;0$y",
       {reply(TerminalReply::Kind::Mode, 1036, 0)}},
      {"device attributes alone", E + "[?62;c", {attributes}},
      {"another string", E + "P>|kitty(0.26)" + E + "\\" + "a", {a}},
      {"Alt+Shift+P, then keys", E + "Pab", {altP, a, b}},
      {"Alt+Shift+P, then Enter", E + "P\r", {altP, {InputEvent::Kind::Key, 0x1C0D, {}, {}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eventsOf(c.bytes), c.events) << c.what;
    EXPECT_EQ(eventsOf(c.bytes, true), c.events) << c.what << ", a byte at a time";
  }
}

TEST(KeyDecoder, KeyWordOfCharacterUsesTheUsLayout) {
  EXPECT_EQ(host::keyWordOfCharacter('p'), 0x1970);
  EXPECT_EQ(host::keyWordOfCharacter('P'), 0x1950);
  EXPECT_EQ(host::keyWordOfCharacter('\r'), 0x1C0D);
  EXPECT_EQ(host::keyWordOfCharacter(0x82), 0x0082);
}

}  // namespace
