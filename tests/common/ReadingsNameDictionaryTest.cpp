// The user dictionary of person names: its generator on a slice in the layout of the
// SKK name list, the compiled dictionary read through MeCab, a dictionary MeCab cannot
// use, and the dictionary the build made from the installed package.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/KanaWidth.h"
#include "common/ReadingSource.h"
#include "common/Readings.h"
#include "support/TempDir.h"

extern char** environ;

namespace krt {
namespace {

using test::TempDir;

#ifndef WS_NAME_DICTIONARY_TOOL
#define WS_NAME_DICTIONARY_TOOL ""
#define WS_MECAB_DICT_INDEX ""
#define WS_IPADIC_SOURCE ""
#endif

const std::string kFixtures = std::string(WS_TEST_FIXTURES) + "/readings";

int RunTool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool IsFile(const std::string& path) { return !path.empty() && std::filesystem::is_regular_file(path); }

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
  ASSERT_EQ(RunTool({WS_NAME_DICTIONARY_TOOL, kFixtures + "/skk-names.txt", kFixtures + "/ipadic", out / "n.csv"}), 0);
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

TEST(NameDictionaryTest, MissingInputsMakeNoDictionary) {
  if (!IsFile(WS_NAME_DICTIONARY_TOOL)) GTEST_SKIP() << "the generator is not built";
  TempDir out;
  EXPECT_NE(RunTool({WS_NAME_DICTIONARY_TOOL, out / "missing.txt", kFixtures + "/ipadic", out / "n.csv"}), 0);
  EXPECT_NE(RunTool({WS_NAME_DICTIONARY_TOOL, kFixtures + "/skk-names.txt", out / "missing.csv", out / "n.csv"}), 0);
  test::WriteFileBytes(out / "empty.txt", ";; nothing\n");
  EXPECT_NE(RunTool({WS_NAME_DICTIONARY_TOOL, out / "empty.txt", kFixtures + "/ipadic", out / "n.csv"}), 0);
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
  ASSERT_EQ(RunTool({WS_NAME_DICTIONARY_TOOL, kFixtures + "/skk-names.txt", kFixtures + "/ipadic", out / "n.csv"}), 0);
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

}  // namespace
}  // namespace krt
