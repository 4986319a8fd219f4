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
      {"乃", 1, "ﾉ"},                       // read only with a character before it
      {"山田太郎", 1, "ﾔﾏﾀﾞﾀﾛｳ"},            // pieces of a last word, each once
      {"山田太郎 花子", 1, "ﾔﾏﾀﾞﾀﾛｳﾊﾅｺ"},     // pieces before a blank get no blank after them
  };
  for (const auto& c : cases) {
    std::string reading = "typed";
    EXPECT_TRUE(MakeFurigana(source, c.name, reading, c.mode)) << c.name;
    EXPECT_EQ(reading, c.reading) << c.name;
  }
}

TEST(ReadingsTest, ANameNotReadToItsEndLeavesTheTypedReading) {
  TableSource source(kTable);
  const char* names[] = {
      "山田髙子",          // an unreadable piece ends the word's reading: ﾔﾏﾀﾞ alone
      "髙",                // nothing at all
      "髙 花子",           // the first word not read: ﾊﾅｺ alone
      "花子 山田髙子",     // the last word read in part
      // A half-width blank anywhere splits before an earlier full-width one: the first
      // word "山田　太郎" is read in pieces up to the unreadable "　", 太郎 lost.
      "山田　太郎 花子",
      "",                  // no name
      "  ",                // blanks only
      "株式会社",          // nothing but the company-type word
  };
  for (const char* name : names) {
    std::string reading = "ﾀｲﾌﾟｽﾞﾐ";
    EXPECT_FALSE(MakeFurigana(source, name, reading, kCompanyTypeRemove)) << name;
    EXPECT_EQ(reading, "ﾀｲﾌﾟｽﾞﾐ") << name;
  }
}

TEST(ReadingsTest, VariantKanjiAreReadAsTheirCommonForms) {
  struct Case {
    const char* text;
    const char* folded;
  } cases[] = {
      {"髙橋", "高橋"},     {"山﨑", "山崎"},   {"濵田", "浜田"},     {"德永", "徳永"},   {"栁田", "柳田"},
      {"桒原", "桑原"},     {"黑田", "黒田"},   {"瀨戸", "瀬戸"},     {"增田", "増田"},   {"渡邉", "渡辺"},
      {"渡邊", "渡辺"},     {"齋藤", "斎藤"},   {"\uFA19田", "神田"}, {"\uFA1B田", "福田"}, {"\uFA11\uFA2D", "崎鶴"},
      {"\U00020BB7田", "吉田"},  // not in CP932, but typed elsewhere and pasted in
      {"高橋ﾀﾛｳ abc　", "高橋ﾀﾛｳ abc　"},  // nothing to fold
      {"髙\xff髙", "高\xff高"},          // a stray byte stays as it was
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldVariantKanji(c.text), c.folded) << c.text;

  TableSource source({{"高橋", "たかはし"}, {"花子", "はなこ"}, {"山崎", "やまざき"}});
  std::string reading;
  ASSERT_TRUE(MakeFurigana(source, "髙橋　花子", reading, 1));
  EXPECT_EQ(reading, "ﾀｶﾊｼ ﾊﾅｺ");
  ASSERT_TRUE(MakeFurigana(source, "山﨑", reading, 1));
  EXPECT_EQ(reading, "ﾔﾏｻﾞｷ");
  for (const auto& asked : source.asked) EXPECT_EQ(asked.find("髙"), std::string::npos) << asked;
}

// A source whose dictionary also has person-name entries, per part of the name.
class NameTableSource : public TableSource {
 public:
  NameTableSource(std::map<std::string, std::string> words, std::map<std::pair<std::string, NamePart>, std::string> names)
      : TableSource(std::move(words)), names_(std::move(names)) {}
  std::vector<std::string> NameReadings(std::string_view text, NamePart part) const override {
    askedNames.emplace_back(std::string(text), part);
    auto it = names_.find({std::string(text), part});
    if (it == names_.end()) return {};
    return {it->second};
  }
  mutable std::vector<std::pair<std::string, NamePart>> askedNames;

 private:
  std::map<std::pair<std::string, NamePart>, std::string> names_;
};

TEST(ReadingsTest, PersonNamesComeBeforeCommonWords) {
  using P = NamePart;
  NameTableSource source({{"平野", "へいや"}, {"実", "み"}, {"山田", "やまだ"}, {"商店", "しょうてん"}, {"山田実", "やまだみ"}},
                         {{{"平野", P::kFamily}, "ひらの"},
                          {{"平野", P::kUnknown}, "ひらの"},
                          {{"実", P::kGiven}, "みのる"},
                          {{"山田実", P::kUnknown}, "やまだみのる"}});
  struct Case {
    const char* name;
    const char* reading;
    std::vector<std::pair<std::string, NamePart>> asked;
  } cases[] = {
      {"平野 実", "ﾋﾗﾉ ﾐﾉﾙ", {{"平野", P::kFamily}, {"実", P::kGiven}}},
      {"平野　実", "ﾋﾗﾉ ﾐﾉﾙ", {{"平野", P::kFamily}, {"実", P::kGiven}}},
      {"平野", "ﾋﾗﾉ", {{"平野", P::kUnknown}}},
      {"山田実", "ﾔﾏﾀﾞﾐﾉﾙ", {{"山田実", P::kUnknown}}},
      // The company-type word is no part of the person's name.
      {"株式会社 平野 実", "ﾋﾗﾉ ﾐﾉﾙ", {{"平野", P::kFamily}, {"実", P::kGiven}}},
      // Three words show no family and given name; 実 is then read as the word it is.
      {"平野 山田 実", "ﾋﾗﾉ ﾔﾏﾀﾞ ﾐ", {{"平野", P::kUnknown}, {"山田", P::kUnknown}, {"実", P::kUnknown}}},
      {"山田 商店", "ﾔﾏﾀﾞ ｼｮｳﾃﾝ", {{"山田", P::kFamily}, {"商店", P::kGiven}}},
  };
  for (const auto& c : cases) {
    source.askedNames.clear();
    std::string reading;
    ASSERT_TRUE(MakeFurigana(source, c.name, reading, kCompanyTypeRemove)) << c.name;
    EXPECT_EQ(reading, c.reading) << c.name;
    EXPECT_EQ(source.askedNames, c.asked) << c.name;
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
      {"山田髙子", 1, "ﾔﾏﾀﾞﾀｶｺ"},                 // 髙 read as 高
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

// What went wrong with the IPA dictionary's free analysis: extension kanji dropped the
// word, names were read as common nouns, places as person names.
TEST(ReadingsTest, MecabReadsNamesAsNames) {
  MecabReadingSource mecab;
  if (!mecab.Available()) GTEST_SKIP() << "MeCab or its IPA dictionary is not installed";
  const NameCase cases[] = {
      {"髙橋 明", 1, "ﾀｶﾊｼ ｱｷﾗ"},
      {"髙橋 花子", 1, "ﾀｶﾊｼ ﾊﾅｺ"},
      {"山﨑 太郎", 1, "ﾔﾏｻﾞｷ ﾀﾛｳ"},
      {"濵田", 1, "ﾊﾏﾀﾞ"},
      {"德永", 1, "ﾄｸﾅｶﾞ"},
      {"宮﨑　一郎", 1, "ﾐﾔｻﾞｷ ｲﾁﾛｳ"},
      {"平野", 1, "ﾋﾗﾉ"},
      {"山中", 1, "ﾔﾏﾅｶ"},
      {"長尾", 1, "ﾅｶﾞｵ"},
      {"田中 正和", 1, "ﾀﾅｶ ﾏｻｶｽﾞ"},
      {"田中 実", 1, "ﾀﾅｶ ﾐﾉﾙ"},
      {"平野実", 1, "ﾋﾗﾉﾐﾉﾙ"},
      {"東京農業協同組合", 1, "ﾄｳｷｮｳ"},  // a place stays a place
      {"山田商店", 1, "ﾔﾏﾀﾞｼｮｳﾃﾝ"},
      {"株式会社 平野製作所", 1, "ﾋﾗﾉｾｲｻｸｼｮ"},
  };
  for (const auto& c : cases) {
    std::string reading = "typed";
    EXPECT_TRUE(MakeFurigana(mecab, c.name, reading, c.mode)) << c.name;
    EXPECT_EQ(reading, c.reading) << c.name;
  }
  // 彅 is in no dictionary: 草 alone would be a wrong reading.
  std::string reading = "ｸｻﾅｷﾞ ﾂﾖｼ";
  EXPECT_FALSE(MakeFurigana(mecab, "草彅 剛", reading, 1));
  EXPECT_EQ(reading, "ｸｻﾅｷﾞ ﾂﾖｼ");
}

TEST(ReadingsTest, SystemSourceIsMecabOnTheInstalledDictionary) {
  if (!SystemReadingSource().Available()) GTEST_SKIP() << "MeCab or its IPA dictionary is not installed";
  std::string reading;
  ASSERT_TRUE(MakeFurigana("佐藤 花子", reading, 1));
  EXPECT_EQ(reading, "ｻﾄｳ ﾊﾅｺ");
}

}  // namespace
}  // namespace krt
