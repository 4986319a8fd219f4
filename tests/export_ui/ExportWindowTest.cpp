// The export window on the offscreen platform, configured for each ledger: its search
// items and range boxes, the number-only check box, a run from the Output button into a
// folder, the stop button and the close box in the middle of a run (the window is not
// destroyed under the run, and no file is left), and the item choice dialog.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include "batchprint/SearchItems.h"
#include "common/KanriFiles.h"
#include "common/ui/Twips.h"
#include "export/ExportSupport.h"
#include "export/ui/ExportWindow.h"
#include "export/ExportOption.h"
#include "export/ui/ExportOptionDialog.h"
#include "export/ui/ItemChoiceDialog.h"

namespace krt::test {
namespace {

using ui::ExportWindow;

// Finds a child by its object name and reports a missing one by that name. It uses EXPECT because
// gtest's ASSERT cannot stand in a function that returns a value.
template <class W>
W* Child(QWidget& w, const char* name) {
  W* c = w.findChild<W*>(QString::fromUtf8(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Writes records 1 to n, numbered 0001, 0002 and so on; the numbers keep four characters while n
// is at most 9.
void Customers(ExportFolder& f, int n) {
  for (int r = 1; r <= n; ++r) f.Customer(r, "000" + std::to_string(r), "顧客" + std::to_string(r), "0312345678");
}

TEST(ExportWindow, SearchItemsAndRangeBoxesPerLedger) {
  ExportFolder f;
  ExportWindow w(f.s, ExportLedger::kCustomer);
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("CustomerExport"));
  auto* item = Child<QComboBox>(w, "Cmb_SearchItem");
  auto* from = Child<QLineEdit>(w, "Txt_Range(0)");
  auto* to = Child<QLineEdit>(w, "Txt_Range(1)");
  ASSERT_EQ(item->count(), 6);
  EXPECT_EQ(item->itemText(0), QStringLiteral("(全顧客)"));
  EXPECT_EQ(item->itemText(5), QStringLiteral("フリガナ"));
  EXPECT_FALSE(from->isVisible());
  EXPECT_FALSE(to->isVisible());
  // Asked of Qt directly, because Child would count the missing check box as a failure.
  EXPECT_EQ(w.findChild<QCheckBox*>(QStringLiteral("Check1")), nullptr);
  EXPECT_TRUE(Child<QRadioButton>(w, "Opt_Pattern(0)")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(w, "Opt_OutLevel(0)")->isChecked());
  EXPECT_EQ(Child<QAction>(w, "Mnu_Tool_Sub(0)")->text(), QStringLiteral("Excel出力項目設定 [顧客] (&E)..."));
  struct Case {
    int index;
    bool fromShown, toShown;
    int width;  // of the from box, in twips
  } const cases[] = {{2, true, false, 2720}, {1, true, true, 1450}, {3, true, false, 2720}, {0, false, false, 1450}};
  // The cases run on one window in this order, so each also checks the change from the item
  // before. The last goes back to index 0, which must hide both boxes and restore the narrow
  // width.
  for (const Case& c : cases) {
    // Gives the box something to lose; without it the check for an empty text would pass even if
    // nothing were cleared.
    from->setText(QStringLiteral("x"));
    item->setCurrentIndex(c.index);
    // Called directly as well, so the checks do not rest on which signal of the combo box the
    // window listens to.
    w.ApplySearchItem(c.index, false);
    EXPECT_EQ(from->isVisible(), c.fromShown) << c.index;
    EXPECT_EQ(to->isVisible(), c.toShown) << c.index;
    EXPECT_EQ(from->width(), ui::Px(c.width)) << c.index;
    EXPECT_TRUE(from->text().isEmpty()) << "another item empties the boxes";
  }
  ExportWindow sender(f.s, ExportLedger::kRequester);
  EXPECT_EQ(Child<QCheckBox>(sender, "Check1")->text(), QStringLiteral("顧客情報は№のみ出力する。"));
  // Today as it was before and after the window took it (a run may pass midnight).
  const std::string before = batch::TodayText();
  ExportWindow waybills(f.s, ExportLedger::kWaybill);
  const std::string after = batch::TodayText();
  EXPECT_EQ(Child<QComboBox>(waybills, "Cmb_SearchItem")->currentText(), QStringLiteral("受付日"));
  const std::string day = Child<QLineEdit>(waybills, "Txt_Range(1)")->text().toStdString();
  EXPECT_TRUE(day == before || day == after) << day;
}

TEST(ExportWindow, NumberBoxesTakeDigitsUpToTheirBytes) {
  ExportFolder f;
  ExportWindow w(f.s, ExportLedger::kGoods);
  w.show();
  QApplication::setActiveWindow(&w);
  // Item 1 brings the range boxes into view first, as a hidden box cannot take the focus.
  Child<QComboBox>(w, "Cmb_SearchItem")->setCurrentIndex(1);
  w.ApplySearchItem(1, false);
  auto* from = Child<QLineEdit>(w, "Txt_Range(0)");
  from->setFocus();
  // The letter is dropped and does not use up a place: the ten digits 1234567890 remain and are
  // cut after the eighth.
  QTest::keyClicks(from, QStringLiteral("12a34567890"));
  EXPECT_EQ(from->text(), QStringLiteral("12345678"));
}

// Gives each test a fresh folder with five customers and a shown window. The window is declared
// after the folder and so is destroyed before it, while the session it works on still exists. The
// opener only notes the path and answers true, so no spreadsheet program starts.
struct RunTest : ::testing::Test {
  void SetUp() override {
    Customers(f, 5);
    w = std::make_unique<ExportWindow>(f.s, ExportLedger::kCustomer);
    w->SetFolder(f.out);
    w->SetOpener([this](const std::string& p) {
      opened.push_back(p);
      return true;
    });
    w->show();
  }
  ExportFolder f;
  std::unique_ptr<ExportWindow> w;
  std::vector<std::string> opened;
};

TEST_F(RunTest, OutputButtonWritesAndOpensTheWorkbook) {
  // The whole run takes place inside this click, so the outcome can be read on the next line
  // without waiting.
  QTest::mouseClick(Child<QPushButton>(*w, "Cmd_Print"), Qt::LeftButton);
  ASSERT_EQ(w->LastOutcome(), ExportOutcome::kDone);
  EXPECT_EQ(opened, std::vector<std::string>{w->LastPath()});
  EXPECT_EQ(f.Files().size(), 1u);
  EXPECT_EQ(f.op.Texts().back(), "出力が終了しました。\r\n" + w->LastPath());
  EXPECT_FALSE(w->IsExporting());
  // The window must be back in its idle state: no progress bar, and the button that stops a run
  // closes the window again.
  EXPECT_FALSE(Child<QProgressBar>(*w, "PBar_Print")->isVisible());
  EXPECT_EQ(Child<QPushButton>(*w, "Cmd_Cancel")->text(), QStringLiteral("閉じる"));
}

TEST_F(RunTest, StopButtonDuringTheRun) {
  int serves = 0;
  QString cancelText;
  bool printEnabled = true, barShown = false;
  // The hook is called from within the run. What it sees is copied to locals and checked
  // afterwards, because the button texts and states change back when the run ends. Acting on the
  // second call alone means one click, in the middle of the work.
  w->SetServeHook([&] {
    if (++serves != 2) return;
    auto* cancel = Child<QPushButton>(*w, "Cmd_Cancel");
    cancelText = cancel->text();
    printEnabled = Child<QPushButton>(*w, "Cmd_Print")->isEnabled();
    barShown = Child<QProgressBar>(*w, "PBar_Print")->isVisible();
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  w->RunExport();
  EXPECT_EQ(w->LastOutcome(), ExportOutcome::kAborted);
  EXPECT_EQ(cancelText, QStringLiteral("中断"));
  EXPECT_FALSE(printEnabled);
  EXPECT_TRUE(barShown);
  EXPECT_EQ(f.op.Texts().back(), "出力を中断しました。");
  // Stopped halfway, the run must leave no partial workbook, and the opener must not have been
  // called.
  EXPECT_TRUE(f.Files().empty());
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(Child<QPushButton>(*w, "Cmd_Print")->isEnabled());
}

TEST_F(RunTest, CloseBoxDuringTheRun) {
  int serves = 0;
  w->SetServeHook([&] {
    if (++serves == 2) w->close();
  });
  // No lets the run go on.
  f.op.Script(MsgAnswer::kYes);  // the export question
  f.op.Script(MsgAnswer::kNo);
  w->RunExport();
  EXPECT_EQ(w->LastOutcome(), ExportOutcome::kDone);
  EXPECT_TRUE(w->isVisible());
  // Index 1 is the close question, index 0 being the export question. No is its default, so a
  // careless Enter does not end the run.
  EXPECT_EQ(f.op.Shown()[1].text, "現在出力を行っています。\r\n出力を中断しプログラムを終了しますか？");
  EXPECT_EQ(f.op.Shown()[1].defaultAnswer, MsgAnswer::kNo);
}

TEST_F(RunTest, CloseBoxAnsweredYesStopsTheRunAndThenCloses) {
  int serves = 0;
  // Closing on the third call happens while RunExport is still on the stack. The window may only
  // note the answer there and has to close after the run returns.
  w->SetServeHook([&] {
    if (++serves == 3) w->close();
  });
  f.op.Script(MsgAnswer::kYes);
  f.op.Script(MsgAnswer::kYes);
  w->RunExport();
  EXPECT_EQ(w->LastOutcome(), ExportOutcome::kAborted);
  EXPECT_FALSE(w->isVisible()) << "closed once the run had unwound";
  EXPECT_TRUE(f.Files().empty());
  // The last text is still the close question, which shows that nothing was displayed after it.
  EXPECT_EQ(f.op.Texts().back(), "現在出力を行っています。\r\n出力を中断しプログラムを終了しますか？")
      << "no abort message as the program ends";
}

TEST(ItemChoiceDialog, MovesAnItemOutAndRegisters) {
  ExportFolder f;
  const ExportProgramSpec spec = ExportSpecOf(ExportLedger::kCustomer, f.s);
  // The dialog is never run with exec; the clicks act on it directly, and result() tells how it
  // ended.
  ui::ItemChoiceDialog d(f.s, spec, nullptr);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Excel出力項目設定 [顧客]"));
  auto* output = Child<QListWidget>(d, "List1(0)");
  auto* notOutput = Child<QListWidget>(d, "List1(1)");
  ASSERT_EQ(output->count(), 11);
  // Row 0 is 顧客№, code 1. Moving it out leaves ten rows, and record 9 must then hold codes 2 to
  // 11.
  output->setCurrentRow(0);
  QTest::mouseClick(Child<QPushButton>(d, "Command1(0)"), Qt::LeftButton);
  EXPECT_EQ(output->count(), 10);
  EXPECT_EQ(notOutput->item(0)->text(), QStringLiteral("顧客№"));
  QTest::mouseClick(Child<QPushButton>(d, "Command2(0)"), Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  KanriByteRecord rec;
  ASSERT_TRUE(ReadKanriByteRecord(f.s, 9, rec, kKanri2File));
  EXPECT_EQ(ItemCodes(rec.Bytes()), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// Makes the window active as well as visible, since keyboard focus depends on that. The ASSERT
// leaves only this helper, so a test goes on after a failure here.
void ShowActive(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

// Reads the option record from the file each time, so comparisons are between stored states.
KanriMgmtRecord OptionRecord(Session& s) {
  KanriMgmtRecord rec;
  EXPECT_TRUE(ReadKanriMgmtRecord(s, kExportOptionRecord, rec, kKanri2File));
  return rec;
}

TEST(ExportOptionDialog, OpensWithTheStoredChoiceAndStoresOnlyItsByte) {
  ExportFolder f;
  // Fills the session's key table before the dialogs are made; the F7 and Escape presses below
  // rely on it.
  DefaultFunctionKeys(f.s.FunctionKeyTable, 0);
  // Record 8 with other bytes in it, and a choice byte of neither value.
  KanriMgmtRecord rec;
  rec.Set(KanriMgmtRecord::f[0], uint8_t{7});
  // This byte and the number after it are there only to be kept: they would show a dialog that
  // writes a fresh record instead of changing the one stored.
  rec.Set(KanriMgmtRecord::f[1], uint8_t{42});
  rec.Set(KanriMgmtRecord::a[0], int32_t{123456});
  ASSERT_TRUE(WriteKanriMgmtRecordLocked(f.s, kExportOptionRecord, rec, kKanri2File));
  const KanriMgmtRecord before = OptionRecord(f.s);
  {
    ui::ExportOptionDialog d(f.s, nullptr);
    ShowActive(d);
    EXPECT_EQ(d.objectName(), QStringLiteral("SFrm_Option_xlsOut"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Excel出力設定"));
    auto* one = Child<QRadioButton>(d, "Opt_CorrectItem(0)");
    auto* two = Child<QRadioButton>(d, "Opt_CorrectItem(1)");
    EXPECT_EQ(one->text(), QStringLiteral("訂正前・後の値を一列で出力する(&M)"));
    EXPECT_EQ(two->text(), QStringLiteral("訂正前・後の値をそれぞれの列に出力する(&S)"));
    EXPECT_TRUE(one->isChecked()) << "another value shows as one column";
    EXPECT_EQ(Child<QPushButton>(d, "Cmd_OK")->text(), QStringLiteral("登録"));
    EXPECT_EQ(Child<QPushButton>(d, "Cmd_Cancel")->text(), QStringLiteral("戻る"));
    // Enter on the option goes on to 登録.
    one->setFocus();
    QTest::keyClick(one, Qt::Key_Return);
    // Enter moves the focus and does not register by itself; the click that follows does.
    EXPECT_EQ(QApplication::focusWidget(), Child<QPushButton>(d, "Cmd_OK"));
    QTest::mouseClick(Child<QPushButton>(d, "Cmd_OK"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  KanriMgmtRecord after = OptionRecord(f.s);
  EXPECT_EQ(after.Get(KanriMgmtRecord::f[0]), 0) << "登録 stores the choice shown";
  // Puts the old 7 back into the one byte allowed to change, so comparing whole records shows a
  // difference in any other.
  after.Set(KanriMgmtRecord::f[0], uint8_t{7});
  EXPECT_TRUE(after == before) << "every other byte as it was";

  {
    // The register key stores the second choice; 戻る and the close key store nothing.
    ui::ExportOptionDialog d(f.s, nullptr);
    ShowActive(d);
    QTest::mouseClick(Child<QRadioButton>(d, "Opt_CorrectItem(1)"), Qt::LeftButton);
    // The key goes to the radio button, not to the dialog, so the register key must also work
    // while an option has the focus.
    QTest::keyClick(Child<QRadioButton>(d, "Opt_CorrectItem(1)"), Qt::Key_F7);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  EXPECT_EQ(ReadExportCorrectionMode(f.s), kCorrectionsInTwoColumns);
  // Both ways out start from the second choice stored above. Each pass picks the first option and
  // leaves; had the first pass stored it, the second would fail when it checks which option is set
  // on opening.
  for (bool byKey : {false, true}) {
    ui::ExportOptionDialog d(f.s, nullptr);
    ShowActive(d);
    EXPECT_TRUE(Child<QRadioButton>(d, "Opt_CorrectItem(1)")->isChecked());
    QTest::mouseClick(Child<QRadioButton>(d, "Opt_CorrectItem(0)"), Qt::LeftButton);
    if (byKey) QTest::keyClick(Child<QRadioButton>(d, "Opt_CorrectItem(0)"), Qt::Key_Escape);
    else QTest::mouseClick(Child<QPushButton>(d, "Cmd_Cancel"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(ReadExportCorrectionMode(f.s), kCorrectionsInTwoColumns) << byKey;
  }
}

TEST(ExportOptionDialog, ItsMenuEntryStaysHiddenInEveryExportProgram) {
  ExportFolder f;
  for (ExportLedger ledger : {ExportLedger::kCustomer, ExportLedger::kRequester, ExportLedger::kGoods,
                              ExportLedger::kWaybill}) {
    ExportWindow w(f.s, ledger);
    QAction* entry = nullptr;
    for (QAction* a : w.findChildren<QAction*>())
      if (a->objectName() == QStringLiteral("Mnu_Tool_Sub(99)")) entry = a;
    // Being hidden is not being absent: the entry must exist in the menu, and the checks below
    // need it.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Excel出力設定(&O)..."));
    EXPECT_FALSE(entry->isVisible());
    if (ledger == ExportLedger::kWaybill) {
      // Disabled as well: shown again, it would still not open the dialog.
      entry->setVisible(true);
      EXPECT_FALSE(entry->isEnabled());
    }
    // The &O in the text is only a menu mnemonic, so no key combination leads to the hidden entry.
    EXPECT_TRUE(entry->shortcut().isEmpty());
  }
}

}  // namespace
}  // namespace krt::test
