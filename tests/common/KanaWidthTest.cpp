// The width table that search keys and readings share.

#include <gtest/gtest.h>

#include "common/Cp932.h"
#include "common/KanaWidth.h"

namespace krt {
namespace {

struct WidthCase {
  const char* in;
  const char* out;
};

TEST(KanaWidthTest, NarrowTextTable) {
  const WidthCase cases[] = {
      {"ガ", "ｶﾞ"},
      {"ヴ", "ｳﾞ"},
      {"パピプペポ", "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
      {"ヂヅ", "ﾁﾞﾂﾞ"},
      {"ー", "ｰ"},
      {"ァィゥェォッャュョ", "ｧｨｩｪｫｯｬｭｮ"},
      {"ヲン", "ｦﾝ"},
      {"ヮヰヱヵヶ", "ﾜｲｴｶｹ"},
      {"ヷヸヹヺ", "ﾜﾞｲﾞｴﾞｦﾞ"},
      {"・「」、。゛゜", "･｢｣､｡ﾞﾟ"},
      {"０１２３４５６７８９", "0123456789"},
      {"ＡＺａｚ", "AZaz"},
      {"！＃＄％＆（）＊＋，－．／：；＜＝＞？＠［］＾＿｀｛｜｝～", "!#$%&()*+,-./:;<=>?@[]^_`{|}~"},
      {"＼￥", "\\\\"},
      {"’＇”＂", "''\"\""},
      {"　", " "},
      {"ヤマダ　タロウ", "ﾔﾏﾀﾞ ﾀﾛｳ"},
      // Unchanged: kanji, hiragana, ASCII, half-width kana, iteration marks, symbols without
      // a half-width form.
      {"山田ひらがなabc ｶﾞ", "山田ひらがなabc ｶﾞ"},
      {"ヽヾ〒※㈱", "ヽヾ〒※㈱"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NarrowText(c.in), c.out) << c.in;
}

TEST(KanaWidthTest, EveryFullWidthKatakanaNarrowsToHalfWidthKanaOnly) {
  // Every katakana from ァ to ヺ, ・ and ー has a half-width form made of U+FF61..U+FF9F alone,
  // one CP932 byte per character.
  for (char32_t c = 0x30A1; c <= 0x30FC; ++c) {
    std::string in;
    in += static_cast<char>(0xE0 | (c >> 12));
    in += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    in += static_cast<char>(0x80 | (c & 0x3F));
    std::string out = NarrowText(in);
    std::string bytes = ToCp932(out);
    ASSERT_FALSE(bytes.empty()) << in;
    for (unsigned char b : bytes) EXPECT_TRUE(b >= 0xA1 && b <= 0xDF) << in << " -> " << out;
    EXPECT_LE(bytes.size(), 2u) << in;
  }
}

TEST(KanaWidthTest, ToHalfWidthKatakanaTable) {
  const WidthCase cases[] = {
      {"やまだ", "ﾔﾏﾀﾞ"},
      {"ぱぴぷぺぽ", "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
      {"ぁぃぅぇぉっゃゅょゎ", "ｧｨｩｪｫｯｬｭｮﾜ"},
      {"ゔ", "ｳﾞ"},
      {"ゕゖ", "ｶｹ"},
      {"とうきょう　ﾀﾜｰ", "ﾄｳｷｮｳ ﾀﾜｰ"},
      {"カブシキガイシャ", "ｶﾌﾞｼｷｶﾞｲｼｬ"},
      {"ゝゞ", "ヽヾ"},
      {"１２３ＡＢＣ", "123ABC"},
      {"漢字", "漢字"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToHalfWidthKatakana(c.in), c.out) << c.in;
}

TEST(KanaWidthTest, WidenTextTable) {
  const WidthCase cases[] = {
      {"ｶﾞ", "ガ"},
      {"ｳﾞ", "ヴ"},
      {"ﾊﾟﾊﾞﾊ", "パバハ"},
      {"ｱﾞ", "ア゛"},  // no voiced ア: the mark stays a mark
      {"ﾟｶ", "゜カ"},
      {"ｶﾜｲｴｹ", "カワイエケ"},  // never the borrowed small or old kana
      {"ﾜﾞｦﾞ", "ヷヺ"},
      {"ｰ･｢｣､｡", "ー・「」、。"},
      {"(株)", "（株）"},
      {"a Z9", "ａ　Ｚ９"},
      {"\\'\"~", "￥’”～"},
      {"山田", "山田"},
  };
  for (const auto& c : cases) EXPECT_EQ(WidenText(c.in), c.out) << c.in;
}

TEST(KanaWidthTest, WidenAndNarrowRoundTripOnHalfWidthText) {
  const char* texts[] = {"ﾔﾏﾀﾞ ﾀﾛｳ", "ｶﾌﾞｼｷｶﾞｲｼｬ(株)", "ABC-123 ｱﾊﾟｰﾄ", "ｳﾞｧｲｵﾘﾝ"};
  for (const char* t : texts) EXPECT_EQ(NarrowText(WidenText(t)), t) << t;
}

TEST(KanaWidthTest, WidenTextMapsEveryResultByteBackToItsSource) {
  // "ｶﾞ" is two characters (6 bytes) in the text and one (3 bytes) in the result.
  std::string text = "ｶﾞ(株)x";
  std::vector<std::size_t> offsets;
  std::string wide = WidenText(text, &offsets);
  ASSERT_EQ(wide, "ガ（株）ｘ");
  ASSERT_EQ(offsets.size(), wide.size() + 1);
  // "（株）" starts at byte 3 of the result and comes from byte 6 of the text.
  std::size_t p = wide.find("（株）");
  std::size_t end = p + std::string("（株）").size();
  EXPECT_EQ(offsets[0], 0u);
  EXPECT_EQ(offsets[p], 6u);
  EXPECT_EQ(offsets[end], 11u);
  EXPECT_EQ(text.substr(offsets[p], offsets[end] - offsets[p]), "(株)");
  EXPECT_EQ(offsets.back(), text.size());
}

}  // namespace
}  // namespace krt
