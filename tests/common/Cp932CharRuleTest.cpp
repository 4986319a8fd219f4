// The CP932 forms of a stored text and of its narrowed text, made from the stored bytes
// without decoding them, against the round trip through UTF-8 that they replace: every
// text of one and two bytes, a table of stored fields, and many random ones.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/Cp932.h"
#include "common/KanaWidth.h"
#include "common/PackedRecord.h"
#include "common/Text.h"

namespace krt {
namespace {

std::string Recoded(std::string_view b) { return ToCp932(FromCp932(b)); }
std::string Narrowed(std::string_view b) { return ToCp932(NarrowText(FromCp932(b))); }
std::string Stored(std::string_view b) { return ToCp932(FieldText(FromCp932(b), kTrimRight)); }

std::string Hex(std::string_view b) {
  std::string out;
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

void ExpectSameAsRoundTrip(std::string_view b) {
  EXPECT_EQ(RecodeCp932(b), Recoded(b)) << Hex(b);
  EXPECT_EQ(NarrowCp932(b), Narrowed(b)) << Hex(b);
  EXPECT_EQ(StoredTextBytes(b), Stored(b)) << Hex(b);
}

TEST(Cp932CharRule, EveryTextOfOneOrTwoBytesGivesTheRoundTripsBytes) {
  for (int a = 0; a < 256; ++a) {
    ExpectSameAsRoundTrip(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b)};
      ExpectSameAsRoundTrip(two);
      if (HasFailure()) return;  // one byte pair is enough to show a fault
    }
  }
}

TEST(Cp932CharRule, EveryCharacterReadIsWrittenAsACodeThatReadsBackAsIt) {
  // What the rules rely on to ask the converter only about characters that two codes
  // read as, or that a rule changes.
  for (int code = 0x80; code < 0x10000; code = code == 0xFF ? 0x8100 : code + 1) {
    const std::string bytes = code < 0x100 ? std::string(1, static_cast<char>(code))
                                           : std::string{static_cast<char>(code >> 8), static_cast<char>(code)};
    if (FirstNonCp932Text(bytes) != std::string_view::npos) continue;  // not a character
    const std::string text = FromCp932(bytes);
    EXPECT_EQ(FromCp932(ToCp932(text)), text) << Hex(bytes);
  }
}

TEST(Cp932CharRule, StoredFieldsGiveTheRoundTripsBytes) {
  struct Case {
    const char* what;
    std::string raw;
    std::string stored, narrowed;  // of the stored text
  } cases[] = {
      {"ASCII with padding", "Abc-12  ", "Abc-12", "Abc-12"},
      {"leading spaces stay", "  ab", "  ab", "  ab"},
      {"blank field", std::string(8, ' '), "", ""},
      {"NUL-filled field", std::string(8, '\0'), "", ""},
      {"cut at the first NUL", std::string("ab\0cd", 5), "ab", "ab"},
      {"spaces before a NUL", std::string("ab  \0cd", 7), "ab", "ab"},
      {"lead byte before a NUL is dropped", std::string("ab\x82\0", 4), "ab", "ab"},
      {"lead byte at the end is dropped", "ab \x82", "ab", "ab"},
      {"lead byte without a trail: the next byte is read on its own", "\x81 A", " A", " A"},
      {"undefined single bytes become ?", "\x80\xA0\xFD\xFE\xFF", "?????", "?????"},
      {"half-width kana unchanged", "\xB6\xDE\xBC", "\xB6\xDE\xBC", "\xB6\xDE\xBC"},
      {"full-width katakana narrowed", "\x83\x4B\x83\x62\x83\x52\x83\x45", "\x83\x4B\x83\x62\x83\x52\x83\x45",
       "\xB6\xDE\xAF\xBA\xB3"},
      {"kanji and hiragana unchanged", "\x8E\x52\x93\x63\x82\xE2\x82\xDC", "\x8E\x52\x93\x63\x82\xE2\x82\xDC",
       "\x8E\x52\x93\x63\x82\xE2\x82\xDC"},
      {"ideographic space at the end is kept, then narrowed", "\x83\x84\x81\x40  ", "\x83\x84\x81\x40", "\xD4 "},
      {"full-width digits and symbols narrowed", "\x82\x4F\x82\x52\x81\x7C\x81\x60", "\x82\x4F\x82\x52\x81\x7C\x81\x60",
       "03-~"},
      {"the other yen, quote and double quote narrowed", "\x81\x8F\x81\x66\x81\x68", "\x81\x8F\x81\x66\x81\x68",
       "\\'\""},
      {"a code CP932 has twice takes the encoder's", "\xED\x40\x87\x90", "\xFA\x5C\x81\xE0", "\xFA\x5C\x81\xE0"},
      {"backslash and tilde bytes stay", "\x5C\x7E", "\x5C\x7E", "\x5C\x7E"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StoredTextBytes(c.raw), c.stored) << c.what;
    EXPECT_EQ(NarrowCp932(StoredTextBytes(c.raw)), c.narrowed) << c.what;
    ExpectSameAsRoundTrip(c.raw);
  }
}

// Stored bytes drawn from what fields hold and what damages them.
std::string RandomField(std::mt19937& rng, std::size_t width) {
  static const std::vector<std::string> pieces = {
      "a", "Z", "0", "9", "-", "@", ".", " ", " ", std::string(1, '\0'), "\x5C", "\x7E",
      "\xB1", "\xDE", "\xDF", "\xA1",                  // half-width kana
      "\x80", "\xA0", "\xFD", "\xFF",                  // undefined single bytes
      "\x81\x40", "\x82\x4F", "\x82\x60", "\x81\x7C",  // ideographic space, ０, Ａ, －
      "\x83\x4B", "\x83\x94", "\x83\x96", "\x81\x5B",  // ガ ヴ ヶ ー
      "\x82\xA0", "\x8E\x52", "\x93\x63", "\x88\x9F",  // あ 山 田 亜
      "\xED\x40", "\xFA\x40", "\x87\x90", "\x87\x40",  // codes CP932 has twice, ①
      "\x81", "\x9F", "\xE0", "\xFC",                  // a lead byte alone
      "\x85\x40", "\xEB\x40", "\xF0\x40",              // pairs CP932 does not define
  };
  std::string out;
  const std::size_t n = rng() % (width + 1);
  while (out.size() < n) out += pieces[rng() % pieces.size()];
  out.resize(n);  // may cut a pair: a field an old writer cut
  return out;
}

TEST(Cp932CharRule, RandomFieldsGiveTheRoundTripsBytes) {
  std::mt19937 rng(38);
  for (int i = 0; i < 20000 && !HasFailure(); ++i) ExpectSameAsRoundTrip(RandomField(rng, 1 + rng() % 60));
}

TEST(Cp932CharRule, PutsBytesAsTheTextsEncoderDoes) {
  // 1 + 12 x 2 bytes into 20: the cut ends on a character, the rest spaces.
  const std::string text = "xあいうえおかきくけこさし";
  for (std::size_t width : {1u, 2u, 19u, 20u, 25u, 26u}) {
    std::vector<uint8_t> want(width, 0xAA), got(width, 0xAA);
    EncodeTextField(want, text);
    PutCp932Field(got, ToCp932(text));
    EXPECT_EQ(got, want) << width;
  }
  std::vector<uint8_t> blank(4, 0);
  PutCp932Field(blank, {});
  EXPECT_EQ(blank, std::vector<uint8_t>(4, ' '));
}

}  // namespace
}  // namespace krt
