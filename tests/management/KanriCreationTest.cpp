// Making the management file and registering the data folder: the bytes of a new
// KANRI.KRT in both editions, what a second registration changes, and the folders and
// files the registration refuses.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/FileSets.h"
#include "common/IniFile.h"
#include "common/KanriFiles.h"
#include "management/AdminMain.h"
#include "management/KanriFile.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"
#include "Support.h"

namespace krt {
namespace {

using test::ChangedRecords;
using test::LockHolder;
using test::ReadFileBytes;
using test::WriteFileBytes;

// The expected file, written straight from the record map and default tables.
class Expected {
 public:
  // Starts as 57 × 256 = 14592 zero bytes, so a byte that NewKanriFile does not set is still
  // checked: the real file must hold 0 there, not a blank.
  std::string bytes = std::string(57 * 256, '\0');

  // Records count from 1 and offsets from 0. Nothing checks the range, so an offset of 256 or more
  // lands silently in the following record.
  void Set(int rec, int off, int v) { bytes[At(rec, off)] = static_cast<char>(v); }
  void Set(int rec, std::initializer_list<int> offsets, int v) {
    for (int o : offsets) Set(rec, o, v);
  }
  // Both ends are included: Range(5, 26, 33, 1) sets eight bytes.
  void Range(int rec, int from, int to, int v) {
    for (int i = from; i <= to; ++i) Set(rec, i, v);
  }
  // from, from + 1, ... take the values in order
  void Values(int rec, int from, std::initializer_list<int> values) {
    for (int v : values) Set(rec, from++, v);
  }
  // The bytes go in by memcpy, in the order the machine running the test uses, and the offset
  // needs no alignment. The same holds for Int32.
  void Int16(int rec, int off, int16_t v) { std::memcpy(&bytes[At(rec, off)], &v, 2); }
  void Int32(int rec, int off, int32_t v) { std::memcpy(&bytes[At(rec, off)], &v, 4); }
  void Text(int rec, int off, int width, const std::string& cp932) {
    // Width counts CP932 bytes, not characters. A shorter text is filled up with blanks, a longer
    // one is cut at the width, and an empty one gives a field of blanks.
    for (int i = 0; i < width; ++i) Set(rec, off + i, i < static_cast<int>(cp932.size()) ? cp932[i] : ' ');
  }
  // A cleared management record: three texts of 20 blanks, every number and flag 0.
  void Cleared(int rec) { Range(rec, 0, 59, ' '); }
  // Entry i of the one-byte table that begins at offset 140; entries 0 to 99 take bytes 140 to
  // 239.
  void F(int rec, int i, int v) { Set(rec, 140 + i, v); }

 private:
  // Turns a 1-based record into a position in the file: record 13, offset 64 is 12 * 256 + 64 =
  // 3136.
  static std::size_t At(int rec, int off) { return static_cast<std::size_t>(rec - 1) * 256 + off; }
};

// The records of the file at creation; 40 and 41 are what the main window's first-start
// fields give.
std::string NewKanriFile(int edition, int numberingKind, int32_t lastNo) {
  const bool farm = edition == 1;
  Expected e;
  // Clearing touches bytes 0 to 59 only, and what is added to these records further down starts at
  // 60 or later, so the two never overwrite each other. Record 1 is in no list and stays all zero.
  for (int r : {2, 3, 4, 14, 15, 16, 17, 18, 19, 20, 21, 24, 38, 39, 42, 50}) e.Cleared(r);
  for (int r = 25; r <= 37; ++r) e.Cleared(r);
  for (int r = 45; r <= 49; ++r) e.Cleared(r);
  for (int r = 53; r <= 57; ++r) e.Cleared(r);

  // The numbers are four bytes apart with a(0) at offset 60, which puts a(1) at 64 and a(3) at 72.
  // NumberingIsAskedFromTheTypedFolder reads the same two offsets.
  e.Int32(4, 64, lastNo);         // a(1)
  e.Int32(4, 72, numberingKind);  // a(3)

  // The editions share the first two runs and differ from offset 76 on. The standard runs have
  // deliberate gaps: 82, 91 and 113, for example, must stay 0.
  if (farm) {
    e.Range(5, 26, 33, 1), e.Range(5, 51, 57, 1), e.Range(5, 76, 79, 1);
  } else {
    e.Range(5, 26, 33, 1), e.Range(5, 51, 57, 1), e.Range(5, 76, 81, 1), e.Range(5, 83, 90, 1);
    e.Set(5, {92, 93}, 1), e.Range(5, 108, 112, 1), e.Set(5, 114, 1);
  }

  e.Set(6, 1, 1);
  // The values are not in rising order: offset 29 holds 5, 30 holds 7, 31 holds 6 and 32 holds 4.
  // Sorting the list would change the expected file.
  e.Values(6, 26, {1, 2, 3, 5, 7, 6, 4, 8});
  e.Values(6, 51, {1, 2, 3, 5, 7, 6, 4});
  if (farm) {
    e.Values(6, 76, {1, 2, 3, 4});
    e.Values(6, 101, {1, 2, 3, 4});
  } else {
    // Eighteen values fill offsets 76 to 93, two more than the last flag of that group in record 5
    // would need, since record 5 leaves 82 and 91 at 0.
    e.Values(6, 76, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    e.Values(6, 101, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // The run 1 to 12 ends at offset 112. Offset 113 breaks it with 8 and 114 goes on with 13, so
    // the list above cannot simply be lengthened.
    e.Set(6, 113, 8);
    e.Set(6, 114, 13);
  }

  // Offsets 30 and 33 are left out of the group starting at 26 in both editions, as is 55 in the
  // group starting at 51; they must stay 0. Offset 75 is set for the standard edition only.
  if (farm) {
    e.Set(7, {0, 1, 100}, 5);
    e.Set(7, {26, 27, 28, 29, 31, 32, 51, 52, 53, 54, 56, 57, 76, 77, 78, 79, 103}, 6);
    e.Set(7, {101, 102, 104, 105, 106, 107, 113}, 1);
  } else {
    e.Set(7, {0, 1, 101, 106}, 5);
    e.Set(7, {26, 27, 28, 29, 31, 32, 51, 52, 53, 54, 56, 57, 76, 77}, 6);
    e.Set(7, {75, 100, 102, 103, 104, 105, 107}, 1);
    e.Set(7, 113, 4);
  }

  // Record 22 fills exactly the offsets that record 7 fills in the same edition, with 3 or 9 as
  // the value. Keep the two lists in step when an offset is added or dropped.
  if (farm) {
    e.Set(22, {0, 1, 100, 101, 104, 105, 106, 107, 113}, 3);
    e.Set(22, {26, 27, 28, 29, 31, 32, 51, 52, 53, 54, 56, 57, 76, 77, 78, 79, 102, 103}, 9);
  } else {
    e.Set(22, {0, 1, 75, 100, 101, 102, 103, 104, 105, 106, 107, 113}, 3);
    e.Set(22, {26, 27, 28, 29, 31, 32, 51, 52, 53, 54, 56, 57, 76, 77}, 9);
  }

  // The farm list has three entries and the standard one four, so the closing 3 moves from offset
  // 2 to 3, and the 1 in record 9 moves with it.
  if (farm) {
    e.Values(8, 0, {3, 4, 3});
    e.Set(9, 0, 3), e.Set(9, 2, 1);
  } else {
    e.Values(8, 0, {3, 4, 4, 3});
    e.Set(9, 0, 3), e.Set(9, 3, 1);
  }
  e.Set(10, {0, 3, 5, 6, 8}, 3), e.Set(10, {1, 4, 9}, 4), e.Set(10, 2, 6);
  e.Set(11, 0, 3), e.Set(11, {3, 5, 6}, 4), e.Set(11, 8, 1);
  // The commas keep all three calls inside the loop, which has no braces; with semicolons only the
  // first would run for both records. The values resemble record 10, but offset 8 takes 4 and
  // offset 9 stays 0.
  for (int r : {43, 51}) e.Set(r, {0, 3, 5, 6}, 3), e.Set(r, {1, 4, 8}, 4), e.Set(r, 2, 6);
  for (int r : {44, 52}) e.Set(r, 0, 3), e.Set(r, {3, 5, 6}, 4);

  e.Range(12, 0, 255, ' ');
  // The font name is 9 bytes in CP932 (four double-byte characters and one blank), so 55 blanks
  // follow before the size at offset 64.
  e.Text(13, 0, 64, "\x82\x6c\x82\x72 \x96\xbe\x92\xa9");  // ＭＳ 明朝
  float size = 11.0f;
  // There is no helper for a float, so the position is worked out by hand: 12 * 256 is the start
  // of record 13, and 64 skips the name.
  std::memcpy(&e.bytes[12 * 256 + 64], &size, 4);
  e.Int32(13, 68, 80);
  e.Int32(13, 72, 45);

  for (int r : {14, 15, 16})
    for (int i = 0; i < 100; ++i) e.F(r, i, 127);
  // Here the entries count up from 1, so entry 0 holds 1 and entry 99 holds 100. Record 18 is not
  // in this list or the one before, and its entries stay 0.
  for (int r : {17, 19, 20, 21})
    for (int i = 0; i < 100; ++i) e.F(r, i, i + 1);

  // Function keys: F2 F3 F4 F6 F7 F8 F9 F10 (F12) Esc.
  const int numbers[10] = {1, 2, 3, 5, 6, 7, 8, 9, 11, 16};
  // Each slot has a number at 2 * slot and a key code at 40 + 2 * slot. Number 1 gives 112 + 1 =
  // 113, which is F2; number 11 gives 123, F12; number 16 is the exception and gives 27, Esc.
  for (int slot = 0; slot < 10; ++slot) {
    // The skipped slot stays zero and the next one keeps its place: Esc is at offsets 18 and 58 in
    // both editions.
    if (slot == 8 && farm) continue;
    e.Int16(23, 2 * slot, static_cast<int16_t>(numbers[slot]));
    e.Int16(23, 40 + 2 * slot, static_cast<int16_t>(numbers[slot] == 16 ? 27 : 112 + numbers[slot]));
  }

  e.F(24, 0, 1), e.F(24, 1, 1), e.F(24, 50, 1), e.F(24, 51, 11), e.F(24, 52, 1);
  for (int i : {55, 56, 57, 58, 59, 60, 62, 64, 66}) e.F(24, i, 1);
  for (int i : {61, 63, 65, 67}) e.F(24, i, 5);

  e.Int32(38, 60, 5);
  e.Int32(38, 64, 1);
  // This byte, record 38 offset 140, is the data version.
  // RefusedFoldersAndFilesLeaveEverythingAsItWas lowers it to 2 to get a file that is refused.
  e.F(38, 0, 3);

  // Record 40 from empty fields: print mode 0, blank texts, no print flags.
  e.Text(40, 2, 8, "");
  // Empty texts must be blanks, not zeros. The bytes between the fields, 180 to 181 and 192 to
  // 193, belong to no text and stay 0.
  e.Text(40, 10, 20, "");
  e.Text(40, 30, 50, "");
  e.Text(40, 80, 50, "");
  e.Text(40, 130, 50, "");
  e.Text(40, 182, 10, "");
  e.Text(40, 194, 24, "");
  e.Text(41, 6, 60, "");
  // In the standard edition bytes 66 to 77 stay zero in a new file. The farm edition holds -1
  // there, two bytes of 0xFF, and then a prefix of three CP932 bytes filled up to 10.
  if (farm) {
    e.Int16(41, 66, -1);
    e.Text(41, 68, 10, "\x87\x84:");  // ℡:
  }
  return e.bytes;
}

// Tests that only need a registration to go through use Register, which brings its own operator.
// Tests that check the questions script `op` and look at what it was shown.
class KanriCreationTest : public test::ManagementTest {
 protected:
  // Registers the typed folder answering every question with Yes; the numbering window
  // returns `choice`.
  Outcome Register(AdminMainModel& m, NumberingChoice choice = {}) {
    // Three answers cover the longest run with one numbering choice: the kind is right, register,
    // make the folder. The operator is new for each call, so unused answers do not leak into a
    // later registration.
    ScriptedOperator yes;
    for (int i = 0; i < 3; ++i) yes.Script(MsgAnswer::kYes);
    return m.RegisterButton(yes, [&](int) { return std::optional<NumberingChoice>(choice); });
  }
  std::string IniFolder() {
    std::string v;
    ReadIniString(commonIni(), "FILE", "FOLDER", v);
    return v;
  }
  ScriptedOperator op;
};

// Compares the whole file, record by record, for both editions in turn, and then checks the side
// effects: the folder in Common.INI, the per-PC file, and no leftovers in the data folder.
TEST_F(KanriCreationTest, NewManagementFileHoldsTheDefaultsOfItsEdition) {
  struct Case {
    int edition, kind;
    const char* start;
  } cases[] = {{0, 0, ""}, {1, 2, "101"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edition);
    // The second case must start with no folder and no Common.INI, or it would meet the file of
    // the first. Removing something that is not there is no error, so the first round passes too.
    std::filesystem::remove_all(data());
    std::filesystem::remove(commonIni());
    s.Edition = c.edition;
    AdminMainModel m(s);
    // This call puts the first-start values into the fields. The farm prefix expected in record 41
    // comes from here, so it has to follow the setting of the edition and precede Register.
    ASSERT_TRUE(m.ReadCommonIni().ok);
    m.dataFolderText = "  " + data() + "  ";
    NumberingKindModel numbering(0);
    numbering.SelectKind(c.kind);
    numbering.SetStartText(c.start);

    Outcome r = Register(m, numbering.Register());
    ASSERT_TRUE(r.ok) << r.message.text;
    EXPECT_FALSE(r.HasMessage()) << "success shows nothing";

    std::string bytes = ReadFileBytes(kanri());
    ASSERT_EQ(bytes.size(), 57u * 256u);
    // The window asks for the first number to use while the file holds the last one used, so a
    // start of 101 is stored as 100. Kind 0 stores 0.
    std::string want = NewKanriFile(c.edition, c.kind, c.kind == 2 ? 100 : 0);
    // Going record by record makes a failure name the record instead of printing 14592 bytes.
    for (int rec = 1; rec <= 57; ++rec)
      EXPECT_EQ(test::RecordOf(bytes, rec), test::RecordOf(want, rec)) << "record " << rec;
    EXPECT_EQ(IniFolder(), data()) << "the folder as typed, blanks removed";
    EXPECT_TRUE(std::filesystem::is_regular_file(kanri2()));
    EXPECT_GT(std::filesystem::file_size(kanri2()), 0u) << "the per-PC file got its first-start defaults";
    EXPECT_EQ(m.KanriFileName(), kanri());
    for (const auto& entry : std::filesystem::directory_iterator(data()))
      EXPECT_EQ(entry.path().filename(), "KANRI.KRT") << "no temporary file is left";
  }
}

// The first registration creates the file; the second, by a new model, finds it complete. It must
// then ask one question only, leave the numbering alone and rewrite nothing but records 40 and 41.
TEST_F(KanriCreationTest, RegisteringAgainChangesOnlyTheSenderRecords) {
  AdminMainModel m(s);
  m.ReadCommonIni();
  m.dataFolderText = data();
  ASSERT_TRUE(Register(m).ok);
  std::string before = ReadFileBytes(kanri());

  AdminMainModel again(s);
  ASSERT_TRUE(again.ReadCommonIni().ok);
  EXPECT_EQ(again.dataFolderText, data());
  EXPECT_FALSE(again.NeedsNumberingKind());
  again.fields.name = "山田農園";
  again.fields.printShops = true;
  again.fields.shopNames[1] = "駅前店";
  again.fields.requesterPrintMode = 3;
  // One answer is enough: the folder and its file exist, so neither the numbering nor the folder
  // question comes up. The comparison of op.Texts() below pins that down.
  op.Script(MsgAnswer::kYes);
  bool numberingShown = false;
  Outcome r = again.RegisterButton(op, [&](int) {
    numberingShown = true;
    return std::optional<NumberingChoice>();
  });
  ASSERT_TRUE(r.ok) << r.message.text;
  EXPECT_FALSE(numberingShown);
  EXPECT_EQ(op.Texts(), std::vector<std::string>{msg::kRegisterQuestion});
  EXPECT_EQ(ChangedRecords(before, ReadFileBytes(kanri())), (std::vector<int>{40, 41}));

  // A third model reads the values back from the disk, so the fields still held by `again` cannot
  // hide a value that was not stored.
  AdminMainModel shown(s);
  shown.ReadCommonIni();
  EXPECT_EQ(shown.fields.name, "山田農園");
  EXPECT_EQ(shown.fields.shopNames[1], "駅前店");
  EXPECT_TRUE(shown.fields.printShops);
  EXPECT_EQ(shown.fields.requesterPrintMode, 3);
}

TEST_F(KanriCreationTest, RefusedFoldersAndFilesLeaveEverythingAsItWas) {
  // A complete file of data version 2 in "old", a file named like a folder, a short file.
  std::string v2 = NewKanriFile(0, 0, 0);
  // Takes the data version from 3 to 2 and leaves the rest as in a complete file, so the version
  // alone is the reason for the refusal.
  test::PutByte(v2, 38, 140, 2);
  std::filesystem::create_directories(dir / "old");
  WriteFileBytes(dir / "old/KANRI.KRT", v2);
  WriteFileBytes(dir / "plain.txt", "x");
  std::filesystem::create_directories(dir / "short");
  // Keeps the first 30 of 57 records, 7680 bytes. Record 38 with the data version lies beyond the
  // end, and the same message is expected as for an old version.
  WriteFileBytes(dir / "short/KANRI.KRT", NewKanriFile(0, 0, 0).substr(0, 30 * 256));

  struct Case {
    std::string folder;
    std::string message;
    MsgIcon icon;
  } cases[] = {
      {dir / "old", msg::kWrongDataVersion, MsgIcon::kNone},
      {dir / "short", msg::kWrongDataVersion, MsgIcon::kNone},
      {dir / "plain.txt", msg::kFolderIsFile, MsgIcon::kWarning},
      {"   ", msg::kNoDataFolder, MsgIcon::kWarning},
      // A folder that is not empty is refused with its reason.
      {data() + "\n/x", msg::kFolderHasControl, MsgIcon::kWarning},
      {"relative/data", msg::kFolderNotAbsolute, MsgIcon::kWarning},
      // "Common.INI" is CP932: a folder it cannot name would be recorded as another.
      {dir / "Müller", std::string(msg::kFolderCharacterHead) + "ü" + msg::kFolderCharacterTail, MsgIcon::kWarning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    AdminMainModel m(s);
    m.dataFolderText = c.folder;
    bool numberingShown = false;
    ScriptedOperator yes;
    // Every question would be answered with Yes, so a refusal can only come from the checks and
    // not from the operator.
    for (int i = 0; i < 3; ++i) yes.Script(MsgAnswer::kYes);
    Outcome r = m.RegisterButton(yes, [&](int) {
      numberingShown = true;
      return std::optional<NumberingChoice>();
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.text, c.message);
    EXPECT_EQ(r.message.icon, c.icon);
    EXPECT_FALSE(numberingShown) << "no numbering is asked for a folder that will be refused";
    EXPECT_FALSE(std::filesystem::exists(commonIni())) << "Common.INI names no refused folder";
    // A blank folder in Common.INI stands for the Data folder, but blanks typed in the window are
    // refused, so no such folder may appear.
    EXPECT_FALSE(std::filesystem::exists(dir / "prog/Data"));
  }
  EXPECT_EQ(ReadFileBytes(dir / "old/KANRI.KRT"), v2);
  EXPECT_EQ(std::filesystem::file_size(dir / "short/KANRI.KRT"), 30u * 256u);
}

// Calls KanriWrite directly, without the register and numbering questions of RegisterButton, so
// the folder question is the first one shown.
TEST_F(KanriCreationTest, MissingFolderIsMadeOnlyWhenTheOperatorAgrees) {
  AdminMainModel m(s);
  m.dataFolderText = data() + "/deep/er";
  op.Script(MsgAnswer::kNo);
  Outcome r = m.KanriWrite(op);
  EXPECT_EQ(r.message.text, msg::kChooseFolder);
  EXPECT_EQ(op.Shown().at(0).text, msg::kCreateFolderQuestion);
  EXPECT_EQ(op.Shown().at(0).defaultAnswer, MsgAnswer::kYes);
  // Looks at the upper folder, not only the deepest one: after No, not even part of the path may
  // have been made.
  EXPECT_FALSE(std::filesystem::exists(data()));

  op.Script(MsgAnswer::kYes);
  // The same model is used again after the No, and a Yes now makes all the missing levels at once.
  ASSERT_TRUE(m.KanriWrite(op).ok);
  EXPECT_TRUE(std::filesystem::is_regular_file(data() + "/deep/er/KANRI.KRT"));
}

TEST_F(KanriCreationTest, NumberingIsAskedFromTheTypedFolder) {
  // Common.INI names a complete file; the operator types a new folder.
  AdminMainModel first(s);
  first.dataFolderText = data();
  ASSERT_TRUE(Register(first, {0, 0}).ok);

  AdminMainModel m(s);
  m.ReadCommonIni();
  m.dataFolderText = dir / "second";
  EXPECT_TRUE(m.NeedsNumberingKind());
  std::vector<int> kindsShown;
  op.Script(MsgAnswer::kNo);   // the kind is not right: the window again
  op.Script(MsgAnswer::kYes);  // now it is
  op.Script(MsgAnswer::kYes);  // register
  op.Script(MsgAnswer::kYes);  // make the folder
  int call = 0;
  // `current` is the kind in force when the window opens. It is 0 at first; the first choice sets
  // 3, and that is what the second opening shows even though the operator had said No.
  Outcome r = m.RegisterButton(op, [&](int current) {
    kindsShown.push_back(current);
    // The 41 must not reach the file. The No resets the last number to 0 but keeps kind 3; closing
    // the second window changes neither, so the file ends with 3 and 0.
    if (call++ == 0) return std::optional<NumberingChoice>({3, 41});
    return std::optional<NumberingChoice>();  // closed with the close box
  });
  ASSERT_TRUE(r.ok) << r.message.text;
  EXPECT_EQ(kindsShown, (std::vector<int>{0, 3}));
  EXPECT_EQ(op.Shown().at(0).text, "自社送り状№の自動割り振りは、お届け予定年月で行います。\r\nよろしいですか？");
  EXPECT_EQ(op.Shown().at(0).defaultAnswer, MsgAnswer::kNo);
  std::string bytes = ReadFileBytes(dir / "second/KANRI.KRT");
  EXPECT_EQ(test::Int32At(bytes, 4, 72), 3) << "the kind chosen";
  EXPECT_EQ(test::Int32At(bytes, 4, 64), 0) << "the last number was reset before the window was shown again";

  // Back to the first folder: it has its file, so no numbering is asked.
  m.dataFolderText = data();
  EXPECT_FALSE(m.NeedsNumberingKind());
}

TEST_F(KanriCreationTest, AnEmptyFileIsCompletedUnlessAnotherProgramHoldsIt) {
  std::filesystem::create_directories(data());
  WriteFileBytes(kanri(), "");
  Session other(prog());
  SetDataFolderPaths(other, data());
  int err = 0;
  // The other session keeps the empty file open until CloseAll, so the first attempt has to fail
  // without writing a byte or recording the folder.
  ASSERT_TRUE(OpenSlot(other, slot::kKanri, err));

  AdminMainModel m(s);
  m.dataFolderText = data();
  Outcome r = Register(m);
  EXPECT_EQ(r.message.text, msg::kRegisterFailed);
  EXPECT_EQ(std::filesystem::file_size(kanri()), 0u);
  EXPECT_FALSE(std::filesystem::exists(commonIni()));

  other.files.CloseAll();
  ASSERT_TRUE(Register(m).ok);
  // Completing an empty file must give the same bytes as making a new one, and the earlier failure
  // must leave no trace in the model or the file.
  EXPECT_EQ(ReadFileBytes(kanri()), NewKanriFile(0, 0, 0));
}

TEST_F(KanriCreationTest, AFailedCreationLeavesNoFile) {
  // Declared before the session that is given it, so it is destroyed after that session.
  test::FaultEnv env;
  // With 0 writes allowed the very first one fails as if the disk were full.
  env.FailWritesAfter(0, kErrDiskFull);
  Session faulty(prog(), env);
  faulty.MessageTitle = "AdminSetup";
  // The folder exists beforehand, so what is left in it after the failure can be examined.
  std::filesystem::create_directories(data());
  AdminMainModel m(faulty);
  m.dataFolderText = data();
  Outcome r = Register(m);
  EXPECT_EQ(r.message.text, msg::kRegisterFailed);
  EXPECT_EQ(r.message.icon, MsgIcon::kCritical);
  EXPECT_TRUE(std::filesystem::is_empty(data())) << "neither the file nor its temporary copy";
  EXPECT_FALSE(std::filesystem::exists(commonIni()));
}

// Records 40 and 41 are written in that order, so the two locks stop the write at different
// points: before anything has changed, and half-way.
TEST_F(KanriCreationTest, SenderRecordsThatCannotBeWrittenAreReported) {
  AdminMainModel m(s);
  m.dataFolderText = data();
  ASSERT_TRUE(Register(m).ok);
  std::string before = ReadFileBytes(kanri());

  {
    // The lock covers bytes 9984 to 10239, record 40 alone, so the rest of the file can still be
    // used. It ends with the block.
    LockHolder other(kanri(), 39 * 256, 256);  // record 40
    ASSERT_TRUE(other.Locked());
    m.fields.name = "変更";
    Outcome r = Register(m);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.text, msg::kRegisterFailed);
    EXPECT_EQ(ReadFileBytes(kanri()), before);
  }
  {
    // The file is not compared here: record 40 has already been written with the new name when 41
    // fails, so the bytes may differ. What counts is that the failure is reported.
    LockHolder other(kanri(), 40 * 256, 256);  // record 41: the write of 41 fails after 40
    ASSERT_TRUE(other.Locked());
    Outcome r = Register(m);
    EXPECT_EQ(r.message.text, msg::kRegisterFailed);
  }
}

// Guards against data loss: fields that are blank because the load failed must not replace the
// stored ones. The next registration loads them instead of saving, and only the one after that
// writes.
TEST_F(KanriCreationTest, AfterAFailedLoadTheBlankFieldsAreNotWrittenBack) {
  AdminMainModel m(s);
  m.dataFolderText = data();
  m.fields.name = "保存済みの名前";
  m.fields.branchCode2 = "456";
  ASSERT_TRUE(Register(m).ok);
  std::string stored = ReadFileBytes(kanri());

  AdminMainModel later(s);
  Outcome loaded;
  {
    LockHolder other(kanri(), 39 * 256, 256);  // record 40 cannot be read at start-up
    loaded = later.ReadCommonIni();
  }
  EXPECT_FALSE(loaded.ok);
  EXPECT_EQ(loaded.message.text, msg::kReadFailed) << "the file opened; its record stayed locked";
  EXPECT_EQ(later.fields.name, "");

  // The lock is gone by now, so the writing itself would succeed. The failure is the model's own:
  // it reads the records, shows them and leaves the file alone.
  Outcome r = Register(later);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message.text, msg::kRegisterFailed);
  EXPECT_EQ(ReadFileBytes(kanri()), stored);
  EXPECT_EQ(later.fields.name, "保存済みの名前") << "the stored data is shown instead";
  // The first branch code was never filled in while the second was, so this also shows that a
  // blank field keeps its place.
  EXPECT_EQ(later.fields.branchCode1, "");
  EXPECT_EQ(later.fields.branchCode2, "456");

  // The fields now hold the stored data, so adding one value and registering saves it next to the
  // old name.
  later.fields.phone = "0123";
  ASSERT_TRUE(Register(later).ok);
  AdminMainModel check(s);
  check.ReadCommonIni();
  EXPECT_EQ(check.fields.name, "保存済みの名前");
  EXPECT_EQ(check.fields.phone, "0123");
}

TEST_F(KanriCreationTest, CommonIniDecidesTheManagementFileAndTheHiddenInitialisation) {
  AdminMainModel m(s);
  // Before any registration there is no Common.INI. The check then asks for one, while reading the
  // missing file still succeeds and hides the initialisation.
  EXPECT_EQ(m.CheckKanriFile().message.text, msg::kRegisterFirst);
  EXPECT_TRUE(m.ReadCommonIni().ok);
  EXPECT_TRUE(m.HideDataInitialisation());

  // "on" in either case, "1" and "-1" hide the initialisation; other values do not. nullptr leaves
  // the key out, which shows it, unlike a missing Common.INI, which hides it.
  struct Case {
    const char* cleate;
    bool hidden;
  } cases[] = {{"on", true}, {"ON", true}, {"1", true}, {"-1", true}, {"0", false}, {"yes", false}, {nullptr, false}};
  for (const auto& c : cases) {
    std::filesystem::remove(commonIni());
    WriteIniString(commonIni(), "FILE", "FOLDER", "   ");
    if (c.cleate) WriteIniString(commonIni(), "FILE", "CLEATE", c.cleate);
    // The same model reads each variant, so every reading must replace the result of the one
    // before.
    m.ReadCommonIni();
    EXPECT_EQ(m.HideDataInitialisation(), c.hidden) << (c.cleate ? c.cleate : "(none)");
    EXPECT_TRUE(m.CheckKanriFile().ok);
    EXPECT_EQ(m.KanriFileName(), prog() + "/Data/KANRI.KRT") << "a blank folder is the Data folder beside the programs";
  }
}

TEST_F(KanriCreationTest, FirstStartFieldsAndTheFarmPhonePrefix) {
  // The edition is set before the model reads its fields, because the first-start prefix and the
  // enabled boxes depend on it.
  s.Edition = 1;
  AdminMainModel m(s);
  m.ReadCommonIni();
  EXPECT_TRUE(m.fields.printPhonePrefix);
  EXPECT_EQ(m.fields.phonePrefix, "℡:");
  EXPECT_FALSE(m.TextEnabled(kTxtBranch1));
  EXPECT_FALSE(m.TextEnabled(kTxtShop2));
  EXPECT_TRUE(m.TextEnabled(kTxtPhonePrefix));
  EXPECT_EQ(m.dataFolderText, s.ProgramFile("Data")) << "the place a blank folder stands for is offered";

  s.Edition = 0;
  AdminMainModel standard(s);
  standard.ReadCommonIni();
  EXPECT_FALSE(standard.fields.printPhonePrefix);
  EXPECT_FALSE(standard.TextVisible(kTxtPhonePrefix));
}

// The standard edition does not show the prefix, so whatever its fields hold must not overwrite
// what the farm edition stored.
TEST_F(KanriCreationTest, StandardEditionKeepsTheStoredPhonePrefix) {
  s.Edition = 1;
  AdminMainModel farm(s);
  farm.ReadCommonIni();
  farm.dataFolderText = data();
  farm.fields.phonePrefix = "TEL";
  ASSERT_TRUE(Register(farm).ok);

  s.Edition = 0;
  AdminMainModel standard(s);
  standard.ReadCommonIni();
  standard.fields.printPhonePrefix = false;
  standard.fields.phonePrefix = "";
  ASSERT_TRUE(Register(standard).ok);
  std::string bytes = ReadFileBytes(kanri());
  // Twelve bytes from offset 66: the flag -1 as two bytes of 0xFF, then "TEL" with seven blanks to
  // fill its 10.
  EXPECT_EQ(test::RecordOf(bytes, 41).substr(66, 12), std::string("\xff\xff" "TEL       ", 12));
}

TEST_F(KanriCreationTest, MainWindowKeysAndBrowseStart) {
  AdminMainModel m(s);
  DefaultFunctionKeys(s.FunctionKeyTable, 0);
  // The keys themselves are tested on the window (KeyBindingsTest).
  EXPECT_EQ(m.BrowseStartFolder(), prog());
  m.dataFolderText = "  /srv/data ";
  EXPECT_EQ(m.BrowseStartFolder(), "/srv/data");

  // Without a management file the keys of a new file are in force.
  s.FunctionKeyTable.Clear();
  EXPECT_TRUE(m.ReadKeyInfo());
  EXPECT_EQ(s.FunctionKeyTable.Get(FunctionKeyRecord::KeyCode(kFnRegister)), 118);
}

TEST_F(KanriCreationTest, StartUpReadsTheEditionBeforeTheFieldsThatDependOnIt) {
  WriteIniString(prog() + "/SysCommon.INI", "商品情報", "種類", "1");
  WriteIniString(prog() + "/SysCommon.INI", "商品情報", "名称", "農園");
  // Set to 0 so that the 10 expected below must come from StartUp.
  s.files.SetRetryIntervalMs(0);
  AdminMainModel m(s);
  EXPECT_TRUE(m.StartUp().ok);
  EXPECT_EQ(s.Edition, 1);
  EXPECT_EQ(s.FarmLabel, "農園");
  EXPECT_EQ(s.files.RetryInterval(), 10);
  EXPECT_EQ(m.fields.phonePrefix, "℡:") << "the first-start prefix of the farm edition";
  EXPECT_EQ(s.FunctionKeyTable.Get(FunctionKeyRecord::KeyCode(kFnInsertLine)), 0) << "farm keys";
  EXPECT_TRUE(std::filesystem::exists(prog() + "/Version.INI"));

  // A folder without a management file yet shows nothing (Register makes it), and
  // nothing is made.
  WriteIniString(commonIni(), "FILE", "FOLDER", data());
  // Starts the same model a second time, now with a folder that has no file. The result is a
  // failure with an empty text, so a caller must test `ok` and not rely on a message.
  Outcome r = m.StartUp();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message.text, "");
  EXPECT_FALSE(std::filesystem::exists(kanri()));
  EXPECT_TRUE(std::filesystem::exists(kanri2())) << "this PC's file is there from the first start";
}

}  // namespace
}  // namespace krt
