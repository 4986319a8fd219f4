// Addresses from postal codes: lookups in a small dictionary, the split of an address
// at the city the dictionary names, and the generator on a slice of the package data.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/PostalCodes.h"
#include "common/Text.h"
#include "support/TempDir.h"

extern char** environ;

namespace krt {
namespace {

using test::TempDir;

const std::string kFixtures = std::string(WS_TEST_FIXTURES) + "/postal";
const std::string kScripts = std::string(WS_TEST_FIXTURES) + "/../../scripts/postal";

class PostalCodesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dictionary.Load(kFixtures + "/PostalCodes.tsv")); }
  std::vector<std::string> Candidates(const std::string& code) {
    AddressCandidates c;
    EXPECT_TRUE(PostalCodeCandidates(&dictionary, code, c)) << code;
    EXPECT_EQ(c.Count(), static_cast<int>(c.cityHeads.size()));
    return c.texts;
  }
  PostalDictionary dictionary;
};

using Texts = std::vector<std::string>;

TEST_F(PostalCodesTest, LookupsByCode) {
  const Texts ichikawa = {"千葉県市川市市川"};
  struct Case {
    const char* code;
    Texts addresses;
  } cases[] = {
      {"2720034", ichikawa},
      {"272-0034", ichikawa},
      {" 272-0034 ", ichikawa},
      {"２７２－００３４", ichikawa},
      {"0287302", {"岩手県八幡平市八幡平温泉郷", "岩手県八幡平市松尾寄木", "岩手県八幡平市松川温泉"}},
      {"498-0000", {"愛知県弥富市", "三重県桑名郡木曽岬町"}},
      {"9999999", {}},
      {"2720035", {}},
      {"27-20034", {}},
      {"272003", {}},
      {"272-00345", {}},
      // As operators type it: the postal mark, a blank, and whatever an input method
      // gives for the hyphen.
      {"〒272-0034", ichikawa},
      {"〒2720034", ichikawa},
      {"〒 272-0034", ichikawa},
      {"〒２７２－００３４", ichikawa},
      {"272 0034", ichikawa},
      {"272　0034", ichikawa},
      {"272\u20100034", ichikawa},
      {"272\u22120034", ichikawa},
      {"272\uFF0D0034", ichikawa},
      {"272ｰ0034", ichikawa},
      {"272ー0034", ichikawa},
      {"272\u20150034", ichikawa},
      {"272--0034", {}},
      {"272  0034", {}},
      {"272-0034〒", {}},
      {"〒", {}},
      {"2720-034", {}},
      {"272~0034", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Candidates(c.code), c.addresses) << c.code;
}

TEST_F(PostalCodesTest, EntriesCarryTheirReadings) {
  auto towns = dictionary.Lookup("2720034");
  ASSERT_EQ(towns.size(), 1u);
  EXPECT_EQ(towns[0].prefecture, "千葉県");
  EXPECT_EQ(towns[0].city, "市川市");
  EXPECT_EQ(towns[0].town, "市川");
  EXPECT_EQ(towns[0].prefectureReading, "ﾁﾊﾞｹﾝ");
  EXPECT_EQ(towns[0].cityReading, "ｲﾁｶﾜｼ");
  EXPECT_EQ(towns[0].townReading, "ｲﾁｶﾜ");
}

TEST_F(PostalCodesTest, AddressSplitsAtTheCityOfTheDictionary) {
  struct Case {
    const char* code;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"2720034", "千葉県市川市", "市川"},
      {"0121113", "秋田県雄勝郡", "羽後町郡山"},
      {"2310023", "神奈川県横浜市", "中区山下町"},  // the city still wins over its ward
      {"1000001", "東京都千代田区", "千代田"},
      {"0440001", "北海道虻田郡", "倶知安町北一条東"},
      {"5100085", "三重県四日市市", "諏訪町"},
      {"9630101", "福島県郡山市", "安積町日出山"},  // a city whose own name holds 郡
      {"4430000", "愛知県蒲郡市", ""},
      {"0460003", "北海道余市郡", "余市町黒川町"},  // a county whose name holds 市
      {"1000101", "東京都大島町元町", "as it was"},  // no mark: whole address, line 2 left
  };
  for (const auto& c : cases) {
    AddressCandidates candidates;
    ASSERT_TRUE(PostalCodeCandidates(&dictionary, c.code, candidates));
    std::string address = PickAddressCandidate(candidates.texts);
    ASSERT_FALSE(address.empty()) << c.code;
    std::string line1, line2 = "as it was";
    EXPECT_TRUE(SplitCity(address, candidates.CityHeadOf(address), line1, line2));
    EXPECT_EQ(line1, c.line1) << c.code;
    EXPECT_EQ(line2, c.line2) << c.code;
  }
  // By the marks alone the towns' own 市 and 郡 would move the split.
  std::string line1, line2;
  SplitCity("千葉県市川市市川", line1, line2);
  EXPECT_EQ(line1, "千葉県市川市市");
}

TEST_F(PostalCodesTest, AnAddressWithoutKnownCitySplitsByItsMarks) {
  std::string line1, line2;
  SplitCity("神奈川県横浜市中区山下町", "", line1, line2);
  EXPECT_EQ(line1, "神奈川県横浜市");
  EXPECT_EQ(line2, "中区山下町");
  SplitCity("北海道虻田郡倶知安町", "東京都千代田区", line1, line2);  // head does not begin it
  EXPECT_EQ(line1, "北海道虻田郡");
  EXPECT_EQ(line2, "倶知安町");
}

TEST(PostalDictionaryTest, MissingOrForeignFilesGiveNoDictionary) {
  TempDir dir;
  AddressCandidates c;
  c.texts = {"stale"};
  EXPECT_FALSE(PostalCodeCandidates(static_cast<const PostalDictionary*>(nullptr), "2720034", c));
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(PostalDictionaryOf(dir.Path()), nullptr);
  EXPECT_FALSE(PostalCodeCandidates(dir.Path(), "2720034", c));

  PostalDictionary d;
  EXPECT_FALSE(d.Load(dir / "missing.tsv"));
  test::WriteFileBytes(dir / "other.tsv", "2720034\t千葉県\t市川市\t市川\t\t\t\n");
  EXPECT_FALSE(d.Load(dir / "other.tsv"));
  test::WriteFileBytes(dir / "unsorted.tsv", "KRTPOSTAL\t1\n2720034\tA\tB\tC\t\t\t\n1000001\tA\tB\tC\t\t\t\n");
  EXPECT_FALSE(d.Load(dir / "unsorted.tsv"));
  EXPECT_FALSE(d.Loaded());
}

TEST(PostalDictionaryTest, ProgramsFindTheDictionaryBesideThem) {
  TempDir programs;
  std::filesystem::create_directories(programs / "Postal");
  std::filesystem::copy_file(kFixtures + "/PostalCodes.tsv", programs / kPostalDictionaryFile);
  AddressCandidates c;
  ASSERT_TRUE(PostalCodeCandidates(programs.Path(), "100-0001", c));
  EXPECT_EQ(c.texts, Texts{"東京都千代田区千代田"});
  EXPECT_EQ(c.cityHeads, Texts{"東京都千代田区"});
}

// Runs a program found on PATH; its exit code, or -1 when it could not be started.
int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool HaveNode() { return RunProgram({"node", "-e", ""}) == 0; }

TEST(PostalGeneratorTest, ConvertsTheDataFilesOfThePackage) {
  if (!HaveNode()) GTEST_SKIP() << "node is not installed";
  TempDir out;
  std::string dict = out / "Postal/PostalCodes.tsv";
  ASSERT_EQ(RunProgram({"node", kScripts + "/convert.mjs", kFixtures + "/package/json", dict, "test slice"}), 0);
  std::string text = test::ReadFileBytes(dict);
  EXPECT_EQ(text.rfind("KRTPOSTAL\t1\n# source: test slice\n# data: ver2.13 2025-09-25 2025-09-30\n", 0), 0u);

  PostalDictionary d;
  ASSERT_TRUE(d.Load(dict));  // also proves the lines came out sorted by code
  AddressCandidates c;
  ASSERT_TRUE(PostalCodeCandidates(&d, "2720034", c));
  EXPECT_EQ(c.texts, Texts{"千葉県市川市市川"});
  EXPECT_EQ(c.cityHeads, Texts{"千葉県市川市"});
  ASSERT_TRUE(PostalCodeCandidates(&d, "272-0001", c));
  EXPECT_EQ(c.texts, Texts{"千葉県市川市二俣"});
  ASSERT_TRUE(PostalCodeCandidates(&d, "0287302", c));
  EXPECT_EQ(c.texts, (Texts{"岩手県八幡平市八幡平温泉郷", "岩手県八幡平市松尾寄木", "岩手県八幡平市松川温泉"}));
  // The two office rows of one code give one town; street and office name are not kept.
  ASSERT_TRUE(PostalCodeCandidates(&d, "0058543", c));
  EXPECT_EQ(c.texts, Texts{"北海道札幌市南区真駒内"});
  auto towns = d.Lookup("0287301");
  ASSERT_EQ(towns.size(), 1u);
  EXPECT_EQ(towns[0].cityReading, "ﾊﾁﾏﾝﾀｲｼ");
  // Area rows of three digits and the version row are no codes.
  EXPECT_EQ(text.find("\t\t\t\t\t\t"), std::string::npos);
  EXPECT_EQ(text.find("info"), std::string::npos);
}

TEST(PostalGeneratorTest, RefusesATarballThatIsNotThePinnedPackage) {
  if (!HaveNode()) GTEST_SKIP() << "node is not installed";
  TempDir out;
  std::string dict = out / "PostalCodes.tsv";
  EXPECT_NE(RunProgram({"bash", kScripts + "/make-dictionary.sh", dict, kFixtures + "/package/json/272.json"}), 0);
  EXPECT_FALSE(std::filesystem::exists(dict));
}

TEST(PostalGeneratorTest, RefusesDataThatIsNotPostalData) {
  if (!HaveNode()) GTEST_SKIP() << "node is not installed";
  TempDir in, out;
  test::WriteFileBytes(in / "272.json", "alert('not data')");
  EXPECT_NE(RunProgram({"node", kScripts + "/convert.mjs", in.Path(), out / "PostalCodes.tsv"}), 0);
  EXPECT_FALSE(std::filesystem::exists(out / "PostalCodes.tsv"));
}

}  // namespace
}  // namespace krt
