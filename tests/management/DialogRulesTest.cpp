// The rules of each settings window beyond the shared harness: what is listed in which
// edition, moves and orders, keys, checks of typed values, and the records written.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "management/Amounts.h"
#include "management/EntryOptions.h"
#include "management/ExportPatterns.h"
#include "management/FocusOrder.h"
#include "management/FunctionKeys.h"
#include "management/ItemSettings.h"
#include "management/ItemStates.h"
#include "management/KanriFile.h"
#include "management/SenderDefaults.h"
#include "support/LockHolder.h"
#include "Support.h"

namespace krt {
namespace {

using test::ByteAt;
using test::ChangedRecords;
using test::LockHolder;
using test::ReadFileBytes;

// Adds to the harness's setup the farm labels, the function key table and writes of several bytes
// into either management file.
class DialogRulesTest : public test::ManagementTest {
 protected:
  void MakeData(int edition) {
    s.Edition = edition;
    // The labels are part of the expected texts, for example "農園登録" for a tab and
    // "農園№の桁数を指定する(&L)" for a check box, so changing them here breaks those comparisons.
    s.FarmLabel = "農園";
    s.FarmNameLabel = "農園名";
    std::filesystem::remove_all(data());
    std::filesystem::create_directories(data());
    int err = 0;
    ASSERT_TRUE(CreateKanriFile(s, kanri(), 0, 0, err));
    std::filesystem::create_directories(prog() + "/Data");
    Session pc(prog());
    pc.Edition = edition;
    SetDataFolderPaths(pc, data());
    ASSERT_TRUE(OpenSlot(pc, slot::kKanri2, err));
    ASSERT_TRUE(WriteDefaultPrintSettings(pc));
    // The windows look up keys in the session's table. It is filled here so that a test does not
    // depend on keys registered by an earlier one.
    DefaultFunctionKeys(s.FunctionKeyTable, edition);
  }
  // Another program's raw write into a file (KANRI or KANRI2) under the record's lock.
  void OtherProgramWrites(const std::string& path, int32_t record, int offset, std::vector<uint8_t> bytes) {
    Session other(prog());
    int err = 0;
    // The KANRI slot of the separate session serves for either file. The path decides which file
    // is written, and both use records of 256 bytes.
    ASSERT_TRUE(OpenExistingSlotFile(other, slot::kKanri, path, 0, err));
    int16_t h = other.Handle(slot::kKanri);
    ASSERT_TRUE(other.files.LockRecordRetry(h, record, err));
    ASSERT_EQ(other.files.PutBytes(h, uint64_t(record - 1) * 256 + offset, bytes), 0);
    ASSERT_TRUE(other.files.UnlockRecord(h, record, err));
  }
  template <class Model>
  Outcome RegisterYes(Model& m) {
    ScriptedOperator yes;
    yes.Script(MsgAnswer::kYes);
    // Calls the model directly instead of through a Dialog, so a test can go on examining or
    // changing the same model after Register.
    return m.Register(yes);
  }
};

// Checks which tabs and value lines exist, then that stored values outside those lines survive a
// Register.
TEST_F(DialogRulesTest, InputModeTabsAndValueListsByEdition) {
  MakeData(0);
  {
    ItemSettingsModel m(s, kanri(), ItemSetting::kImeMode);
    ASSERT_TRUE(m.Load().ok);
    ASSERT_EQ(m.Tabs().size(), 4u) << "no farm tab in the standard edition";
    EXPECT_EQ(m.Tabs()[3].caption, "送り状入力");
    EXPECT_EQ(m.ValueLines(0).size(), 9u);
    // The waybill tab has one line more than a ledger tab, value 9, which refers to the ledger's
    // own setting.
    EXPECT_EQ(m.ValueLines(3).size(), 10u);
    EXPECT_EQ(m.ValueLines(3).back(), "9-台帳の設定");
    EXPECT_EQ(m.LineText(0, 1), "品名\t 4");
    EXPECT_TRUE(m.Assign(3, 2, 9));
    // Assign checks the value against the lines of that tab, so 9 is accepted on tab 3 and refused
    // on tab 0.
    EXPECT_FALSE(m.Assign(0, 0, 9)) << "value 9 is no line on a ledger tab";
    EXPECT_EQ(m.Caption(), "入力時IMEモード設定");
  }
  // Values the ledger tab does not offer: shown, no value line, kept.
  OtherProgramWrites(kanri(), 10, 1, {9});
  // 123 has three digits but the line shows two, so the screen text "23" must not be taken for the
  // stored value.
  OtherProgramWrites(kanri(), 10, 2, {123});
  {
    ItemSettingsModel again(s, kanri(), ItemSetting::kImeMode);
    ASSERT_TRUE(again.Load().ok);
    EXPECT_EQ(again.LineText(1, 1), "顧客名\t 9");
    // With no matching line, -1 leaves the value list without a selection.
    EXPECT_EQ(again.ValueLineOf(1, 1), -1);
    EXPECT_EQ(again.LineText(1, 2), "フリガナ\t23") << "the last two digits";
    std::string before = ReadFileBytes(kanri());
    EXPECT_TRUE(RegisterYes(again).ok);
    // The model must keep the whole byte read from the file. Rebuilding it from the displayed text
    // would turn 123 into 23.
    EXPECT_EQ(ReadFileBytes(kanri()), before) << "values the window does not offer are written back as stored";
  }
  s.Edition = 1;
  ItemSettingsModel farm(s, kanri(), ItemSetting::kCharKind);
  ASSERT_TRUE(farm.Load().ok);
  ASSERT_EQ(farm.Tabs().size(), 5u);
  EXPECT_EQ(farm.Tabs()[3].caption, "農園登録");
  EXPECT_EQ(farm.Tabs()[3].record, 52);
  // Character kinds follow the same pattern as input modes, six lines on a ledger tab and seven on
  // the waybill, which is tab 4 in the farm edition.
  EXPECT_EQ(farm.ValueLines(3).size(), 6u);
  EXPECT_EQ(farm.ValueLines(4).size(), 7u);
}

TEST_F(DialogRulesTest, InputModesStopAtTheFirstRecordThatCannotBeLocked) {
  MakeData(1);
  ItemSettingsModel m(s, kanri(), ItemSetting::kImeMode);
  ASSERT_TRUE(m.Load().ok);
  // An edit on each tab makes sure that each record would change if it were written, so an
  // unchanged record proves that Register did not reach it.
  for (int tab = 0; tab < 5; ++tab) ASSERT_TRUE(m.Assign(tab, 0, 1));
  std::string before = ReadFileBytes(kanri());
  LockHolder other(kanri(), 42 * 256, 256);  // record 43
  Outcome r = RegisterYes(m);
  EXPECT_EQ(r.message.text, msg::kRegisterFailed);
  // Records are written one by one in tab order. Those before the locked record stay written and
  // are not rolled back, and the later ones, 51 for farms and 22 for the waybill, are not
  // attempted.
  EXPECT_EQ(ChangedRecords(before, ReadFileBytes(kanri())), (std::vector<int>{8, 10}));
}

TEST_F(DialogRulesTest, CharacterKindsNeverTouchTheInputModeRecords) {
  MakeData(1);
  ItemSettingsModel m(s, kanri(), ItemSetting::kCharKind);
  ASSERT_TRUE(m.Load().ok);
  for (int tab = 0; tab < 5; ++tab) ASSERT_TRUE(m.Assign(tab, 1, 2));
  std::string before = ReadFileBytes(kanri());
  ASSERT_TRUE(RegisterYes(m).ok);
  // The result is in record order, not tab order: 7 belongs to the waybill, which is the last tab.
  // The neighbouring records 8, 10 and 51 hold input modes, so a wrong record number would show at
  // once.
  EXPECT_EQ(ChangedRecords(before, ReadFileBytes(kanri())), (std::vector<int>{7, 9, 11, 44, 52}));
}

TEST_F(DialogRulesTest, ItemStatesListsMovesAndMandatoryItems) {
  MakeData(0);
  // A state byte is 0 for enterable, 1 for mandatory and 2 for not enterable. Mandatory rows
  // appear in the enterable list with a flag.
  OtherProgramWrites(kanri(), 1, 3, {1});
  OtherProgramWrites(kanri(), 1, 4, {2});
  {
    ItemStatesModel m(s, kanri());
    ASSERT_TRUE(m.Load().ok);
    const auto& enterable = m.Rows(ItemStatesModel::kEnterable);
    // The two lists together hold each listed item once, so their sum stays 25 however the items
    // are divided.
    ASSERT_EQ(enterable.size() + m.Rows(ItemStatesModel::kNotEnterable).size(), 25u);
    EXPECT_EQ(enterable[2].name, "顧客名");
    EXPECT_TRUE(enterable[2].mandatory);
    EXPECT_EQ(m.Rows(ItemStatesModel::kNotEnterable).at(0).name, "顧客 フリガナ");

    m.Select(ItemStatesModel::kEnterable, 2);
    // A mandatory item cannot be closed to entry. The single move refuses with a warning, while
    // the move of all rows below passes over it without stopping.
    Outcome refused = m.MoveToNotEnterable();
    EXPECT_EQ(refused.message.text, "必須入力に指定されています。");
    EXPECT_EQ(refused.message.icon, MsgIcon::kWarning);
    m.MoveAllToNotEnterable();
    ASSERT_EQ(m.Rows(ItemStatesModel::kEnterable).size(), 1u) << "the mandatory row stays";
    m.Select(ItemStatesModel::kNotEnterable, 3);
    // The byte is remembered before the move, because afterwards index 3 of this list is another
    // row.
    int moved = m.Rows(ItemStatesModel::kNotEnterable)[3].byte;
    m.MoveToEnterable();
    // The moved row is found through the target list's selection, which follows it to its new
    // place.
    EXPECT_EQ(m.Rows(ItemStatesModel::kEnterable).at(m.Selected(ItemStatesModel::kEnterable)).byte, moved);
    EXPECT_FALSE(m.Rows(ItemStatesModel::kEnterable).at(m.Selected(ItemStatesModel::kEnterable)).mandatory);
    EXPECT_EQ(m.Selected(ItemStatesModel::kNotEnterable), 3) << "the row now at the removed place";
    EXPECT_EQ(m.FocusList(), ItemStatesModel::kNotEnterable);
    ASSERT_TRUE(RegisterYes(m).ok);
    std::string bytes = ReadFileBytes(kanri());
    EXPECT_EQ(ByteAt(bytes, 1, 3), 1);
    // Moving back stores 0, the plain enterable state, and not the mandatory one.
    EXPECT_EQ(ByteAt(bytes, 1, moved), 0);
    EXPECT_EQ(ByteAt(bytes, 1, 46), 2);
    EXPECT_EQ(ByteAt(bytes, 1, 2), 0) << "never listed";
  }
  MakeData(1);
  ItemStatesModel farm(s, kanri());
  ASSERT_TRUE(farm.Load().ok);
  ASSERT_EQ(farm.Rows(ItemStatesModel::kEnterable).size(), 22u);
  EXPECT_EQ(farm.Rows(ItemStatesModel::kEnterable)[14].name, "農園名") << "at load the farm name comes first";
  farm.Select(ItemStatesModel::kEnterable, 0);
  ASSERT_TRUE(farm.MoveToNotEnterable().ok);
  // One row has been moved out and all are now moved back, so the list is ordered by the move rule
  // and no longer by the load rule.
  farm.MoveAllToEnterable();
  std::vector<std::string> farmRows;
  for (const auto& r : farm.Rows(ItemStatesModel::kEnterable))
    if (r.byte >= 19 && r.byte <= 22) farmRows.push_back(r.name);
  // After the moves the farm name stands third of these four rows, although it led them at load.
  // The order on screen therefore depends on whether the lists have been changed.
  EXPECT_EQ(farmRows, (std::vector<std::string>{"農園 郵便番号", "農園 住所", "農園名", "農園 電話番号"}));
}

// Pins the order and stops a new file gives, in which shared places and passed-over items already
// occur.
TEST_F(DialogRulesTest, FocusOrderOfANewFile) {
  MakeData(0);
  FocusOrderModel m(s, kanri());
  ASSERT_TRUE(m.Load().ok);
  const auto& details = m.Rows(4);
  ASSERT_EQ(details.size(), 9u);
  EXPECT_EQ(details[8].name, "合計") << "the total shares its place with the hidden cost total and is shown";
  EXPECT_EQ(details[8].item, 13);
  // A stop is a row where Enter halts. Rows without one stay in the list and keep their place.
  for (const auto& r : details) EXPECT_TRUE(r.stops) << r.name;
  ASSERT_EQ(m.Rows(1).size(), 7u);
  EXPECT_EQ(m.Rows(1)[4].name, "住所") << "the consignee address is stored at place 4";
  EXPECT_FALSE(m.Rows(1)[1].stops) << "the consignee name is passed over";
  EXPECT_EQ(m.ListLabel(3), "明細(&M)");
  EXPECT_EQ(m.ListToolTip(4), "詳細の移動順を指定してください。");
  // No row is selected after load, so moving needs a selection first.
  for (int g = 0; g < 5; ++g) EXPECT_EQ(m.Selected(g), -1);
}

TEST_F(DialogRulesTest, FocusOrderLoadsReordersAndWritesPositions) {
  MakeData(0);
  // Requester block: name at 2, reading at 0, key field at 1; the phone outside the range.
  OtherProgramWrites(kanri(), 6, 50, {1, 2, 0});
  // A place beyond the list's range is no error at load. The item sorts behind the others, which
  // puts the phone last.
  OtherProgramWrites(kanri(), 6, 54, {40});
  {
    FocusOrderModel m(s, kanri());
    ASSERT_TRUE(m.Load().ok);
    std::vector<std::string> names;
    for (const auto& r : m.Rows(2)) names.push_back(r.name);
    // The stored places 1, 2 and 0 yield the order reading, requester, name. The remaining items
    // follow by their own places.
    EXPECT_EQ(names, (std::vector<std::string>{"フリガナ", "依頼主", "依頼主名", "郵便番号", "住所", "E-Mail", "電話番号"}));

    m.Select(2, 0);
    // Moves at either end of the list change nothing and keep the selection, so repeated key
    // presses are harmless.
    m.MoveUp(2);
    EXPECT_EQ(m.Selected(2), 0) << "the first row does not move up";
    m.Select(2, 6);
    m.MoveDown(2);
    EXPECT_EQ(m.Selected(2), 6);
    m.MoveUp(2);
    EXPECT_EQ(m.Rows(2)[5].name, "電話番号");
    // Stops are set by row, not by item. The phone has just moved up to row 5, so row 5 is the one
    // to uncheck.
    m.SetStops(2, 5, false);
    ASSERT_TRUE(RegisterYes(m).ok);
    std::string bytes = ReadFileBytes(kanri());
    // Register writes the row number as the place, which replaces the stored 40. Places are in
    // record 6 and the passed-over flags in record 5, both at the same offset for an item.
    EXPECT_EQ(ByteAt(bytes, 6, 54), 5) << "the phone at its row";
    EXPECT_EQ(ByteAt(bytes, 6, 52), 0);
    EXPECT_EQ(ByteAt(bytes, 5, 54), 1) << "unchecked: passed over";
    EXPECT_EQ(ByteAt(bytes, 6, 55), 7) << "the fax, never listed, keeps its place";

    DefaultFunctionKeys(s.FunctionKeyTable, 0);
    // The action is looked up by virtual-key code in the session's key table, so these codes hold
    // only for the default keys filled in above.
    EXPECT_EQ(m.ListKeyAction(120), DialogKey::kPrevious);  // F9
    EXPECT_EQ(m.ListKeyAction(121), DialogKey::kNext);      // F10
    EXPECT_EQ(m.ListKeyAction(118), DialogKey::kNone) << "register does nothing in a list";
  }
  s.Edition = 1;
  FocusOrderModel farm(s, kanri());
  ASSERT_TRUE(farm.Load().ok);
  EXPECT_EQ(farm.Rows(3).size(), 5u);
  EXPECT_EQ(farm.Rows(3)[0].name, "農園");
  EXPECT_EQ(farm.ListLabel(3), "農園(&M)");
}

// Keys are numbered from 0, so 0 is F1, 1 is F2 and 15 is F16, with 16 for Esc. The free list
// holds the numbers no listed function uses.
TEST_F(DialogRulesTest, FunctionKeysFreeKeysEscAndTheKeysInForce) {
  MakeData(0);
  FunctionKeyModel m(s, kanri());
  ASSERT_TRUE(m.Load().ok);
  ASSERT_EQ(m.Rows().size(), 10u);
  EXPECT_EQ(m.RowText(0), "[削除]\t<F2>");
  EXPECT_EQ(m.RowText(9), "[閉じる] & [戻る]\t<ESC>");
  EXPECT_EQ(m.FreeKeys(), (std::vector<int>{0, 4, 10, 12, 13, 14, 15}));

  // Close gets F1, which frees Esc; delete then gets Esc.
  m.SelectRow(9);
  // The argument is a place in the free list and not a key number. Here place 0 happens to be key
  // 0, F1.
  m.SelectFree(0);
  m.Assign();
  // F1 is gone and Esc, key 16, has been added at the end. The list always reflects the
  // assignments on screen, before anything is registered.
  EXPECT_EQ(m.FreeKeys(), (std::vector<int>{4, 10, 12, 13, 14, 15, 16}));
  m.SelectRow(0);
  // Place 6 of the seven free keys is Esc, which close gave up a moment ago.
  m.SelectFree(6);
  m.Assign();
  EXPECT_EQ(m.FreeKeys().front(), 1) << "F2 is offered again, in key order";
  ASSERT_TRUE(RegisterYes(m).ok);
  std::string bytes = ReadFileBytes(kanri());
  EXPECT_EQ(ByteAt(bytes, 23, 0), 16) << "Esc: key number 16";
  EXPECT_EQ(ByteAt(bytes, 23, 40), 27) << "and virtual-key code 27";
  // Each function has two bytes for the key number from offset 0 and two for the virtual-key code
  // from offset 40. Close is slot 9, so its bytes are at 18 and 58.
  EXPECT_EQ(ByteAt(bytes, 23, 18), 0);
  EXPECT_EQ(ByteAt(bytes, 23, 58), 112);
  // Register also updates the session's table, so the new keys work without the file being loaded
  // again.
  EXPECT_EQ(s.FunctionKeyTable.Get(FunctionKeyRecord::KeyCode(kFnClose)), 112) << "the new keys are in force at once";

  // A refused lock leaves the keys in force as they were.
  m.SelectRow(9);
  // The free list now begins with key 1, so this gives F2 to close, a change the refused Register
  // must not put in force.
  m.SelectFree(0);
  m.Assign();
  FunctionKeyRecord inForce = s.FunctionKeyTable;
  {
    // Record 23 begins at byte 22 * 256 and holds all function keys.
    LockHolder other(kanri(), 22 * 256, 256);
    EXPECT_FALSE(RegisterYes(m).ok);
  }
  EXPECT_EQ(s.FunctionKeyTable, inForce);
}

TEST_F(DialogRulesTest, FarmFunctionKeysListNineSlotsAndKeepInsertLine) {
  MakeData(1);
  // The number lies at 2 * 8 = 16 and the code at 40 + 16 = 56. Both are two bytes with the low
  // one first, so 11 is written as 11, 0.
  OtherProgramWrites(kanri(), 23, 16, {11, 0});  // slot 8: F12
  OtherProgramWrites(kanri(), 23, 56, {123, 0});
  FunctionKeyModel m(s, kanri());
  ASSERT_TRUE(m.Load().ok);
  ASSERT_EQ(m.Rows().size(), 9u);
  // The farm list leaves out slot 8, so row 8 stands for slot 9. Code that used the row number as
  // the slot would overwrite the insert-line key.
  EXPECT_EQ(m.Rows()[8].slot, 9);
  EXPECT_NE(std::find(m.FreeKeys().begin(), m.FreeKeys().end(), 11), m.FreeKeys().end())
      << "F12 is free: the farm list has no insert-line slot";
  m.SelectRow(8);
  m.SelectFree(0);
  m.Assign();
  ASSERT_TRUE(RegisterYes(m).ok);
  std::string bytes = ReadFileBytes(kanri());
  EXPECT_EQ(ByteAt(bytes, 23, 18), 0) << "close (slot 9) got F1";
  // Slots that are not listed are carried over from the file, even when their key is offered as
  // free and could be given to another function.
  EXPECT_EQ(ByteAt(bytes, 23, 16), 11) << "slot 8 keeps its stored key";
  EXPECT_EQ(ByteAt(bytes, 23, 56), 123);
}

// Each case spoils one field of a freshly loaded window, so the message can come only from that
// field.
TEST_F(DialogRulesTest, AmountsAreCheckedInOrderForTheChosenFeeMode) {
  MakeData(0);
  struct Case {
    int field;
    const char* text;
    // Decides which cash-on-delivery fees are required: the fixed fee when false, the four amount
    // bands when true.
    bool byAmount;
    const char* message;
  } cases[] = {
      {AmountModel::kTaxRate, "101", false, "消費税率を入力してください。"},
      {AmountModel::kTaxRate, "", false, "消費税率を入力してください。"},
      {AmountModel::kTaxRounding, "3", false, "消費税端数を入力してください。"},
      {AmountModel::kAmountRounding, "x", false, "金額端数を入力してください。"},
      {AmountModel::kShippingFee, "", true, "送料を入力してください。"},
      {AmountModel::kFixedCodFee, "", false, "代金引換手数料を入力してください。"},
      {AmountModel::kBandFee1, "", true, "1万円未満の代金引換手数料を入力してください。"},
      {AmountModel::kBandFee4, "", true, "30万円までの代金引換手数料を入力してください。"},
  };
  for (const auto& c : cases) {
    // A new model per case brings back the stored texts, so the previous case's bad value cannot
    // be the one reported.
    AmountModel m(s, kanri());
    ASSERT_TRUE(m.Load().ok);
    m.text[static_cast<std::size_t>(c.field)] = c.text;
    m.feeByAmount = c.byAmount;
    std::string before = ReadFileBytes(kanri());
    Outcome r = RegisterYes(m);
    EXPECT_EQ(r.message.text, c.message) << c.field << "/" << c.text;
    EXPECT_EQ(r.message.icon, MsgIcon::kNone);
    // The checks run before any write, so a refused amount leaves the file as it was.
    EXPECT_EQ(ReadFileBytes(kanri()), before);
  }

  {
    AmountModel m(s, kanri());
    ASSERT_TRUE(m.Load().ok);
    EXPECT_EQ(m.text[AmountModel::kTaxRate], "5");
    m.text[AmountModel::kFixedCodFee] = "300";
    m.text[AmountModel::kShippingFee] = "740";
    m.text[AmountModel::kBandFee1 + 1] = "";  // the other fee mode: keeps its stored value
    // A band fee that is filled in is stored even while the fixed fee is in force, so it is ready
    // when the mode is changed.
    m.text[AmountModel::kBandFee1 + 2] = "420";
    m.excludeShippingFromTax = true;
    ASSERT_TRUE(RegisterYes(m).ok);
    std::string bytes = ReadFileBytes(kanri());
    // Amounts are four-byte integers, so the whole value is compared here and not just its low
    // byte.
    EXPECT_EQ(test::Int32At(bytes, 38, 72), 300);
    EXPECT_EQ(test::Int32At(bytes, 38, 76), 740);
    EXPECT_EQ(test::Int32At(bytes, 38, 80), 1);
    EXPECT_EQ(test::Int32At(bytes, 38, 84), 0);
    EXPECT_EQ(test::Int32At(bytes, 39, 68), 420);
    EXPECT_EQ(ByteAt(bytes, 38, 140), 3) << "the data version is no field of this window";
  }
  // A second model reads the file anew, which shows that the stored numbers turn back into the
  // same texts.
  AmountModel shown(s, kanri());
  ASSERT_TRUE(shown.Load().ok);
  EXPECT_EQ(shown.text[AmountModel::kShippingFee], "740");
  EXPECT_EQ(shown.text[AmountModel::kFixedCodFee], "300");
  EXPECT_TRUE(shown.excludeShippingFromTax);
  EXPECT_FALSE(shown.feeByAmount);
  EXPECT_EQ(AmountModel::FieldAfter(3), 4);
  // -1 means there is no neighbour in that direction. Stepping forward ends at field 4, although
  // stepping back from field 5 leads to it.
  EXPECT_EQ(AmountModel::FieldAfter(4), -1);
  EXPECT_EQ(AmountModel::FieldBefore(5), 4);
  EXPECT_EQ(AmountModel::FieldBefore(0), -1);
}

// A pattern is a list of item codes from offset 140 of its record, in output order: record 17 for
// the first pattern and 19 for the second.
TEST_F(DialogRulesTest, ExportPatternsShowWriteAndKeepTheUnseenPattern) {
  MakeData(0);
  {
    ExportPatternModel m(s, kanri());
    ASSERT_TRUE(m.Load().ok);
    ASSERT_EQ(m.Rows(ExportPatternModel::kOutput).size(), 20u) << "position 20's code 21 is ignored";
    EXPECT_EQ(m.Rows(ExportPatternModel::kOutput)[5].name, "") << "code 6 has no name";
    EXPECT_TRUE(m.Rows(ExportPatternModel::kNotOutput).empty());

    // The last row is chosen so that its removal leaves the selection without a row at that place,
    // and the selection has to fall back by one.
    m.Select(ExportPatternModel::kOutput, 19);
    m.MoveToNotOutput();
    EXPECT_EQ(m.Selected(ExportPatternModel::kOutput), 18) << "the new last row";
    // Written after load, so the byte would be lost if Register wrote back the second pattern as
    // it was loaded.
    OtherProgramWrites(kanri(), 19, 140 + 50, {99});  // pattern 2, never shown
    ASSERT_TRUE(RegisterYes(m).ok);
    std::string bytes = ReadFileBytes(kanri());
    // Codes 1 to 19 remain at places 0 to 18, so place 18 still holds 19.
    EXPECT_EQ(ByteAt(bytes, 17, 140 + 18), 19);
    EXPECT_EQ(ByteAt(bytes, 17, 140 + 19), 0) << "closed up, zeros after the list";
    EXPECT_EQ(ByteAt(bytes, 17, 140 + 99), 0);
    EXPECT_EQ(ByteAt(bytes, 19, 140 + 50), 99) << "a pattern the operator never looked at is not written";
  }
  // Both patterns edited in one sitting.
  {
    ExportPatternModel both(s, kanri());
    ASSERT_TRUE(both.Load().ok);
    both.Select(ExportPatternModel::kOutput, 0);
    both.MoveDown();
    // Patterns are numbered from 0 here, so 1 is the second. Switching keeps the edit made to the
    // first, which the single Register below then writes as well.
    both.ShowPattern(1);
    both.MoveAllToNotOutput();
    // The operator has no scripted answer, because an empty output list must be refused before a
    // question is asked.
    ScriptedOperator op;
    Outcome empty = both.Register(op);
    EXPECT_EQ(empty.message.text, "出力項目が設定されていません。");
    EXPECT_TRUE(op.Shown().empty()) << "refused before the question";
    // Index 2 is code 3 and, after it has left, index 0 is code 1. Codes are added at the end in
    // the order they are moved, so 3 comes before 1 in the file.
    both.Select(ExportPatternModel::kNotOutput, 2);
    both.MoveToOutput();
    both.Select(ExportPatternModel::kNotOutput, 0);
    both.MoveToOutput();
    ASSERT_TRUE(RegisterYes(both).ok);
    std::string bytes = ReadFileBytes(kanri());
    EXPECT_EQ(ByteAt(bytes, 17, 140), 2);
    EXPECT_EQ(ByteAt(bytes, 17, 141), 1);
    EXPECT_EQ(ByteAt(bytes, 19, 140), 3);
    EXPECT_EQ(ByteAt(bytes, 19, 141), 1);
    // The byte after the two codes is 0, so nothing of the longer list stored before is left
    // behind.
    EXPECT_EQ(ByteAt(bytes, 19, 142), 0);
  }
  // Zeros between codes are skipped; a code stored twice is listed twice.
  std::vector<uint8_t> stored(21, 0);
  // The stored bytes become 4, 0, 4, 25, 7 and then zeros. The 0 and the unknown code 25 are
  // dropped, which leaves 4, 4, 7.
  for (auto [at, code] : {std::pair{0, 4}, {2, 4}, {3, 25}, {4, 7}}) stored[at] = static_cast<uint8_t>(code);
  OtherProgramWrites(kanri(), 17, 140, stored);
  ExportPatternModel odd(s, kanri());
  ASSERT_TRUE(odd.Load().ok);
  std::vector<int> codes;
  for (const auto& r : odd.Rows(ExportPatternModel::kOutput)) codes.push_back(r.code);
  EXPECT_EQ(codes, (std::vector<int>{4, 4, 7}));
}

TEST_F(DialogRulesTest, EntryOptionsWriteOnlyTheirBytes) {
  MakeData(0);
  // Other users of both records: bytes the window never shows.
  std::vector<uint8_t> list(29);
  // The values run from 200 down to 172 without repeating, so bytes shifted by one place would be
  // noticed.
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<uint8_t>(200 - i);
  OtherProgramWrites(kanri2(), 24, 0, list);
  OtherProgramWrites(kanri2(), 24, 141, {7, 0, 9});
  OtherProgramWrites(kanri(), 24, 140 + 51, {0});  // an automatic number length no window wrote

  {
    EntryOptionsModel m(s, kanri());
    ASSERT_TRUE(m.Load().ok);
    EXPECT_FALSE(m.RowShown(EntryOptionsModel::kFarmRow));
    EXPECT_TRUE(m.fixedDigits[EntryOptionsModel::kGoodsRow]);
    EXPECT_EQ(m.digitCount[EntryOptionsModel::kRequesterRow], "5");
    EXPECT_EQ(m.deliveryDays, "1");
    m.readingHelper = true;
    m.deliveryDays = "";
    m.digitCount[EntryOptionsModel::kCustomerRow] = "";
    // The goods row below keeps its count while its box goes off, and this customer row has both
    // cleared, so two kinds of unchecked row are registered together.
    m.fixedDigits[EntryOptionsModel::kCustomerRow] = false;  // an empty count needs its box off
    m.fixedDigits[EntryOptionsModel::kGoodsRow] = false;
    std::string perPcBefore = ReadFileBytes(kanri2());
    ASSERT_TRUE(RegisterYes(m).ok);

    std::string perPc = ReadFileBytes(kanri2());
    ASSERT_EQ(perPc.size(), perPcBefore.size());
    for (std::size_t i = 0; i < perPc.size(); ++i)
      if (i != 23 * 256 + 142) {
        EXPECT_EQ(perPc[i], perPcBefore[i]) << "per-PC byte " << i;
      }
    EXPECT_EQ(ByteAt(perPc, 24, 142), 1);

    std::string bytes = ReadFileBytes(kanri());
    // The invalid length is corrected on the way through the window, although the operator never
    // touched it.
    EXPECT_EQ(ByteAt(bytes, 24, 140 + 51), 11) << "an invalid length becomes 11";
    EXPECT_EQ(ByteAt(bytes, 24, 140 + 58), 0) << "an empty days field stores 0";
    EXPECT_EQ(ByteAt(bytes, 24, 140 + 60), 0);
    EXPECT_EQ(ByteAt(bytes, 24, 140 + 61), 0) << "an empty digits field stores 0";
    EXPECT_EQ(ByteAt(bytes, 24, 140 + 62), 0);
    EXPECT_EQ(ByteAt(bytes, 24, 140 + 66), 0) << "the farm row, hidden here, stores 0";
    EXPECT_EQ(ByteAt(bytes, 24, 140 + 67), 0) << "and 0 digits";
  }
  EntryOptionsModel again(s, kanri());
  ASSERT_TRUE(again.Load().ok);
  EXPECT_TRUE(again.readingHelper);
  // The helper is switched off again to show that the byte is cleared as well as set.
  again.readingHelper = false;
  ASSERT_TRUE(RegisterYes(again).ok);
  EXPECT_EQ(ByteAt(ReadFileBytes(kanri2()), 24, 142), 0);
  // The days text is cut to two characters, so what remains of "100" is "10" and not an error.
  EXPECT_EQ(EntryOptionsModel::CutDays("100"), "10");
}

TEST_F(DialogRulesTest, EntryOptionsNeedThePerPcFileAndMoveTheFocusByTheTable) {
  MakeData(1);
  // The window needs both files, so with the per-PC file gone Load must fail even though the
  // management file opens.
  std::filesystem::remove(kanri2());
  EntryOptionsModel missing(s, kanri());
  EXPECT_EQ(missing.Load().message.text, msg::kOpenFailed);
  EXPECT_FALSE(std::filesystem::exists(kanri2())) << "the window makes no per-PC file";
  // A failed Load has to undo its first step. A slot left open would keep the file in use after
  // the window is gone.
  EXPECT_EQ(s.Handle(slot::kKanri), 0) << "the management file is closed again";

  // The data is made again because the per-PC file was removed above.
  MakeData(1);
  EntryOptionsModel m(s, kanri());
  ASSERT_TRUE(m.Load().ok);
  EXPECT_EQ(m.FarmRowCaption(), "農園№の桁数を指定する(&L)");
  using F = EntryOptionsModel::Focus;
  EXPECT_EQ(m.EnterFocus({F::kPresetDelivery}), F{F::kDeliveryDays});
  m.presetDeliveryDate = false;
  EXPECT_EQ(m.EnterFocus({F::kPresetDelivery}), F{}) << "a disabled field keeps the focus where it is";
  // Enter goes from one row's digit count to the next row's check box. Row 3 is the last, the farm
  // row, and leads to the register button.
  EXPECT_EQ(m.EnterFocus({F::kDigitCount, 0}), (F{F::kFixedDigits, 1}));
  EXPECT_EQ(m.EnterFocus({F::kDigitCount, 3}), F{F::kRegisterButton});
  EXPECT_EQ(m.DownFocus({F::kDigitCount, 3}), F{F::kRegisterButton});
  // Upwards, a count leads to the check box of its own row.
  EXPECT_EQ(m.UpFocus({F::kDigitCount, 2}), (F{F::kFixedDigits, 2}));
  m.autoNumber = false;
  // With automatic numbering off, its dependent fields are disabled and Enter passes over them.
  EXPECT_EQ(m.EnterFocus({F::kAutoNumber}), F{F::kPrintAfter});
}

TEST_F(DialogRulesTest, SenderDefaultsWriterTargetsAndRetries) {
  MakeData(0);
  SenderDefaultsRecord d;
  SenderShopsRecord sh;
  d.Set(SenderDefaultsRecord::Name, "差出人");
  sh.Set(SenderShopsRecord::ShopName[2], "営業所");
  int err = 0;
  // The writer works on slots that are already open and does not open them itself, so both are
  // opened here first.
  ASSERT_TRUE(OpenExistingSlotFile(s, slot::kKanri, kanri(), 0, err));
  ASSERT_TRUE(OpenExistingSlotFile(s, slot::kKanri2, kanri2(), 0, err));
  std::string perPcBefore = ReadFileBytes(kanri2());
  // With 0 as the last argument only the management file is written, while -1 below also reaches
  // the per-PC file.
  ASSERT_TRUE(WriteSenderDefaults(s, d, sh, 0));
  std::string bytes = ReadFileBytes(kanri());
  // Record 40 begins at 39 * 256 = 9984 and record 41 at 10240. Only the 218 and 78 bytes in use
  // are compared.
  EXPECT_EQ(bytes.substr(9984, 218), std::string(reinterpret_cast<const char*>(d.Bytes().data()), 218));
  EXPECT_EQ(bytes.substr(10240, 78), std::string(reinterpret_cast<const char*>(sh.Bytes().data()), 78));
  EXPECT_EQ(ReadFileBytes(kanri2()), perPcBefore);
  ASSERT_TRUE(WriteSenderDefaults(s, d, sh, -1));
  EXPECT_EQ(ReadFileBytes(kanri2()).substr(9984, 218), bytes.substr(9984, 218));

  // Record 41 locked for a short while: written once the lock goes.
  auto holder = std::make_unique<LockHolder>(kanri(), 40 * 256, 256);
  int waits = 0;
  // The pause function runs between attempts to lock. Releasing on the third pause lets the next
  // attempt succeed, so exactly three waits are counted.
  s.files.SetPauseFunction([&](int) {
    if (++waits == 3) holder->Release();
  });
  d.Set(SenderDefaultsRecord::Name, "二回目");
  EXPECT_TRUE(WriteSenderDefaults(s, d, sh, 0));
  EXPECT_EQ(waits, 3);

  // Held beyond the retries: record 40 is written, 41 is not, and the writer says so.
  LockHolder held(kanri(), 40 * 256, 256);
  waits = 0;
  s.files.SetPauseFunction([&](int) { ++waits; });
  SenderShopsRecord other;
  // This record differs from the one already stored, so the comparison below would show it if
  // record 41 were written in spite of the lock.
  other.Set(SenderShopsRecord::PrintShops, -1);
  d.Set(SenderDefaultsRecord::Name, "三回目");
  EXPECT_FALSE(WriteSenderDefaults(s, d, other, 0));
  // Eleven pauses pass before the writer gives up, so a change to the number of retries has to be
  // made here too.
  EXPECT_EQ(waits, 11);
  bytes = ReadFileBytes(kanri());
  // The two records are written separately, with no rollback. After a failure the new name is in
  // record 40 while record 41 still holds the earlier shops.
  EXPECT_EQ(bytes.substr(9984, 218), std::string(reinterpret_cast<const char*>(d.Bytes().data()), 218));
  EXPECT_EQ(bytes.substr(10240, 78), std::string(reinterpret_cast<const char*>(sh.Bytes().data()), 78));
  CloseAllSlots(s);
  EXPECT_FALSE(WriteSenderDefaults(s, d, sh, 0)) << "no file in the slot";
}

}  // namespace
}  // namespace krt
