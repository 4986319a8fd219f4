// Every settings dialog through its controls, as the operator uses it: one setting
// changed and registered lands in its byte, what another program wrote meanwhile in the
// bytes the dialog does not list survives, a lock held by another program makes Register
// fail and write nothing, a dialog that could not load makes no file, and the register
// and close keys act from any control.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <memory>

#include "WindowTestSupport.h"
#include "management/Outcome.h"
#include "management/ui/AmountDialog.h"
#include "management/ui/EntryOptionsDialog.h"
#include "management/ui/ExportPatternDialog.h"
#include "management/ui/FocusOrderDialog.h"
#include "management/ui/FunctionKeyDialog.h"
#include "management/ui/ItemSettingsDialog.h"
#include "management/ui/ItemStatesDialog.h"
#include "support/LockHolder.h"

namespace krt {
namespace {

using test::Click;
using test::Control;
using test::LockHolder;
using test::ReadFileBytes;

// Runs one table of dialogs through the same tests. Each row of Cases() tells how to open a
// dialog, what to change through its controls, and which bytes of the management file to look at
// afterwards. Each loop makes fresh data for its row, so a register in one pass cannot colour the
// next. Register is driven by its button and the scripted answer, and the outcome is judged from
// the messages the operator saw and from the files read back. Record numbers count from 1 and
// records are 256 bytes long, so record 22, offset 113 is file byte 21 * 256 + 113 = 5489.
struct DialogCase {
  const char* name;
  // Goes to MakeData, which sets the session's edition and farm labels before the dialog is built;
  // the farm tab case needs 1.
  int edition;
  std::function<std::unique_ptr<QDialog>(Session&, const std::string&)> open;
  std::function<void(QDialog&)> edit;  // one setting changed through the controls
  const char* registerButton;
  int32_t ownRecord;  // the byte the edit changes, and its value after Register
  int ownOffset;
  int ownValue;
  // In each row this is the same record as ownRecord, so the two writers meet in one record and
  // not merely in one file.
  int32_t otherRecord;  // a byte of an owned record the dialog does not show
  int otherOffset;
  // May differ from the record that changes: the input mode rows lock from record 8 but change
  // record 22 or 51. A lock here must stop the later records from being written too.
  int32_t firstLocked;  // the first record Register locks
  bool hasKeys = true;  // the amounts dialog reacts to no function key
};

// Makes the opener for dialog class D. The extra arguments are copied into the closure, since it
// runs long after this call, and they follow the parent in the constructor. The parent is null, so
// the returned unique_ptr is the dialog's only owner.
template <class D, class... Extra>
std::function<std::unique_ptr<QDialog>(Session&, const std::string&)> Opens(Extra... extra) {
  return [=](Session& s, const std::string& path) { return std::make_unique<D>(s, path, nullptr, extra...); };
}

// Builds the rows anew on each call. The numbers after the button name follow the field order: own
// record, offset and value, other record and offset, first locked record, then hasKeys where it is
// not true.
std::vector<DialogCase> Cases() {
  return {
      {"input modes: the waybill total through a double click", 0, Opens<ui::ItemSettingsDialog>(ItemSetting::kImeMode),
       [](QDialog& d) {
         Control<QTabWidget>(&d, "TabStrip1")->setCurrentIndex(3);
         auto* items = Control<QListWidget>(&d, "List1(3)");
         // The item must be current before a value is chosen, because the double click gives the
         // value to the current item. Row 5 of the values shows at once in the item's text and is
         // stored as 5 on Register.
         items->setCurrentRow(27);
         test::DoubleClickRow(Control<QListWidget>(&d, "List2(0)"), 5);
         EXPECT_EQ(items->item(27)->text().toStdString(), "合計\t 5");
       },
       "Command1(0)", 22, 113, 5, 22, 30, 8},
      {"input modes: the farm tab", 1, Opens<ui::ItemSettingsDialog>(ItemSetting::kImeMode),
       [](QDialog& d) {
         auto* tabs = Control<QTabWidget>(&d, "TabStrip1");
         // Index 3 is the farm tab only in edition 1; the edition 0 row above finds the waybill
         // total under the same index. Count and title are checked first so that a shifted tab
         // shows up here.
         ASSERT_EQ(tabs->count(), 5);
         EXPECT_EQ(tabs->tabText(3).toStdString(), "農園登録");
         tabs->setCurrentIndex(3);
         Control<QListWidget>(&d, "List1(3)")->setCurrentRow(0);
         test::DoubleClickRow(Control<QListWidget>(&d, "List2(0)"), 7);
       },
       "Command1(0)", 51, 0, 7, 51, 9, 8},
      {"character kinds: goods through Enter", 0, Opens<ui::ItemSettingsDialog>(ItemSetting::kCharKind),
       [](QDialog& d) {
         Control<QListWidget>(&d, "List1(0)")->setCurrentRow(2);
         auto* values = Control<QListWidget>(&d, "List2(0)");
         EXPECT_EQ(values->count(), 6) << "no ledger setting on a ledger tab";
         values->setCurrentRow(2);
         // Return on the value list must do what the double click does in the other item settings
         // rows.
         QTest::keyClick(values, Qt::Key_Return);
       },
       "Command1(0)", 9, 2, 2, 9, 200, 9},
      {"item states", 0, Opens<ui::ItemStatesDialog>(),
       [](QDialog& d) {
         Control<QListWidget>(&d, "List1(0)")->setCurrentRow(2);  // 顧客名, byte 3
         Click(&d, "Command1(0)");
         auto* notEnterable = Control<QListWidget>(&d, "List1(1)");
         ASSERT_FALSE(notEnterable->findItems(QStringLiteral("顧客名"), Qt::MatchExactly).isEmpty());
       },
       "Command2(0)", 1, 3, 2, 1, 2, 1},
      {"focus order", 0, Opens<ui::FocusOrderDialog>(),
       [](QDialog& d) {
         // The byte belongs to the item and its value is the item's place. Moving the first row
         // down brings item 26 to the top, so byte 26 becomes 0.
         Control<QListWidget>(&d, "List1(1)")->setCurrentRow(0);
         Click(&d, "Command2(2)");  // the customer list's ▼: 顧客名 (26) first
         EXPECT_EQ(Control<QListWidget>(&d, "List1(1)")->item(0)->text().toStdString(), "顧客名");
       },
       "Command1(0)", 6, 26, 0, 6, 30, 5},
      {"function keys", 0, Opens<ui::FunctionKeyDialog>(),
       [](QDialog& d) {
         Control<QListWidget>(&d, "List1")->setCurrentRow(0);
         test::DoubleClickRow(Control<QListWidget>(&d, "List2"), 0);  // F1 for delete
       },
       "Command2(0)", 23, 40, 112, 23, 20, 23},
      {"amounts", 0, Opens<ui::AmountDialog>(),
       [](QDialog& d) {
         auto* fee = Control<QLineEdit>(&d, "Text1(3)");
         // Emptied first, so that the loaded amount does not mix with the typed digits. The result
         // 740 is 0x2E4, and the row checks its low byte, 0xE4 or 228, at offset 76.
         fee->clear();
         QTest::keyClicks(fee, QStringLiteral("7a40"));  // only digits are typed
         EXPECT_EQ(fee->text().toStdString(), "740");
         // What an input method commits or a paste brings holds no key presses.
         EXPECT_FALSE(fee->testAttribute(Qt::WA_InputMethodEnabled));
         fee->insert(QStringLiteral("１２あ"));
         EXPECT_EQ(fee->text().toStdString(), "740");
       },
       "Command1(0)", 38, 76, 740 & 0xFF, 38, 150, 38, false},
      {"export patterns", 0, Opens<ui::ExportPatternDialog>(),
       [](QDialog& d) {
         Click(&d, "Command1(3)");
         Control<QListWidget>(&d, "List1(1)")->setCurrentRow(4);  // code 5
         Click(&d, "Command1(1)");
       },
       "Command2(0)", 17, 140, 5, 17, 0, 17},
      {"entry options", 0, Opens<ui::EntryOptionsDialog>(),
       [](QDialog& d) {
         auto* box = Control<QCheckBox>(&d, "Check1(0)");
         // The row expects 0 after Register, which proves a change only if the box starts out
         // checked.
         ASSERT_TRUE(box->isChecked());
         test::Choose(box);
       },
       "Command2(0)", 24, 140, 0, 24, 145, 24},
  };
}

class SettingsDialogTest : public test::WindowTest {
 protected:
  // Opens the dialog of the case on the data folder and changes its setting.
  std::unique_ptr<QDialog> OpenAndEdit(const DialogCase& c) {
    // Deletes and recreates the data folder, so it has to come before the dialog opens the file.
    MakeData(c.edition);
    auto d = c.open(s, kanri());
    // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(test::Shown(*d));
    // Holds only if the caller cleared the operator first; messages of the previous row would
    // otherwise still be listed.
    EXPECT_TRUE(op.Shown().empty()) << "the dialog loaded without a message";
    // A failed ASSERT inside edit ends only edit; the calling test goes on with the dialog as it
    // stands.
    c.edit(*d);
    return d;
  }
};

TEST_F(SettingsDialogTest, RegisterWritesTheChangeAndKeepsWhatAnotherProgramWrote) {
  for (const DialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    op.Clear();
    auto d = OpenAndEdit(c);
    // The order matters: the dialog has already loaded the record and has not yet registered. If
    // Register wrote back the record as loaded, the old byte would replace 0x5A.
    OtherProgramWrites(c.otherRecord, c.otherOffset, 0x5A);
    op.Script(MsgAnswer::kYes);
    Click(d.get(), c.registerButton);
    ASSERT_EQ(op.Texts(), (std::vector<std::string>{msg::kRegisterQuestion, msg::kRegistered}));
    EXPECT_EQ(op.Shown()[1].icon, MsgIcon::kInformation);
    const std::string bytes = ReadFileBytes(kanri());
    EXPECT_EQ(test::ByteAt(bytes, c.ownRecord, c.ownOffset), c.ownValue);
    EXPECT_EQ(test::ByteAt(bytes, c.otherRecord, c.otherOffset), 0x5A);
    EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
  }
}

TEST_F(SettingsDialogTest, ALockHeldByAnotherProgramMakesRegisterFailAndWriteNothing) {
  for (const DialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    op.Clear();
    auto d = OpenAndEdit(c);
    const std::string before = ReadFileBytes(kanri());
    const std::string perPcBefore = ReadFileBytes(kanri2());
    // Covers exactly one record: for firstLocked 8 that is bytes 1792 to 2047. The holder lives to
    // the end of the pass, so the lock stands during the whole Register.
    LockHolder other(kanri(), uint64_t(c.firstLocked - 1) * 256, 256);
    ASSERT_TRUE(other.Locked());
    op.Script(MsgAnswer::kYes);
    Click(d.get(), c.registerButton);
    ASSERT_EQ(op.Texts(), (std::vector<std::string>{msg::kRegisterQuestion, msg::kRegisterFailed}));
    EXPECT_EQ(op.Shown()[1].icon, MsgIcon::kCritical);
    // Whole files are compared, so a write to any record, locked or not, would be seen.
    EXPECT_EQ(ReadFileBytes(kanri()), before);
    EXPECT_EQ(ReadFileBytes(kanri2()), perPcBefore);
  }
}

// What Register says in a window that could not load: it has nothing to write.
std::vector<std::string> UnloadedRegister(const DialogCase& c) {
  // Rows are recognised by their name text. Renaming one of these two in Cases() without changing
  // it here would make the tests expect the general answer.
  if (std::string(c.name) == "export patterns") return {"出力項目が設定されていません。"};
  // The amounts' fields stay empty, and their check comes first.
  if (std::string(c.name) == "amounts") return {msg::kRegisterQuestion, "消費税率を入力してください。"};
  return {msg::kRegisterQuestion, msg::kRegisterFailed};
}

TEST_F(SettingsDialogTest, ADialogThatCouldNotLoadSaysSoMakesNoFileAndCannotRegister) {
  for (const DialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    MakeData(c.edition);
    op.Clear();
    const std::string before = ReadFileBytes(kanri());
    const std::string perPcBefore = ReadFileBytes(kanri2());
    // Even the folder is absent, so the test also notices a dialog that creates directories on the
    // way to its file.
    const std::string missing = dir / "gone/KANRI.KRT";
    auto d = c.open(s, missing);
    ASSERT_EQ(op.Texts(), std::vector<std::string>{msg::kOpenFailed});
    EXPECT_EQ(op.Shown()[0].icon, MsgIcon::kCritical);
    op.Clear();
    op.Script(MsgAnswer::kYes);
    Click(d.get(), c.registerButton);
    EXPECT_EQ(op.Texts(), UnloadedRegister(c));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
    EXPECT_EQ(ReadFileBytes(kanri()), before) << "another data set is not touched";
    EXPECT_EQ(ReadFileBytes(kanri2()), perPcBefore);
  }
}

TEST_F(SettingsDialogTest, ARecordLockedElsewhereWhenTheDialogOpensIsAReadFailureNotAnOpenFailure) {
  for (const DialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    MakeData(c.edition);
    op.Clear();
    const std::string before = ReadFileBytes(kanri());
    const std::string perPcBefore = ReadFileBytes(kanri2());
    int pauses = 0;
    // Counts the waits instead of sleeping, which keeps the test fast and shows that the read was
    // retried.
    s.files.SetPauseFunction([&](int) { ++pauses; });
    // Declared outside the block so that the dialog outlives the lock. Register then meets a free
    // file, and its refusal can come only from the failed load.
    std::unique_ptr<QDialog> d;
    {
      LockHolder other(kanri(), uint64_t(c.firstLocked - 1) * 256, 256);
      ASSERT_TRUE(other.Locked());
      d = c.open(s, kanri());
    }
    EXPECT_GT(pauses, 0) << "the read waited by the retry rule before it gave up";
    ASSERT_EQ(op.Texts(), std::vector<std::string>{msg::kReadFailed});
    EXPECT_EQ(op.Shown()[0].icon, MsgIcon::kCritical);
    // Nothing it could not read is written back, now that the lock is gone.
    op.Clear();
    op.Script(MsgAnswer::kYes);
    Click(d.get(), c.registerButton);
    EXPECT_EQ(op.Texts(), UnloadedRegister(c));
    EXPECT_EQ(ReadFileBytes(kanri()), before);
    EXPECT_EQ(ReadFileBytes(kanri2()), perPcBefore);
    // The counting function refers to a local of this pass and must be replaced before that
    // variable ends.
    s.files.SetPauseFunction([](int) {});
  }
}

TEST_F(SettingsDialogTest, ALockReleasedWithinTheRetryRuleLetsTheDialogLoad) {
  for (const DialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    op.Clear();
    MakeData(c.edition);
    auto other = std::make_unique<LockHolder>(kanri(), uint64_t(c.firstLocked - 1) * 256, 256);
    ASSERT_TRUE(other->Locked());
    // The first wait frees the lock, so the next attempt can succeed. Further calls would find the
    // pointer empty and do nothing. The lock would stay, and the load fail, if the dialog never
    // waited.
    s.files.SetPauseFunction([&](int) { other.reset(); });  // the other program is done
    auto d = c.open(s, kanri());
    // Replaced before Register, as the function refers to the local lock holder.
    s.files.SetPauseFunction([](int) {});
    EXPECT_EQ(op.Texts(), std::vector<std::string>{});
    ASSERT_TRUE(test::Shown(*d));
    c.edit(*d);
    op.Script(MsgAnswer::kYes);
    Click(d.get(), c.registerButton);
    EXPECT_EQ(op.Texts(), (std::vector<std::string>{msg::kRegisterQuestion, msg::kRegistered}));
    EXPECT_EQ(test::ByteAt(ReadFileBytes(kanri()), c.ownRecord, c.ownOffset), c.ownValue);
  }
}

TEST_F(SettingsDialogTest, TheRegisterAndCloseKeysActFromAnyControl) {
  for (const DialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    op.Clear();
    MakeData(c.edition);
    auto d = c.open(s, kanri());
    ASSERT_TRUE(test::Shown(*d));
    // Keys go to the control that has the focus, or to the dialog itself if none has it.
    QWidget* focused = d->focusWidget() ? d->focusWidget() : d.get();
    // Answering no leaves the question as the only message and the dialog open for the Esc check.
    op.Script(MsgAnswer::kNo);
    QTest::keyClick(focused, Qt::Key_F7);
    EXPECT_EQ(op.Texts(), c.hasKeys ? std::vector<std::string>{msg::kRegisterQuestion} : std::vector<std::string>{});
    QTest::keyClick(focused, Qt::Key_Escape);
    // QDialog closes on Esc by default, so for the amounts dialog this checks that the key is held
    // back.
    EXPECT_EQ(d->isVisible(), !c.hasKeys) << "Esc, the close key, goes back";
  }
}

TEST_F(SettingsDialogTest, TheEntryOptionsDialogWritesThisPcsReadingSwitchAndNothingElseOfItsRecord) {
  MakeData(0);
  ui::EntryOptionsDialog d(s, kanri(), nullptr);
  ASSERT_TRUE(test::Shown(d));
  // Taken after the dialog is loaded, so the later comparison covers only what Register does.
  const std::string perPcBefore = ReadFileBytes(kanri2());
  test::Choose(Control<QCheckBox>(&d, "Check1(2)"));
  op.Script(MsgAnswer::kYes);
  Click(&d, "Command2(0)");
  ASSERT_EQ(op.Texts().back(), msg::kRegistered);
  std::string perPc = ReadFileBytes(kanri2());
  EXPECT_EQ(test::ByteAt(perPc, 24, 142), 1);
  // Puts the one expected change back, at byte 23 * 256 + 142 = 6030, so that comparing the whole
  // file proves every other byte unchanged.
  perPc[23 * 256 + 142] = perPcBefore[23 * 256 + 142];
  EXPECT_EQ(perPc, perPcBefore);
}

}  // namespace
}  // namespace krt
