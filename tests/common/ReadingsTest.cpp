// Readings of names: the word-by-word rule on a source of known answers, the
// company-type words, no source at all, and the same names through MeCab's dictionary.

#include <gtest/gtest.h>

#include <map>

#include "common/Readings.h"

namespace krt {
namespace {

// Answers only the texts it was given; remembers every text it was asked.
class TableSource : public ReadingSource {
 public:
  explicit TableSource(std::map<std::string, std::string> table, bool available = true)
      : table_(std::move(table)), available_(available) {}
  bool Available() const override { return available_; }
  std::vector<std::string> Readings(std::string_view text) const override {
    asked.emplace_back(text);
    auto it = table_.find(std::string(text));
    if (it == table_.end()) return {};
    return {it->second};
  }
  mutable std::vector<std::string> asked;

 private:
  std::map<std::string, std::string> table_;
  bool available_;
};

const std::map<std::string, std::string> kTable = {
    {"山田", "やまだ"},   {"太郎", "たろう"},   {"花子", "ハナコ"},     {"商店", "しょうてん"},
    {"子", "こ"},         {"ｱ乃", "あの"},      {"株式会社", "かぶしきがいしゃ"}, {"株式会社山田", "かぶしきがいしゃやまだ"},
    {"(株)山田", "かっこかぶやまだ"}, {"ｱ", "あ"},
};

struct NameCase {
  const char* name;
  int mode;
  const char* reading;
};

TEST(ReadingsTest, NamesAreReadWordByWord) {
  TableSource source(kTable);
  const NameCase cases[] = {
      {"山田", 1, "ﾔﾏﾀﾞ"},
      {"山田 太郎", 1, "ﾔﾏﾀﾞ ﾀﾛｳ"},
      {"山田　太郎", 1, "ﾔﾏﾀﾞ ﾀﾛｳ"},
      {"山田 ", 1, "ﾔﾏﾀﾞ "},                // a trailing blank stays one blank
      {" 山田  太郎", 1, " ﾔﾏﾀﾞ  ﾀﾛｳ"},       // leading and repeated blanks each one blank
      // A half-width blank anywhere splits before an earlier full-width one: the first
      // word "山田　太郎" is read in pieces up to the unreadable "　".
      {"山田　太郎 花子", 1, "ﾔﾏﾀﾞﾊﾅｺ"},
      {"乃", 1, "ﾉ"},                       // read only with a character before it
      {"山田太郎", 1, "ﾔﾏﾀﾞﾀﾛｳ"},            // pieces of a last word, each once
      {"山田太郎 花子", 1, "ﾔﾏﾀﾞﾀﾛｳﾊﾅｺ"},     // pieces before a blank get no blank after them
      {"山田髙子", 1, "ﾔﾏﾀﾞ"},               // an unreadable piece ends the word's reading
      {"髙", 1, ""},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    std::string reading = "typed";
    EXPECT_TRUE(MakeFurigana(source, c.name, reading, c.mode)) << c.name;
    EXPECT_EQ(reading, c.reading) << c.name;
  }
}

TEST(ReadingsTest, CompanyTypeWordsByMode) {
  TableSource source(kTable);
  const NameCase cases[] = {
      {"株式会社山田", 1, "ﾔﾏﾀﾞ"},
      {"山田（株）", 1, "ﾔﾏﾀﾞ"},
      {"(株)山田", 1, "ﾔﾏﾀﾞ"},   // ASCII parentheses found as the full-width word
      {"㈱山田", 1, "ﾔﾏﾀﾞ"},
      {"株式会社山田", 0, "ｶﾌﾞｼｷｶﾞｲｼｬﾔﾏﾀﾞ"},
      {"㈱山田", 2, "ｶﾌﾞｼｷｶﾞｲｼｬﾔﾏﾀﾞ"},
      {"株式会社山田", 3, "ｶｯｺｶﾌﾞﾔﾏﾀﾞ"},
      // A word that is nothing but the company-type word goes with its blank.
      {"株式会社 山田", 1, "ﾔﾏﾀﾞ"},
      {"山田 株式会社", 1, "ﾔﾏﾀﾞ"},
      {"山田 株式会社 商店", 1, "ﾔﾏﾀﾞ ｼｮｳﾃﾝ"},
      {"株式会社 山田", 0, "ｶﾌﾞｼｷｶﾞｲｼｬ ﾔﾏﾀﾞ"},
  };
  for (const auto& c : cases) {
    std::string reading;
    EXPECT_TRUE(MakeFurigana(source, c.name, reading, c.mode)) << c.name << " mode " << c.mode;
    EXPECT_EQ(reading, c.reading) << c.name << " mode " << c.mode;
  }
}

TEST(ReadingsTest, PiecesAreTriedLongestFirstWithoutTheWholeWordAgain) {
  TableSource source(kTable);
  std::string reading;
  ASSERT_TRUE(MakeFurigana(source, "山田子", reading, 0));
  EXPECT_EQ(reading, "ﾔﾏﾀﾞｺ");
  std::vector<std::string> expected = {"山田子", "ｱ山田子", "山田", "子"};
  EXPECT_EQ(source.asked, expected);
}

TEST(ReadingsTest, CompanyTypeTable) {
  struct Case {
    const char* text;
    const char* removed;
    const char* expanded;
    const char* abbreviated;
  } cases[] = {
      {"株式会社山田", "山田", "株式会社山田", "(株)山田"},
      {"山田（株）", "山田", "山田株式会社", "山田(株)"},
      {"(株)山田", "山田", "株式会社山田", "(株)山田"},
      {"山田㏍", "山田", "山田株式会社", "山田(株)"},
      {"ｶﾞｽ(有)東京", "ｶﾞｽ 東京", "ｶﾞｽ有限会社東京", "ｶﾞｽ(有)東京"},  // ｶﾞ is one character in the copy
      {"有限会社㈱山田", "有限会社 山田", "有限会社株式会社山田", "有限会社(株)山田"},  // table order wins
      {"山田合名会社", "山田", "山田合名会社", "山田(合名)"},
      {"東京消費生活協同組合", "東京", "東京消費生活協同組合", "東京(生協)"},
      {"山田農協", "山田", "山田農業協同組合", "山田(農協)"},
      {"（財）山田記念会", "山田記念会", "財団法人山田記念会", "(財団)山田記念会"},
      {"株式会社 山田 ", "山田", "株式会社 山田", "(株) 山田"},
      {"  山田商店 ", "  山田商店 ", "  山田商店 ", "  山田商店 "},  // no word: unchanged, not trimmed
  };
  for (const auto& c : cases) {
    std::string r;
    EXPECT_TRUE(RemoveCompanyType(c.text, r));
    EXPECT_EQ(r, c.removed) << c.text;
    EXPECT_TRUE(ExpandCompanyType(c.text, r));
    EXPECT_EQ(r, c.expanded) << c.text;
    EXPECT_TRUE(AbbreviateCompanyType(c.text, r));
    EXPECT_EQ(r, c.abbreviated) << c.text;
  }
}

TEST(ReadingsTest, WithoutAReadingSourceTheTypedReadingStays) {
  TableSource none(kTable, /*available=*/false);
  MecabReadingSource noDictionary("/nonexistent/mecab/dic");
  for (const ReadingSource* source : {static_cast<const ReadingSource*>(&none),
                                      static_cast<const ReadingSource*>(&noDictionary)}) {
    std::string reading = "ﾀｲﾌﾟｽﾞﾐ";
    EXPECT_FALSE(MakeFurigana(*source, "山田 太郎", reading, 1));
    EXPECT_EQ(reading, "ﾀｲﾌﾟｽﾞﾐ");
    EXPECT_FALSE(GetWordReading(*source, "山田", reading, 1));
  }
}

TEST(ReadingsTest, MecabDictionaryReadsNames) {
  MecabReadingSource mecab;
  if (!mecab.Available()) GTEST_SKIP() << "MeCab or its IPA dictionary is not installed";
  const NameCase cases[] = {
      {"山田 太郎", 1, "ﾔﾏﾀﾞ ﾀﾛｳ"},
      {"鈴木　一郎", 1, "ｽｽﾞｷ ｲﾁﾛｳ"},
      {"山田花子 ", 1, "ﾔﾏﾀﾞﾊﾅｺ "},
      {"株式会社山田商店", 1, "ﾔﾏﾀﾞｼｮｳﾃﾝ"},
      {"(株)鈴木商店", 1, "ｽｽﾞｷｼｮｳﾃﾝ"},
      {"株式会社 山田", 1, "ﾔﾏﾀﾞ"},
      {"㈱山田", 2, "ｶﾌﾞｼｷｶﾞｲｼｬﾔﾏﾀﾞ"},
      {"有限会社㈱山田", 1, "ﾕｳｹﾞﾝｶｲｼｬﾔﾏﾀﾞ"},  // only ㈱, first in the table, is removed
      {"山田髙子", 1, "ﾔﾏﾀﾞ"},                   // 髙 is not in the dictionary
      {"ヤマダロボ", 1, "ﾔﾏﾀﾞﾛﾎﾞ"},               // unknown katakana reads as itself
      {"ABC商事", 1, "ABCｼｮｳｼﾞ"},
      {"たなか", 1, "ﾀﾅｶ"},
  };
  for (const auto& c : cases) {
    std::string reading = "typed";
    EXPECT_TRUE(MakeFurigana(mecab, c.name, reading, c.mode)) << c.name;
    EXPECT_EQ(reading, c.reading) << c.name;
  }
}

TEST(ReadingsTest, SystemSourceIsMecabOnTheInstalledDictionary) {
  if (!SystemReadingSource().Available()) GTEST_SKIP() << "MeCab or its IPA dictionary is not installed";
  std::string reading;
  ASSERT_TRUE(MakeFurigana("佐藤 花子", reading, 1));
  EXPECT_EQ(reading, "ｻﾄｳ ﾊﾅｺ");
}

}  // namespace
}  // namespace krt
