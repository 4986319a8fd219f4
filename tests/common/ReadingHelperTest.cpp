// The bridge to the outside reading program, against a stand-in that follows its
// protocol: the arguments, the exchange file, empty answers, a program that never ends
// and two programs asking at the same time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "common/Cp932.h"
#include "common/ReadingHelper.h"
#include "common/Text.h"
#include "support/TempDir.h"

namespace krt {
namespace {

using test::TempDir;

// One run of the stand-in as its log tells it.
struct HelperRun {
  int pid = 0;
  // The first element is the program's own path, so the exchange file argument is args[1].
  std::vector<std::string> args;
  std::string mode, dirMode, input;
};

// Fills one run at a time from lines of the form key=value and hands it over at its "end" line. A
// run without that line is not returned, and the lines of two runs must not be mixed.
std::vector<HelperRun> ReadLog(const std::string& path) {
  std::vector<HelperRun> runs;
  std::string text = test::ReadFileBytes(path);
  HelperRun run;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    // A last line without a newline reaches to the end of the text; pos then lands past the size
    // and ends the loop.
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    auto value = [&](const char* key) { return line.substr(std::string(key).size()); };
    // rfind with position 0 matches only at the start of the line, so a value that itself contains
    // "pid=" is not taken for a key.
    if (line.rfind("pid=", 0) == 0) run.pid = std::atoi(value("pid=").c_str());
    else if (line.rfind("arg=", 0) == 0) run.args.push_back(value("arg="));
    else if (line.rfind("mode=", 0) == 0) run.mode = value("mode=");
    else if (line.rfind("dirmode=", 0) == 0) run.dirMode = value("dirmode=");
    else if (line.rfind("input=", 0) == 0) run.input = value("input=");
    else if (line == "end") {
      runs.push_back(run);
      // Without the reset the next run would begin with this run's arguments, since args is only
      // appended to.
      run = {};
    }
  }
  return runs;
}

// Drops the three characters "FL:", so "FL:/tmp/a/Kana.txt" gives "/tmp/a/Kana.txt". A run with
// fewer than two arguments gives an empty path.
std::string ExchangePath(const HelperRun& run) { return run.args.size() > 1 ? run.args[1].substr(3) : ""; }

class ReadingHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef WS_FAKE_READING_HELPER
    GTEST_SKIP() << "the stand-in helper program is not built";
#else
    helper = FuriganaHelperPath(programs.Path());
    std::filesystem::copy_file(WS_FAKE_READING_HELPER, helper);
    ::chmod(helper.c_str(), 0755);
    log = programs / "helper.log";
    ::setenv("FAKE_HELPER_LOG", log.c_str(), 1);
    for (const char* v : {"FAKE_HELPER_MODE", "FAKE_HELPER_REPLY", "FAKE_HELPER_DELAY_MS", "FAKE_HELPER_MEET"})
      ::unsetenv(v);
#endif
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a mode left set would reach the tests that
    // follow.
    for (const char* v : {"FAKE_HELPER_LOG", "FAKE_HELPER_MODE", "FAKE_HELPER_REPLY", "FAKE_HELPER_DELAY_MS",
                          "FAKE_HELPER_MEET"})
      ::unsetenv(v);
  }
  // Reads the log anew on each call, so call it after the helper has run.
  std::vector<HelperRun> Runs() { return ReadLog(log); }

  TempDir programs;
  std::string helper, log;
};

TEST_F(ReadingHelperTest, ReadingRunGetsItsOwnExchangeFileAndTheExactArguments) {
  EXPECT_EQ(helper, programs.Path() + "/KRTFurigana");
  std::string reading = "typed";
  ASSERT_TRUE(HelperReading(programs.Path(), "  山田 太郎 ", reading));
  // The stand-in answers "[input]", two blanks, a NUL and junk: cut and trimmed.
  EXPECT_EQ(reading, "[山田 太郎]");

  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  const HelperRun& run = runs[0];
  ASSERT_EQ(run.args.size(), 4u);
  EXPECT_EQ(run.args[0], helper);
  EXPECT_EQ(run.args[1].substr(0, 4), "FL:/");
  // "/Kana.txt" is nine characters long.
  EXPECT_EQ(run.args[1].substr(run.args[1].size() - 9), "/Kana.txt");
  EXPECT_EQ(run.args[2], "CH:0");
  EXPECT_EQ(run.args[3], "OP:1");
  EXPECT_EQ(run.mode, "0600");
  EXPECT_EQ(run.dirMode, "0700");
  EXPECT_EQ(run.input, ToCp932("山田 太郎"));  // CP932, trimmed, nothing after it
  // Nothing of the call is left behind.
  std::string file = ExchangePath(run);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(file).parent_path()));
}

TEST_F(ReadingHelperTest, AddressRunAnswersOneCandidate) {
  ::setenv("FAKE_HELPER_REPLY", ToCp932("千葉県市川市市川   ").c_str(), 1);
  AddressCandidates c;
  ASSERT_TRUE(HelperAddressCandidates(programs.Path(), " 272-0034", c));
  // The blanks at the end of the reply are cut off.
  EXPECT_EQ(c.texts, std::vector<std::string>{"千葉県市川市市川"});
  EXPECT_EQ(c.CityHeadOf("千葉県市川市市川"), "");
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  // An address run has no OP argument, unlike the four arguments of a reading run.
  ASSERT_EQ(runs[0].args.size(), 3u);
  EXPECT_EQ(runs[0].args[2], "CH:2");
  EXPECT_EQ(runs[0].input, "272-0034");
}

TEST_F(ReadingHelperTest, EmptyAnswersChangeNothing) {
  for (const char* mode : {"empty", "remove"}) {
    ::setenv("FAKE_HELPER_MODE", mode, 1);
    // A value other than empty, so that the check below shows the result was cleared.
    std::string result = "x";
    EXPECT_TRUE(RunFuriganaHelper(helper, HelperTask::kReading, "山田", result)) << mode;
    EXPECT_EQ(result, "") << mode;
    std::string reading = "ﾀｲﾌﾟｽﾞﾐ";
    // The run itself succeeds with an empty result, but the reading call reports false and keeps
    // what was typed. The address call below reports true with no candidates.
    EXPECT_FALSE(HelperReading(programs.Path(), "山田", reading)) << mode;
    EXPECT_EQ(reading, "ﾀｲﾌﾟｽﾞﾐ");
    AddressCandidates c;
    EXPECT_TRUE(HelperAddressCandidates(programs.Path(), "2720034", c)) << mode;
    EXPECT_EQ(c.Count(), 0);
  }
  ::unsetenv("FAKE_HELPER_MODE");
  ::setenv("FAKE_HELPER_REPLY", "   ", 1);  // blanks only
  std::string reading = "ﾀｲﾌﾟｽﾞﾐ";
  EXPECT_FALSE(HelperReading(programs.Path(), "山田", reading));
  EXPECT_EQ(reading, "ﾀｲﾌﾟｽﾞﾐ");
}

TEST_F(ReadingHelperTest, EveryCallStartsFromANewFile) {
  std::string r;
  // The long name goes first: in a reused file its tail could remain behind the short one.
  ASSERT_TRUE(RunFuriganaHelper(helper, HelperTask::kReading, "長い長い名前の会社", r));
  ASSERT_TRUE(RunFuriganaHelper(helper, HelperTask::kReading, "短", r));
  EXPECT_EQ(r, "[短]");
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].input, ToCp932("短"));
  EXPECT_NE(ExchangePath(runs[0]), ExchangePath(runs[1]));
}

TEST_F(ReadingHelperTest, AHelperThatNeverEndsIsEndedAtTheTimeLimit) {
  ::setenv("FAKE_HELPER_MODE", "hang", 1);
  std::string result = "x";
  EXPECT_FALSE(RunFuriganaHelper(helper, HelperTask::kReading, "山田", result, 300));
  EXPECT_EQ(result, "");
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  // Ended and reaped: the process no longer exists, and its exchange folder is gone.
  EXPECT_EQ(::kill(runs[0].pid, 0), -1);
  // Signal 0 delivers nothing and only asks whether the process exists. A child that has ended but
  // was not waited for still exists, so ESRCH shows it was reaped too.
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ExchangePath(runs[0])).parent_path()));
  std::string reading = "ﾀｲﾌﾟｽﾞﾐ";
  EXPECT_FALSE(HelperReading(programs.Path(), "山田", reading, 200));
  EXPECT_EQ(reading, "ﾀｲﾌﾟｽﾞﾐ");
}

TEST_F(ReadingHelperTest, AMissingOrUnstartableHelperGivesNoResult) {
  std::string result;
  TempDir empty;
  EXPECT_FALSE(RunFuriganaHelper(FuriganaHelperPath(empty.Path()), HelperTask::kReading, "山田", result));
  test::WriteFileBytes(empty / "KRTFurigana", "not a program");
  ::chmod((empty / "KRTFurigana").c_str(), 0644);
  EXPECT_FALSE(RunFuriganaHelper(FuriganaHelperPath(empty.Path()), HelperTask::kReading, "山田", result));
  EXPECT_FALSE(RunFuriganaHelper("KRTFurigana", HelperTask::kReading, "山田", result));  // never a relative path
  AddressCandidates c;
  // False here tells a helper that could not run from one that ran and found nothing, which gives
  // true.
  EXPECT_FALSE(HelperAddressCandidates(empty.Path(), "2720034", c));
}

TEST_F(ReadingHelperTest, TwoProgramsAskingAtOnceEachGetTheirOwnAnswer) {
  TempDir meet;
  ::setenv("FAKE_HELPER_MEET", meet.Path().c_str(), 1);
  const std::string names[2] = {"山田 太郎", "鈴木 花子"};
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = ::fork();
    ASSERT_GE(children[i], 0);
    // The child leaves through _exit, so it neither goes on with the remaining tests nor destroys
    // the TempDir objects, whose folders the parent still uses. Its exit code carries the outcome
    // to the parent.
    if (children[i] == 0) {
      std::string reading;
      bool ok = HelperReading(programs.Path(), names[i], reading, 20000);
      ::_exit(ok && reading == "[" + names[i] + "]" ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  // The two runs may be logged in either order, so only the difference of their paths is checked.
  EXPECT_NE(ExchangePath(runs[0]), ExchangePath(runs[1]));
}

TEST(ReadingHelperSwitchTest, ByteOfThePerPcEntryOptionsChoosesTheHelper) {
  KanriMgmtRecord options;
  EXPECT_FALSE(ReadingHelperChosen(options));
  for (uint8_t v : {1, 2, 255}) {
    options.Set(KanriMgmtRecord::f[2], v);
    // Cast to int because a uint8_t would be printed as a character.
    EXPECT_TRUE(ReadingHelperChosen(options)) << int(v);
  }
  options.Set(KanriMgmtRecord::f[2], 0);
  // With the neighbouring bytes set and f[2] at zero, reading the wrong byte would show as a
  // chosen helper.
  options.Set(KanriMgmtRecord::f[1], 1);
  options.Set(KanriMgmtRecord::f[3], 1);
  EXPECT_FALSE(ReadingHelperChosen(options));
}

}  // namespace
}  // namespace krt
