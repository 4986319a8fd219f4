// The entry program's start-up below its window: the messages of every way it can stop,
// and the program's own state file.
#include "EntryFixture.h"
#include "common/IniFile.h"
#include "entry/EntryProgram.h"
#include "support/FaultEnv.h"

namespace krt::test {
namespace {

// A program folder whose Common.INI names a data folder with the management file.
struct ProgramFolder {
  explicit ProgramFolder(int edition = 0, FileEnv& env = FileEnv::Posix()) : s(dir.Path(), env) {
    std::filesystem::create_directories(dir / "Data");
    WriteFileBytes(dir / "Common.INI", "[FILE]\r\nFOLDER=" + dir / "Data" + "\r\n");
    if (edition == 1) WriteIniString(dir / "SysCommon.INI", "商品情報", "種類", "1");
    WriteIniString(dir / "SysCommon.INI", "商品情報", "名称", "農園");
    auto image = BuildNewKanriImage(edition, 0, 0);
    WriteFileBytes(dir / "Data/KANRI.KRT", std::string(image.begin(), image.end()));
    s.SetOperator(&op);
    s.MessageTitle = "WaybillEntry";
  }
  TempDir dir;
  Session s;
  ScriptedOperator op;
};

TEST(EntryStartup, EveryWayItStopsIsTold) {
  struct Case {
    int edition;
    std::string blocked;  // a data file made a folder, so it cannot be opened
    std::string message;
    int laterSlot;  // a slot of a set after the failing one: never opened
  };
  const Case cases[] = {
      {0, "GOODS.KRT", "商品ファイルがオープンできません。", slot::kCustomer},
      {0, "TOKUI2.KRT", "顧客ファイルがオープンできません。", slot::kRequester},
      {0, "IRAINUSHI.KRT", "依頼主ファイルがオープンできません。", slot::kWaybillHead},
      {1, "PLACE.KRT", "農園ファイルがオープンできません。", slot::kWaybillHead},
      {0, "PLACE.KRT", "", -1},  // the standard edition never opens the farm files
      {0, "DHEAD.KRT", "送り状ファイルがオープンできません。", -1},
  };
  for (const auto& c : cases) {
    ProgramFolder p(c.edition);
    std::filesystem::create_directories(p.dir / ("Data/" + c.blocked));
    EntrySettings settings;
    EXPECT_EQ(StartEntryProgram(p.s, settings), c.message.empty()) << c.blocked;
    EXPECT_EQ(p.op.Texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << c.blocked;
    if (!c.message.empty()) {
      EXPECT_EQ(p.op.Shown().front().icon, MsgIcon::kCritical);
    }
    if (c.laterSlot >= 0) {
      EXPECT_EQ(p.s.Handle(c.laterSlot), 0) << c.blocked;
    }
    CloseAllSlots(p.s);
  }
}

TEST(EntryStartup, NoRegisteredDataFolder) {
  {
    ProgramFolder p;
    std::filesystem::remove(p.dir / "Common.INI");
    EntrySettings settings;
    EXPECT_FALSE(StartEntryProgram(p.s, settings));
    EXPECT_EQ(p.op.Texts(), (std::vector<std::string>{"管理台帳登録を先に行って下さい。"}));
  }
  {
    // A data folder without the management file is no data set: nothing is made there.
    ProgramFolder p;
    std::filesystem::remove(p.dir / "Data/KANRI.KRT");
    EntrySettings settings;
    EXPECT_FALSE(StartEntryProgram(p.s, settings));
    EXPECT_EQ(p.op.Texts(), (std::vector<std::string>{"管理台帳登録を先に行って下さい。"}));
    EXPECT_FALSE(std::filesystem::exists(p.dir / "Data/KANRI.KRT"));
    EXPECT_FALSE(std::filesystem::exists(p.dir / "Data/GOODS.KRT"));
  }
}

// A management file cut short (a copy that stopped, a full disk) reads as blank
// records past its end: the program says it cannot read it instead of starting on a
// data set that looks empty, and the file is left as it is.
TEST(EntryStartup, AManagementFileShorterThanItsRecordsStopsTheStart) {
  const struct {
    const char* name;
    std::size_t length;
    int32_t missing;  // the first record not whole; 0 starts
  } cases[] = {
      {"empty", 0, 1},
      {"ten records", 10 * 256, 11},
      {"one byte short of the last record", 56 * 256 + 239, 57},
      {"the last record's packed bytes", 56 * 256 + 240, 0},
      {"every slot whole", 57 * 256, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder p;
    std::filesystem::resize_file(p.dir / "Data/KANRI.KRT", c.length);
    const std::string before = ReadFileBytes(p.dir / "Data/KANRI.KRT");
    EntrySettings settings;
    EXPECT_EQ(StartEntryProgram(p.s, settings), c.missing == 0);
    if (c.missing == 0) {
      EXPECT_TRUE(p.op.Texts().empty());
    } else {
      EXPECT_EQ(p.op.Texts(), (std::vector<std::string>{std::string(kMsgSettingsUnreadable) + "\r\n(KANRI.KRT " +
                                                         std::to_string(c.missing) + ")"}));
      EXPECT_EQ(ReadFileBytes(p.dir / "Data/KANRI.KRT"), before) << "nothing written into it";
    }
    CloseAllSlots(p.s);
  }
}

TEST(EntryStartup, SettingsThatCannotBeReadStopTheStart) {
  FaultEnv env;
  ProgramFolder p(0, env);
  env.FailReads(true);
  EntrySettings settings;
  EXPECT_FALSE(StartEntryProgram(p.s, settings));
  ASSERT_EQ(p.op.Texts().size(), 1u);
  EXPECT_EQ(p.op.Texts()[0], std::string(kMsgSettingsUnreadable) + "\r\n(KANRI.KRT 1)");
  env.FailReads(false);
  CloseAllSlots(p.s);
  ProgramFolder ok;
  EXPECT_TRUE(StartEntryProgram(ok.s, settings));
  EXPECT_TRUE(ok.op.Texts().empty());
  EXPECT_EQ(settings.Key(kFnRegister), VirtualKeyOfKeyNumber(6));  // F7
}

TEST(EntryState, ReadRulesAndWrite) {
  TempDir dir;
  const std::string ini = dir / "WaybillEntry.INI";
  EntryState st = ReadEntryState(ini, 0);
  EXPECT_EQ(st.searchKind, (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(st.inputState, "102");
  WriteIniString(ini, "State", "CustomerSearch", "7");
  WriteIniString(ini, "State", "IrainushiSearch", "3");
  WriteIniString(ini, "State", "PlaceSearch", "2");
  WriteIniString(ini, "State", "InputState", "201");
  st = ReadEntryState(ini, 0);
  EXPECT_EQ(st.searchKind, (std::array<int, 3>{0, 3, 0}));  // the farm's kind only in the farm edition
  EXPECT_EQ(st.inputState, "201");
  EXPECT_EQ(ReadEntryState(ini, 1).searchKind[2], 2);
  for (const char* bad : {"abc", "221", "1020"}) {
    WriteIniString(ini, "State", "InputState", bad);
    EXPECT_EQ(ReadEntryState(ini, 0).inputState, "102") << bad;
  }
  EntryState out;
  out.searchKind = {4, 1, 2};
  out.inputState = "012";
  ASSERT_TRUE(WriteEntryState(dir / "New.INI", 0, out));
  EntryState back = ReadEntryState(dir / "New.INI", 1);
  EXPECT_EQ(back.searchKind, (std::array<int, 3>{4, 1, 0}));
  EXPECT_EQ(back.inputState, "012");
}

}  // namespace
}  // namespace krt::test
