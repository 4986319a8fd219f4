// Settings files beside the programs and the start-up settings read from them.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/Cp932.h"
#include "common/IniFile.h"
#include "common/Settings.h"
#include "support/TempDir.h"

namespace krt {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(IniFile, ReadsWhatThePlatformWroteInCp932) {
  TempDir dir;
  std::string path = dir / "SysCommon.INI";
  // One file with the forms the reader has to cope with: a comment line, blanks around a key and
  // after a value, and a value in quotes, which come off when it is read.
  WriteFileBytes(path, ToCp932("; comment\r\n[商品情報]\r\n種類=1\r\n名称 = 農園 \r\n[file]\r\nfolder=\"/srv/data\"\r\n"));
  std::string v;
  EXPECT_TRUE(ReadIniString(path, "商品情報", "種類", v));
  EXPECT_EQ(v, "1");
  EXPECT_TRUE(ReadIniString(path, "商品情報", "名称", v));
  EXPECT_EQ(v, "農園");
  EXPECT_TRUE(ReadIniString(path, "FILE", "FOLDER", v)) << "sections and keys ignore ASCII case";
  EXPECT_EQ(v, "/srv/data");
  for (auto [section, key] : {std::pair{"商品情報", "無い"}, std::pair{"無い", "種類"}}) {
    // The old text proves that a missing key or section clears the output. The result is still
    // true, so a caller cannot tell a missing key from an empty one here; IniFile::Get can, by
    // returning nullopt.
    v = "old";
    EXPECT_TRUE(ReadIniString(path, section, key, v));
    EXPECT_EQ(v, "");
  }
  // A missing file behaves like a missing key: true and an empty value.
  v = "old";
  EXPECT_TRUE(ReadIniString(dir / "missing.INI", "a", "b", v));
  EXPECT_EQ(v, "");
}

TEST(IniFile, AFileSavedInUtf8IsReadAndWrittenInUtf8) {
  TempDir dir;
  std::string path = dir / "SysCommon.INI";
  const std::string text = "[商品情報]\r\n種類=1\r\n名称=農園\r\n";
  // Once without and once with the byte order mark. The mark stands directly before the first "[",
  // so it must be skipped or the first section would not be found.
  for (const std::string bom : {"", "\xEF\xBB\xBF"}) {
    WriteFileBytes(path, bom + text);
    std::string v;
    EXPECT_TRUE(ReadIniString(path, "商品情報", "種類", v));
    EXPECT_EQ(v, "1") << "BOM " << !bom.empty();
    EXPECT_TRUE(ReadIniString(path, "商品情報", "名称", v));
    EXPECT_EQ(v, "農園");
    // A key written back keeps the file in UTF-8, its mark too.
    EXPECT_TRUE(WriteIniString(path, "商品情報", "名称の名前用", "農園名"));
    // The new key goes to the end of its section, in the encoding and with the line ends the file
    // already has.
    EXPECT_EQ(ReadFileBytes(path), bom + "[商品情報]\r\n種類=1\r\n名称=農園\r\n名称の名前用=農園名\r\n");
  }
  // CP932 text is never taken for UTF-8, a line of kanji whose lead bytes UTF-8 could
  // begin with included.
  for (const std::string cp932 : {ToCp932("[商品情報]\r\n種類=1\r\n名称=農園\r\n"), ToCp932("[x]\r\nk=漢字\r\n"),
                                  ToCp932("[x]\r\nk=ｱｲｳ\r\n")}) {
    // The half-width katakana ｱｲｳ are the bytes B1 B2 B3 in CP932, none of which can begin a
    // character in UTF-8.
    WriteFileBytes(path, cp932);
    IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    EXPECT_FALSE(ini.IsUtf8());
  }
}

TEST(IniFile, WritesKeepOtherLinesAndReplaceTheFileAtomically) {
  TempDir dir;
  std::string path = dir / "Common.INI";
  WriteFileBytes(path, "[FILE]\r\nFolder=/a\r\nOther=1\r\n\r\n[Keep]\r\n;note\r\nx=y\r\n");
  // The section and key are matched without regard to case, but the file keeps its own spelling:
  // the line stays "Folder=", now with /b.
  EXPECT_TRUE(WriteIniString(path, "file", "FOLDER", "/b"));
  // A new key is placed after the last entry of its section, before the blank line that separates
  // it from [Keep].
  EXPECT_TRUE(WriteIniString(path, "FILE", "New", "値"));
  // A new section is added at the end of the file, with no blank line before it.
  EXPECT_TRUE(WriteIniString(path, "新しい", "k", "v"));
  EXPECT_EQ(ReadFileBytes(path), ToCp932("[FILE]\r\nFolder=/b\r\nOther=1\r\nNew=値\r\n\r\n[Keep]\r\n;note\r\nx=y\r\n"
                                         "[新しい]\r\nk=v\r\n"));
  std::size_t files = 0;
  // is_regular_file() adds 0 or 1 per entry, so a leftover from replacing the file would make the
  // count 2.
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST(IniFile, RefusesBlankKeysAndLineBreaks) {
  TempDir dir;
  std::string path = dir / "Common.INI";
  EXPECT_FALSE(WriteIniString(path, "FILE", "  ", "x"));
  // The value would be split over several lines, and the next read would take its tail for a
  // second [FILE] section with its own FOLDER.
  EXPECT_FALSE(WriteIniString(path, "FILE", "FOLDER", "/a\r\n[FILE]\r\nFOLDER=/evil"));
  EXPECT_FALSE(WriteIniString(path, "FILE", "FOLDER", "/a\nb"));
  // The refusals come before anything is written, so the file is not even created.
  EXPECT_FALSE(std::filesystem::exists(path));
  std::vector<std::pair<std::string, std::string>> entries = {{"a", "1"}, {"b", "2"}};
  EXPECT_TRUE(WriteIniSection(path, "S", entries));
  std::vector<std::pair<std::string, std::string>> back;
  EXPECT_TRUE(ReadIniSection(path, "s", back));
  // Comparing the vectors checks the order of the entries as well as their texts.
  EXPECT_EQ(back, entries);
}

TEST(IniFile, StoresOnlyWhatCp932HoldsAndKeepsBytesOfUntouchedLines) {
  TempDir dir;
  std::string path = dir / "Common.INI";
  // A line with bytes that are no CP932 character, as another program may leave them.
  const std::string odd = std::string("x=") + '\x80' + '\xA0' + '\xFD' + "\r\n";
  WriteFileBytes(path, "[FILE]\r\nFOLDER=/a\r\n" + odd);
  // CP932, not plain Shift-JIS: these four differ between the two.
  EXPECT_TRUE(WriteIniString(path, "FILE", "MARKS", "～№①\\"));
  // The odd line must come back byte for byte, so untouched lines cannot go through a conversion
  // and back. Its line end is cut off here because the literal that follows begins with one.
  EXPECT_EQ(ReadFileBytes(path), "[FILE]\r\nFOLDER=/a\r\n" + odd.substr(0, odd.size() - 2) +
                                     "\r\nMARKS=\x81\x60\x87\x82\x87\x40\x5C\r\n");
  std::string v;
  EXPECT_TRUE(ReadIniString(path, "FILE", "MARKS", v));
  EXPECT_EQ(v, "～№①\\");
  // A folder name CP932 cannot hold would come back as another folder: refused, and
  // the file is left as it was.
  const std::string before = ReadFileBytes(path);
  for (const char* value : {"/srv/Müller/データ", "/srv/data😀"})
    EXPECT_FALSE(WriteIniString(path, "FILE", "FOLDER", value)) << value;
  // Section names are held to the same rule as values, and one bad entry refuses the whole section
  // below.
  EXPECT_FALSE(WriteIniString(path, "Ü", "k", "v"));
  EXPECT_FALSE(WriteIniSection(path, "S", {{"k", "é"}}));
  // A refused write leaves every byte as it was; no substitute character is stored in place of the
  // missing one.
  EXPECT_EQ(ReadFileBytes(path), before);
}

// A session whose program folder is an empty temporary directory. Messages go to op, so a test can
// count and read what the operator would have seen.
class StartupSettings : public ::testing::Test {
 protected:
  TempDir dir;
  // Members are built in the order they are declared, so dir has to stay ahead of s, which takes
  // its path.
  Session s{dir.Path()};
  ScriptedOperator op;
  void SetUp() override { s.SetOperator(&op); }
  // Writes CP932; a test that needs a UTF-8 file calls WriteFileBytes itself.
  void Ini(const std::string& name, const std::string& text) { WriteFileBytes(dir / name, ToCp932(text)); }
};

TEST_F(StartupSettings, DataFolderFromCommonIni) {
  // A missing final slash is added and an existing one is not doubled. An empty or blank folder
  // means the Data folder beside the programs.
  struct Case {
    const char* folder;
    std::string expected;
  } cases[] = {{"/srv/share/Data", "/srv/share/Data/"},
               {"/srv/share/Data/", "/srv/share/Data/"},
               {"", dir.Path() + "/Data/"},
               {"   ", dir.Path() + "/Data/"}};
  for (const auto& c : cases) {
    Ini("Common.INI", std::string("[FILE]\r\nFOLDER=") + c.folder + "\r\n");
    // Quiet, as the administration program's maintenance reads it: these folders hold
    // no management file.
    EXPECT_TRUE(SetupDataFolder(s, true));
    EXPECT_EQ(s.DataFolder, c.expected);
    EXPECT_EQ(s.Paths[slot::kKanri], c.expected + "KANRI.KRT");
    // Slots are computed from offsets: + 2 picks the third key file, + 5 more its M variant and +
    // 10 its S variant. For goods the same S variant is at 8 = 2 + 2 * 3, which fits steps of
    // three.
    EXPECT_EQ(s.Paths[slot::kCustomerKey + 2], c.expected + "TOKUIS3.KRT");
    EXPECT_EQ(s.Paths[slot::kCustomerKey + 2 + 5], c.expected + "TOKUIS3M.KRT");
    EXPECT_EQ(s.Paths[slot::kCustomerKey + 2 + 10], c.expected + "TOKUIS3S.KRT");
    EXPECT_EQ(s.Paths[slot::kGoodsKey + 8], c.expected + "GOODSS3S.KRT");
    // This path stays in the Data folder beside the programs, whatever FOLDER says.
    EXPECT_EQ(s.Paths[slot::kKanri2], dir.Path() + "/Data/KANRI2.KRT");
    EXPECT_EQ(s.Paths[slot::kWaybillHead + slot::kWrite], c.expected + "DHEAD.KRT");
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Data")) << "the per-PC folder is made";
  EXPECT_FALSE(std::filesystem::exists("/srv/share/Data")) << "the data folder itself is never made";
  EXPECT_TRUE(op.Shown().empty());
}

TEST_F(StartupSettings, WithoutCommonIniTheOperatorIsToldToRegisterFirst) {
  EXPECT_FALSE(SetupDataFolder(s, false));
  ASSERT_EQ(op.Shown().size(), 1u);
  EXPECT_EQ(op.Shown()[0].text, "管理台帳登録を先に行って下さい。");
  EXPECT_EQ(op.Shown()[0].icon, MsgIcon::kWarning);
  // A quiet set-up returns true even though no folder was found, so its result does not mean that
  // DataFolder is filled; here it stays empty.
  EXPECT_TRUE(SetupDataFolder(s, true)) << "quiet";
  EXPECT_EQ(s.DataFolder, "");
  std::filesystem::create_directory(dir / "Common.INI");
  EXPECT_FALSE(SetupDataFolder(s, false)) << "a folder of that name is not the file";
}

// Only a folder that holds the management file is a data set; a program meeting any
// other folder stops with the registration message and sets up no path to create
// files in.
TEST_F(StartupSettings, AFolderWithoutTheManagementFileOrARelativeOneIsRefused) {
  TempDir share;
  std::filesystem::create_directories(share / "Data");
  // An empty file is enough: the check looks for its presence, not its contents.
  WriteFileBytes(share / "Data/KANRI.KRT", "");
  // The Data folder exists beside the programs but holds no management file, so the row with an
  // empty FOLDER is refused for the missing file and not for a missing folder.
  std::filesystem::create_directories(dir / "Data");
  struct Case {
    std::string folder;
    bool accepted;
    std::string dataFolder;  // after a quiet set-up
  } cases[] = {
      {share / "Data", true, share / "Data/"},
      {share / "Data/", true, share / "Data/"},
      {share / "Date", false, share / "Date/"},  // mistyped
      {share.Path(), false, share.Path() + "/"},  // the share, not its data folder
      {"", false, dir.Path() + "/Data/"},         // the folder beside the programs, never registered
      {"Data", false, ""},                        // relative: taken from wherever the program starts
      {"./share/Data", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    Ini("Common.INI", "[FILE]\r\nFOLDER=" + c.folder + "\r\n");
    // Messages pile up in op, so they are cleared to make the count below belong to this row
    // alone.
    op.Clear();
    EXPECT_EQ(SetupDataFolder(s, false), c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(op.Shown().empty());
    } else {
      ASSERT_EQ(op.Shown().size(), 1u);
      EXPECT_EQ(op.Shown()[0].text, "管理台帳登録を先に行って下さい。");
      EXPECT_EQ(op.Shown()[0].icon, MsgIcon::kWarning);
    }
    // The paths checked next are those the quiet call leaves. It keeps an absolute folder that the
    // first call refused, as in "/Date/", but leaves data paths empty for a relative one, while
    // kKanri2 is set either way.
    EXPECT_TRUE(SetupDataFolder(s, true)) << "quiet: the administration program goes on";
    EXPECT_EQ(s.DataFolder, c.dataFolder);
    EXPECT_EQ(s.Paths[slot::kKanri], c.dataFolder.empty() ? "" : c.dataFolder + "KANRI.KRT");
    EXPECT_EQ(s.Paths[slot::kCustomer], c.dataFolder.empty() ? "" : c.dataFolder + "TOKUI.KRT");
    EXPECT_EQ(s.Paths[slot::kKanri2], dir.Path() + "/Data/KANRI2.KRT");
  }
  EXPECT_FALSE(std::filesystem::exists(share / "Date"));
}

TEST_F(StartupSettings, EditionAndFarmLabels) {
  struct Case {
    const char* value;
    int edition;
  } cases[] = {{"1", 1}, {"0", 0}, {"2", 0}, {"abc", 0}, {"1.4", 1}, {"0.5", 0}, {"1.5", 0}};
  // Only a value that comes out as 1 selects edition 1. The fractions fit rounding to the nearest
  // whole number with halves going to the even one: 1.4 gives 1, 0.5 gives 0, and 1.5 gives 2,
  // which counts as 0 like the plain "2".
  for (const auto& c : cases) {
    Ini("SysCommon.INI", std::string("[商品情報]\r\n種類=") + c.value + "\r\n名称=農園\r\n送り状入力用ラベル2=出荷元\r\n");
    EXPECT_TRUE(ReadGoodsInfoSettings(s));
    EXPECT_EQ(s.Edition, c.edition) << c.value;
  }
  EXPECT_EQ(s.FarmLabel, "農園");
  // This key is not in the file, so its label is empty.
  EXPECT_EQ(s.FarmNameLabel, "");
  EXPECT_EQ(s.FarmEntryLabel2, "出荷元");
  std::filesystem::remove(dir / "SysCommon.INI");
  EXPECT_TRUE(ReadGoodsInfoSettings(s));
  EXPECT_EQ(s.Edition, 0);
}

TEST_F(StartupSettings, TheFarmEditionOfASettingsFileSavedInUtf8) {
  // The lines end in a bare line feed here, so the reader must not depend on a carriage return.
  WriteFileBytes(dir / "SysCommon.INI", "[商品情報]\n種類=1\n名称=農園\n名称の名前用=農園名\n");
  EXPECT_TRUE(ReadGoodsInfoSettings(s));
  EXPECT_EQ(s.Edition, 1);
  EXPECT_EQ(s.FarmLabel, "農園");
  EXPECT_EQ(s.FarmNameLabel, "農園名");
}

TEST_F(StartupSettings, VersionIniIsRaisedPartByPart) {
  // The parts are compared one by one, not as a whole version: 5.3.0 against 5.2.10 raises the
  // minor part to 3 and keeps the file's revision 10, giving 5.3.10.
  s.Version = {5, 3, 0, "(C) test"};
  Ini("Version.INI", "[Version]\r\nMajor=5\r\nMinor=2\r\nRevision=10\r\n");
  EXPECT_TRUE(UpdateVersionIni(s));
  std::string major, minor, revision, copyright;
  ReadIniString(dir / "Version.INI", "Version", "Major", major);
  ReadIniString(dir / "Version.INI", "Version", "Minor", minor);
  ReadIniString(dir / "Version.INI", "Version", "Revision", revision);
  ReadIniString(dir / "Version.INI", "Title", "LegalCopyright", copyright);
  EXPECT_EQ(major + "." + minor + "." + revision, "5.3.10");
  EXPECT_EQ(copyright, "(C) test");

  std::filesystem::remove(dir / "Version.INI");
  s.Version = {5, 0, 2, "(C) test"};
  EXPECT_TRUE(UpdateVersionIni(s));
  IniFile ini;
  // Read through IniFile, as ReadIniString would give an empty text for the missing Minor and hide
  // whether it was written.
  ASSERT_TRUE(ini.Load(dir / "Version.INI"));
  EXPECT_EQ(ini.Get("Version", "Major"), "5");
  EXPECT_EQ(ini.Get("Version", "Minor"), std::nullopt) << "a part equal to 0 is never written";
  EXPECT_EQ(ini.Get("Version", "Revision"), "2");
}

TEST_F(StartupSettings, PrintAdjustments) {
  // The rows share one session, so each read must also reset what the row before left: 1.5 has to
  // become 0 for "abc", and true has to become false for an empty XYNoCheck. The floats can be
  // compared exactly, as 1.5 and -2 have exact binary forms.
  struct Case {
    const char* stdLeft;
    const char* xy;
    float left;
    bool noCheck;
  } cases[] = {{"1.5", "1", 1.5f, true}, {"abc", "true", 0, true}, {"", "", 0, false}, {"-2", "yes", -2, false},
               {"0", "0", 0, false}};
  for (const auto& c : cases) {
    Ini("WaybillPrintKY.INI", std::string("[Print]\r\nStdLeft=") + c.stdLeft + "\r\nXYNoCheck=" + c.xy + "\r\n");
    EXPECT_TRUE(ReadPrintAdjustIni(s));
    EXPECT_EQ(s.StdLeft, c.left);
    EXPECT_EQ(s.XYNoCheck, c.noCheck) << c.xy;
  }
}

TEST(PathHelpers, CreateFolderPath) {
  TempDir dir;
  int code = -1;
  // Both levels are missing and one call makes them.
  EXPECT_TRUE(CreateFolderPath(dir / "a/b", code));
  EXPECT_EQ(code, kFolderCreated);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
  EXPECT_TRUE(CreateFolderPath(dir / "a/b", code));
  EXPECT_EQ(code, kFolderExisted);
  WriteFileBytes(dir / "f", "x");
  // A file blocks the way whether it stands where a parent folder should be or, as in the next
  // call, at the target itself.
  EXPECT_FALSE(CreateFolderPath(dir / "f/b", code));
  EXPECT_EQ(code, kFolderFileInWay);
  EXPECT_FALSE(CreateFolderPath(dir / "f", code));
  EXPECT_EQ(code, kFolderFileInWay);
  EXPECT_FALSE(CreateFolderPath("relative/path", code));
  EXPECT_EQ(code, kFolderBadPath);
  EXPECT_FALSE(CreateFolderPath("", code));
  EXPECT_EQ(code, kFolderBadPath);
  bool isFile = false;
  EXPECT_TRUE(PathExists(dir / "a/b/", isFile));
  EXPECT_FALSE(isFile);
}

TEST(PathHelpers, JoinPathAndVariantToBool) {
  // Exactly one slash ends up at the joint, whichever side brings it; joining an empty name leaves
  // a folder path with its final slash.
  EXPECT_EQ(JoinPath("/x/", "/y"), "/x/y");
  EXPECT_EQ(JoinPath("/x", "y"), "/x/y");
  EXPECT_EQ(JoinPath("/x/", "y"), "/x/y");
  EXPECT_EQ(JoinPath("/x", ""), "/x/");
  // Rows with a recognised text use the opposite default, so the expected value cannot have come
  // from the default. The empty text does return it.
  struct Case {
    const char* text;
    bool def, expected;
  } cases[] = {{"1", false, true}, {"0", true, false}, {"-1", false, true}, {"TRUE", false, true},
               {"false", true, false}, {"", true, true}, {"yes", false, false}};
  for (const auto& c : cases) EXPECT_EQ(VariantToBool(c.text, c.def), c.expected) << c.text;
}

}  // namespace
}  // namespace krt
