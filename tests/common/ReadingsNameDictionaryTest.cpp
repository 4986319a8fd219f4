// The user dictionary of person names: its generator on slices in the layouts of the
// SKK name list, an anthy dictionary and a UniDic lexicon, its refusal of a missing or
// damaged source, the compiled dictionary read through MeCab, a dictionary MeCab cannot
// use, and the dictionary the build made from the installed packages.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/KanaWidth.h"
#include "common/ReadingSource.h"
#include "common/Readings.h"
#include "common/Text.h"
#include "support/TempDir.h"

extern char** environ;

namespace krt {
namespace {

using test::TempDir;

#ifndef WS_NAME_DICTIONARY_TOOL
#define WS_NAME_DICTIONARY_TOOL ""
#define WS_MECAB_DICT_INDEX ""
#define WS_IPADIC_SOURCE ""
#define WS_NAME_SOURCES ""
#endif

const std::string kFixtures = std::string(WS_TEST_FIXTURES) + "/readings";

// The tool's exit code; what it wrote to its error output goes to `errors` when given.
int RunTool(std::vector<std::string> args, const std::string& errors = "/dev/null") {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool IsFile(const std::string& path) { return !path.empty() && std::filesystem::is_regular_file(path); }

bool BuiltFrom(const std::string& source) {
  return ("," + std::string(WS_NAME_SOURCES) + ",").find("," + source + ",") != std::string::npos;
}

void PutBigEndian(std::string& out, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

// A compiled anthy dictionary of one section "word_dic" holding the readings (hiragana,
// UTF-8) with their entries ("u#JN*51 咲良 佐倉"), each reading written on the one page
// as the characters it does not share with the reading before it.
std::string AnthyDictionary(const std::vector<std::pair<std::string, std::string>>& words) {
  std::string entries, page;
  std::vector<std::uint32_t> offsets;
  std::vector<std::string> previous;
  for (const auto& [reading, entry] : words) {
    offsets.push_back(static_cast<std::uint32_t>(entries.size()));
    entries += entry + '\0';
    std::vector<std::string> chars = SplitUtf8Chars(reading);
    std::size_t shared = 0;
    while (shared < chars.size() && shared < previous.size() && chars[shared] == previous[shared]) ++shared;
    page += static_cast<char>(previous.size() - shared + 1);
    for (std::size_t k = shared; k < chars.size(); ++k) page += chars[k];
    previous = chars;
  }
  const std::uint32_t head = 64, index = head, entriesAt = index + 4 * offsets.size(),
                      pagesAt = entriesAt + entries.size(), pageIndexAt = pagesAt + page.size(),
                      pageIndexEnd = pageIndexAt + 8;
  std::string section(pageIndexEnd, '\0');
  const std::uint32_t fields[] = {index, 0u, index, entriesAt, pagesAt, pageIndexAt, pageIndexEnd};
  for (std::size_t k = 0; k < std::size(fields); ++k) PutBigEndian(section, 4 * k, fields[k]);
  for (std::size_t k = 0; k < offsets.size(); ++k) PutBigEndian(section, index + 4 * k, offsets[k]);
  section.replace(entriesAt, entries.size(), entries);
  section.replace(pagesAt, page.size(), page);
  // The index of pages: the one page at 0, then the 0 that ends it.
  std::string file(32, '\0');
  PutBigEndian(file, 0, 1);
  PutBigEndian(file, 4, 16);
  PutBigEndian(file, 8, 8);
  PutBigEndian(file, 12, 32);
  file.replace(16, 8, "word_dic");
  return file + section;
}

const std::vector<std::pair<std::string, std::string>> kAnthyWords = {
    {"さくら", "u#JN*51 咲良 佐倉 #T*99 桜"},
    {"さくらこ", "u#JN*40 桜子"},
    {"はると", "u#JN*41 陽翔 #JN*-72 はると"},
    {"ひろと", "u#JN*30 陽翔 大翔"},
    {"ともみ", "u#JN*56 友美"},
    {"ゆあ", "u#JN*43 結愛"},
    {"ゆみ", "u#JN*56 友美"},
    {"さま", "u#JNSUC*36 様"},
};

// "surface reading class" of every line of a generated dictionary source.
std::set<std::string> Entries(const std::string& csv) {
  std::set<std::string> out;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) f.push_back(field);
    EXPECT_EQ(f.size(), 13u) << line;
    if (f.size() == 13) out.insert(f[0] + " " + f[11] + " " + f[7]);
  }
  return out;
}

int CostOf(const std::string& csv, const std::string& surface, const std::string& reading) {
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(surface + ",", 0) == 0 && line.find("," + reading + ",") != std::string::npos)
      return std::stoi(line.substr(line.find(",,,") + 3));
  return -1;
}

TEST(NameDictionaryTest, TakesOnlyNamesTheIpaDictionaryLacks) {
  if (!IsFile(WS_NAME_DICTIONARY_TOOL)) GTEST_SKIP() << "the generator is not built";
  TempDir out;
  ASSERT_EQ(RunTool({WS_NAME_DICTIONARY_TOOL, "--skk", kFixtures + "/skk-names.txt", kFixtures + "/ipadic", out / "n.csv"}),
            0);
  std::string csv = test::ReadFileBytes(out / "n.csv");
  // Not taken: names the IPA dictionary has (博人, 田中, 明, 佐々木), single characters
  // (澪, 縫), names in kana (さくら), entries that are expressions, readings not in kana.
  const std::set<std::string> expected = {
      "大翔 ヒロト 名",   "宏人 ヒロト 一般", "颯太 ソウタ 名",   "蒼太 ソウタ 名", "花音 カノン 名",
      "美緒 ミオ 名",     "美桜 ミオ 名",     "美桜 ミオウ 一般", "佐倉 サクラ 姓", "一ノ瀬 イチノセ 姓",
      "電子 デンコ 一般",
  };
  EXPECT_EQ(Entries(csv), expected);
  // Among the names of one reading the one SKK lists first is the cheaper.
  EXPECT_LT(CostOf(csv, "颯太", "ソウタ"), CostOf(csv, "蒼太", "ソウタ"));
  EXPECT_LT(CostOf(csv, "美緒", "ミオ"), CostOf(csv, "美桜", "ミオ"));
  // A word of the IPA dictionary (its Noun.csv) costs far more as a name.
  EXPECT_GT(CostOf(csv, "電子", "デンコ"), CostOf(csv, "宏人", "ヒロト") + 3000);
}

// Where the dictionaries give a surface several readings, the one most of them put
// first (the IPA dictionary among them) comes first, then by anthy's frequency and
// UniDic's cost; a surface the IPA dictionary has, a single character too, gets an
// entry just below the IPA entry where the IPA dictionary puts another reading first.
TEST(NameDictionaryTest, TheReadingMostDictionariesPutFirstComesFirst) {
  if (!IsFile(WS_NAME_DICTIONARY_TOOL)) GTEST_SKIP() << "the generator is not built";
  TempDir out;
  test::WriteFileBytes(out / "anthy.dic", AnthyDictionary(kAnthyWords));
  ASSERT_EQ(RunTool({WS_NAME_DICTIONARY_TOOL, "--anthy", out / "anthy.dic", "--unidic", kFixtures + "/unidic-names.csv",
                     kFixtures + "/ipadic", out / "n.csv"}),
            0);
  std::string csv = test::ReadFileBytes(out / "n.csv");
  // Not taken: anthy's reversed entry (はると as itself) and name suffix (様), UniDic's
  // single character the IPA dictionary has no name for (颯), names in kana, other words.
  const std::set<std::string> expected = {
      "咲良 サクラ 名", "佐倉 サクラ 一般", "桜子 サクラコ 一般", "陽翔 ハルト 一般", "陽翔 ヒロト 一般",
      "大翔 ヒロト 一般", "結愛 ユア 名",   "結愛 ユウア 名",     "友美 トモミ 名",   "光 ヒカル 名",
  };
  EXPECT_EQ(Entries(csv), expected);
  EXPECT_LT(CostOf(csv, "陽翔", "ハルト"), CostOf(csv, "陽翔", "ヒロト"));  // anthy's frequency
  // anthy and UniDic each put another first: anthy's frequency settles it.
  EXPECT_LT(CostOf(csv, "結愛", "ユア"), CostOf(csv, "結愛", "ユウア"));
  // The IPA dictionary puts ユミ (6931) and ヒカリ (7000) first, UniDic and, for 友美,
  // anthy's equal frequencies the other reading.
  EXPECT_EQ(CostOf(csv, "友美", "トモミ"), 6921);
  EXPECT_EQ(CostOf(csv, "光", "ヒカル"), 6990);
}

struct Refusal {
  const char* what;
  const char* kind;     // the option of the source
  std::string content;  // the source's bytes; empty for a file that is not there
  const char* message;  // what the error output says
};

std::string Cut(std::string s, std::size_t keep) { return s.substr(0, std::min(keep, s.size())); }

std::string WithByte(std::string s, std::size_t at, char c) {
  s[at] = c;
  return s;
}

// A source that is not there, holds no names, or is damaged makes no dictionary, and
// the message names it.
TEST(NameDictionaryTest, AMissingOrDamagedSourceMakesNoDictionary) {
  if (!IsFile(WS_NAME_DICTIONARY_TOOL)) GTEST_SKIP() << "the generator is not built";
  const std::string anthy = AnthyDictionary(kAnthyWords);
  const std::string unidic = test::ReadFileBytes(kFixtures + "/unidic-names.csv");
  const std::string skk = test::ReadFileBytes(kFixtures + "/skk-names.txt");
  std::vector<Refusal> cases = {
      {"no SKK list", "--skk", "", "cannot read"},
      {"no anthy dictionary", "--anthy", "", "cannot read"},
      {"no UniDic lexicon", "--unidic", "", "cannot read"},
      {"an SKK list without names", "--skk", ";; nothing\n", "no names"},
      {"an SKK list with a line that is not EUC-JP", "--skk", skk + "\xff\xfe /\xb0\xa1;\xcc\xbe/\n", "is damaged"},
      {"an anthy dictionary cut short", "--anthy", Cut(anthy, anthy.size() - 40), "is damaged"},
      {"an anthy dictionary cut in its table", "--anthy", Cut(anthy, 10), "is damaged"},
      {"an anthy dictionary without its section", "--anthy", WithByte(anthy, 16, 'x'), "no word_dic"},
      {"an anthy dictionary with a broken page", "--anthy", WithByte(anthy, anthy.size() - 9 - 8, '\x1f'),
       "is damaged"},
      {"an anthy dictionary with an entry that is not UTF-8", "--anthy",
       WithByte(anthy, 32 + 64 + 4 * kAnthyWords.size() + 2, '\xff'), "is damaged"},
      {"an anthy dictionary without names", "--anthy", AnthyDictionary({{"さくら", "u#T*99 桜"}}), "no names"},
      {"a UniDic lexicon cut in a line", "--unidic", Cut(unidic, unidic.size() - 5), "is damaged"},
      {"a UniDic lexicon with a name line cut short", "--unidic", "光,1,2,名詞,固有名詞,人名,名\n", "is damaged"},
  };
  // The installed packages' own files, cut short.
  if (IsFile("/usr/share/anthy/anthy.dic")) {
    std::string real = test::ReadFileBytes("/usr/share/anthy/anthy.dic");
    cases.push_back({"the installed anthy dictionary cut short", "--anthy", Cut(real, real.size() / 2), "is damaged"});
  }
  for (const auto& c : cases) {
    TempDir out;
    std::string source = out / "source";
    if (!c.content.empty()) test::WriteFileBytes(source, c.content);
    EXPECT_NE(RunTool({WS_NAME_DICTIONARY_TOOL, "--skk", kFixtures + "/skk-names.txt", c.kind, source,
                       kFixtures + "/ipadic", out / "n.csv"},
                      out / "errors"),
              0)
        << c.what;
    std::string errors = test::ReadFileBytes(out / "errors");
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
    EXPECT_NE(errors.find(source), std::string::npos) << c.what << ": " << errors;
    EXPECT_FALSE(std::filesystem::exists(out / "n.csv")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(out / "n.csv.tmp")) << c.what;
  }
  // Without the IPA dictionary's names, or without any source, nothing either.
  TempDir out;
  EXPECT_NE(RunTool({WS_NAME_DICTIONARY_TOOL, "--skk", kFixtures + "/skk-names.txt", out / "missing", out / "n.csv"}), 0);
  EXPECT_NE(RunTool({WS_NAME_DICTIONARY_TOOL, kFixtures + "/ipadic", out / "n.csv"}), 0);
  EXPECT_FALSE(std::filesystem::exists(out / "n.csv"));
}

struct NameCase {
  const char* name;
  const char* reading;
};

TEST(NameDictionaryTest, MecabReadsTheNamesOfTheCompiledDictionary) {
  MecabReadingSource ipaOnly;
  if (!ipaOnly.Available() || !IsFile(WS_NAME_DICTIONARY_TOOL) || !IsFile(WS_MECAB_DICT_INDEX))
    GTEST_SKIP() << "MeCab, its IPA dictionary or mecab-dict-index is not installed";
  TempDir out;
  ASSERT_EQ(RunTool({WS_NAME_DICTIONARY_TOOL, "--skk", kFixtures + "/skk-names.txt", kFixtures + "/ipadic", out / "n.csv"}),
            0);
  ASSERT_EQ(RunTool({WS_MECAB_DICT_INDEX, "-d", WS_IPADIC_SOURCE, "-u", out / "names.dic", "-f", "utf-8", "-t", "utf-8",
                 out / "n.csv"}),
            0);
  MecabReadingSource mecab(MecabReadingSource::kIpadicFolder, out / "names.dic");
  ASSERT_TRUE(mecab.HasNameDictionary());
  const NameCase cases[] = {
      {"大翔", "ﾋﾛﾄ"},
      {"佐藤大翔", "ｻﾄｳﾋﾛﾄ"},    // a family and a given name written together
      {"工藤　颯太", "ｸﾄﾞｳ ｿｳﾀ"},  // 颯 is in no entry of the IPA dictionary
      {"田中 花音", "ﾀﾅｶ ｶﾉﾝ"},
      {"田中 美桜", "ﾀﾅｶ ﾐｵ"},    // as a given name, the given-name entry
      {"田中美桜", "ﾀﾅｶﾐｵ"},      // also after a family name, though ﾐｵｳ costs less
      {"一ノ瀬 大翔", "ｲﾁﾉｾ ﾋﾛﾄ"},
      // A word the IPA dictionary has stays that word after a family name, though a
      // name entry has it too; as the given name of two words it is the name.
      {"山田電子", "ﾔﾏﾀﾞﾃﾞﾝｼ"},
      {"山田 電子", "ﾔﾏﾀﾞ ﾃﾞﾝｺ"},
  };
  for (const auto& c : cases) {
    std::string reading;
    EXPECT_TRUE(MakeFurigana(mecab, c.name, reading, kCompanyTypeRemove)) << c.name;
    EXPECT_EQ(reading, c.reading) << c.name;
  }
  // Without the dictionary the same names come out in pieces or not at all.
  std::string reading = "typed";
  EXPECT_FALSE(MakeFurigana(ipaOnly, "工藤　颯太", reading, kCompanyTypeRemove));
  ASSERT_TRUE(MakeFurigana(ipaOnly, "佐藤大翔", reading, kCompanyTypeRemove));
  EXPECT_NE(reading, "ｻﾄｳﾋﾛﾄ");
}

TEST(NameDictionaryTest, ADictionaryMeCabCannotUseIsLeftOut) {
  MecabReadingSource ipaOnly;
  if (!ipaOnly.Available()) GTEST_SKIP() << "MeCab or its IPA dictionary is not installed";
  TempDir dir;
  test::WriteFileBytes(dir / "names.dic", "not a dictionary");
  std::vector<std::string> paths = {dir / "names.dic", dir / "missing.dic", dir.Path()};
  // Damaged copies of the dictionary the build made: cut short, and with the number of
  // context ids of another system dictionary.
  std::string built = test::ReadFileBytes(std::string(WS_PROGRAM_DIR) + "/" + kNameDictionaryFile);
  if (built.size() > 4096) {
    test::WriteFileBytes(dir / "short.dic", built.substr(0, built.size() - 1000));
    std::string otherIds = built;
    otherIds[16] = static_cast<char>(otherIds[16] + 1);  // lsize, the fifth 32-bit field
    test::WriteFileBytes(dir / "ids.dic", otherIds);
    test::WriteFileBytes(dir / "whole.dic", built);
    ASSERT_TRUE(MecabReadingSource(MecabReadingSource::kIpadicFolder, dir / "whole.dic").HasNameDictionary());
    paths.push_back(dir / "short.dic");
    paths.push_back(dir / "ids.dic");
  }
  for (const std::string& path : paths) {
    MecabReadingSource mecab(MecabReadingSource::kIpadicFolder, path);
    ASSERT_TRUE(mecab.Available()) << path;
    EXPECT_FALSE(mecab.HasNameDictionary()) << path;
    std::string reading;
    ASSERT_TRUE(MakeFurigana(mecab, "平野 太郎", reading, kCompanyTypeRemove)) << path;
    EXPECT_EQ(reading, "ﾋﾗﾉ ﾀﾛｳ");
  }
}

// The dictionary the build made beside the programs from Debian's name list.
TEST(NameDictionaryTest, TheBuiltDictionaryReadsGivenNames) {
  MecabReadingSource mecab(MecabReadingSource::kIpadicFolder, std::string(WS_PROGRAM_DIR) + "/" + kNameDictionaryFile);
  if (!mecab.HasNameDictionary()) GTEST_SKIP() << "the build made no person-name dictionary";
  const NameCase cases[] = {
      {"佐藤 大翔", "ｻﾄｳ ﾋﾛﾄ"}, {"坂本花音", "ｻｶﾓﾄｶﾉﾝ"}, {"工藤　颯太", "ｸﾄﾞｳ ｿｳﾀ"},
      {"高橋 悠人", "ﾀｶﾊｼ ﾕｳﾄ"}, {"山田 裕太", "ﾔﾏﾀﾞ ﾕｳﾀ"}, {"鈴木 芽依", "ｽｽﾞｷ ﾒｲ"},
  };
  for (const auto& c : cases) {
    std::string reading;
    EXPECT_TRUE(MakeFurigana(mecab, c.name, reading, kCompanyTypeRemove)) << c.name;
    EXPECT_EQ(reading, c.reading) << c.name;
  }
}

// With anthy's and UniDic's names beside SKK's: the commoner reading of a given name
// the IPA dictionary reads otherwise, single characters too, and given names it lacks.
TEST(NameDictionaryTest, TheBuiltDictionaryTakesTheCommonerReading) {
  MecabReadingSource mecab(MecabReadingSource::kIpadicFolder, std::string(WS_PROGRAM_DIR) + "/" + kNameDictionaryFile);
  if (!mecab.HasNameDictionary() || !BuiltFrom("anthy") || !BuiltFrom("unidic"))
    GTEST_SKIP() << "the build made no person-name dictionary from anthy's and UniDic's names";
  const NameCase cases[] = {
      {"山田陽翔", "ﾔﾏﾀﾞﾊﾙﾄ"},   {"西川 咲良", "ﾆｼｶﾜ ｻｸﾗ"}, {"山本光", "ﾔﾏﾓﾄﾋｶﾙ"},
      {"伊藤　亮", "ｲﾄｳ ﾘｮｳ"},   {"竹内 葵", "ﾀｹｳﾁ ｱｵｲ"},   {"斉藤杏", "ｻｲﾄｳｱﾝ"},
      {"佐藤 大翔", "ｻﾄｳ ﾋﾛﾄ"},  {"平野 太郎", "ﾋﾗﾉ ﾀﾛｳ"},
  };
  for (const auto& c : cases) {
    std::string reading;
    EXPECT_TRUE(MakeFurigana(mecab, c.name, reading, kCompanyTypeRemove)) << c.name;
    EXPECT_EQ(reading, c.reading) << c.name;
  }
}

// The benchmark's names list as a guard: what bench_readings reports may not fall
// below nine in ten exact in either part, and no name may be reported read as nothing.
TEST(NameDictionaryTest, TheNamesListReadsAtLeastNineInTen) {
  MecabReadingSource mecab(MecabReadingSource::kIpadicFolder, std::string(WS_PROGRAM_DIR) + "/" + kNameDictionaryFile);
  if (!mecab.HasNameDictionary()) GTEST_SKIP() << "the build made no person-name dictionary";
  std::ifstream in(kFixtures + "/names.tsv");
  std::map<std::string, std::pair<int, int>> exactOfPart;  // part -> (exact, names)
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    ASSERT_EQ(f.size(), 4u) << line;
    std::string reading;
    bool ok = MakeFurigana(mecab, f[2], reading, kCompanyTypeRemove);
    EXPECT_FALSE(ok && reading.empty()) << f[2];
    auto& [exact, names] = exactOfPart[f[1]];
    exact += ok && reading == ToHalfWidthKatakana(f[3]);
    ++names;
  }
  ASSERT_EQ(exactOfPart.size(), 2u);
  for (const auto& [part, count] : exactOfPart) {
    EXPECT_GE(count.second, 100) << part;
    EXPECT_GE(10 * count.first, 9 * count.second) << part << ": " << count.first << " of " << count.second;
  }
}

// With anthy's and UniDic's names too, the benchmark's floors: the tuning list at
// nineteen in twenty exact in both its parts, the held-out modern names at four in five,
// and no name of either reported read as nothing.
TEST(NameDictionaryTest, WithEveryDictionaryTheNamesListsKeepTheirFloors) {
  MecabReadingSource mecab(MecabReadingSource::kIpadicFolder, std::string(WS_PROGRAM_DIR) + "/" + kNameDictionaryFile);
  if (!mecab.HasNameDictionary() || !BuiltFrom("anthy") || !BuiltFrom("unidic"))
    GTEST_SKIP() << "the build made no person-name dictionary from anthy's and UniDic's names";
  std::map<std::string, std::pair<int, int>> exactOfPart;  // part -> (exact, names)
  for (const char* list : {"/names.tsv", "/modern-names.tsv"}) {
    std::ifstream in(kFixtures + list);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> f;
      std::stringstream fields(line);
      std::string field;
      while (std::getline(fields, field, '\t')) f.push_back(field);
      ASSERT_EQ(f.size(), 4u) << line;
      std::string reading;
      bool ok = MakeFurigana(mecab, f[2], reading, kCompanyTypeRemove);
      EXPECT_FALSE(ok && reading.empty()) << f[2];
      auto& [exact, names] = exactOfPart[f[1]];
      exact += ok && reading == ToHalfWidthKatakana(f[3]);
      ++names;
    }
  }
  const std::map<std::string, std::pair<int, int>> floors = {{"dev", {19, 20}}, {"held", {19, 20}}, {"modern", {4, 5}}};
  ASSERT_EQ(exactOfPart.size(), floors.size());
  for (const auto& [part, floor] : floors) {
    const auto& [exact, names] = exactOfPart[part];
    EXPECT_GE(names, 100) << part;
    EXPECT_GE(floor.second * exact, floor.first * names) << part << ": " << exact << " of " << names;
  }
}

}  // namespace
}  // namespace krt
