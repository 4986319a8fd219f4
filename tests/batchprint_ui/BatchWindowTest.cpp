// The batch print window on the offscreen platform: its start, the range boxes, the
// edition layout, a run to PDF files read back page by page (only the printed
// waybills marked), a stop and a close in the middle of a run, and the per-PC record
// that is not written back.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include "batchprint/BatchFixture.h"
#include "batchprint/BatchRun.h"
#include "batchprint/SearchItems.h"
#include "batchprint/ui/BatchPrintWindow.h"
#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/RecordReaders.h"
#include "common/Settings.h"
#include "printing_ui/PdfSupport.h"

namespace krt::test {
namespace {

using ui::BatchPrintWindow;

// Finds a widget or action by object name, index included, as in "Txt_Range(0)". A wrong name or
// type gives null and a failure that tells the name.
template <class W>
W* Child(QWidget& w, const char* name) {
  W* c = w.findChild<W*>(QString::fromUtf8(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Sends the session's messages to a scripted operator, so a test can queue answers and read the
// texts afterwards. The window is left to each test, since some take values before it is built.
struct WindowTest : ::testing::Test {
  void SetUp() override { fx.s.SetOperator(&op); }
  // Sends real key events, so the box can filter each character as it comes. Selecting all first
  // makes the typed text replace what was there.
  void TypeInto(QLineEdit* box, const char* text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::fromUtf8(text));
  }
  BatchFolder fx;
  ScriptedOperator op;
};

TEST_F(WindowTest, StartsOnTheReceptionDateWithTodayInBothBoxes) {
  // Today as it was before and after the window took it (a run may pass midnight).
  const std::string before = batch::TodayText();
  BatchPrintWindow w(fx.s);
  const std::string after = batch::TodayText();
  auto* item = Child<QComboBox>(w, "Cmb_SearchItem");
  auto* from = Child<QLineEdit>(w, "Txt_Range(0)");
  auto* to = Child<QLineEdit>(w, "Txt_Range(1)");
  EXPECT_EQ(item->currentText(), QStringLiteral("受付日"));
  const std::string day = from->text().toStdString();
  EXPECT_TRUE(day == before || day == after) << day;
  // Compared with the first box and not with today, so both must hold the same day even when
  // midnight passes during the start.
  EXPECT_EQ(to->text().toStdString(), day);
  EXPECT_TRUE(Child<QRadioButton>(w, "Opt_DenpyoType(0)")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(w, "Opt_NewOrAgain(0)")->isChecked());
  EXPECT_EQ(Child<QPushButton>(w, "Cmd_Cancel")->text(), QStringLiteral("閉じる"));
  // The window has not been shown, so isVisible() would be false for each widget in it.
  // isVisibleTo() tells whether the bar would appear along with the window.
  EXPECT_FALSE(Child<QProgressBar>(w, "PBar_Print")->isVisibleTo(&w));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Child<QAction>(w, ("Mnu_Tool_Sub(" + std::to_string(i) + ")").c_str())->isVisible());
  for (int i = 4; i < 6; ++i) EXPECT_FALSE(Child<QAction>(w, ("Mnu_Tool_Sub(" + std::to_string(i) + ")").c_str())->isVisible());
}

TEST_F(WindowTest, RangeBoxesTakeWhatTheItemTakes) {
  BatchPrintWindow w(fx.s);
  w.show();
  // Focus changes take effect in the active window. Without this, leaving a box would not trigger
  // the tidying of its date.
  QApplication::setActiveWindow(&w);
  auto* item = Child<QComboBox>(w, "Cmb_SearchItem");
  auto* from = Child<QLineEdit>(w, "Txt_Range(0)");
  auto* to = Child<QLineEdit>(w, "Txt_Range(1)");
  // The three cases are a date padded to two digits, stray letters dropped around a good date, and
  // digits that form no date, which empty the box.
  struct Case {
    const char* typed;
    const char* shown;  // once left
  } dates[] = {{"2024/1/5", "2024/01/05"}, {"abc2024/12/31x", "2024/12/31"}, {"99/99/99", ""}};
  for (const Case& c : dates) {
    TypeInto(from, c.typed);
    // Moving to the other box is what completes the date; until then the first box holds the text
    // as typed.
    to->setFocus();
    EXPECT_EQ(from->text(), QString::fromUtf8(c.shown)) << c.typed;
  }
  // A paste longer than 10 bytes keeps its first 10.
  from->setText(QStringLiteral("2024/01/0512345"));
  EXPECT_EQ(from->text(), QStringLiteral("2024/01/05"));

  item->setCurrentIndex(0);
  // Qt emits activated for a user's choice and not for setCurrentIndex, so the test emits it
  // itself.
  emit item->activated(0);
  EXPECT_TRUE(from->text().isEmpty());
  EXPECT_TRUE(to->text().isEmpty());
  TypeInto(from, "12/ab345678901");
  // Slash and letters are dropped, which leaves 12345678901, and the box stops at eight digits:
  // 12345678.
  EXPECT_EQ(from->text(), QStringLiteral("12345678"));
  // The same item again leaves the boxes as they are.
  emit item->activated(0);
  EXPECT_EQ(from->text(), QStringLiteral("12345678"));
}

TEST_F(WindowTest, EnterMovesByStopsAndWraps) {
  BatchPrintWindow w(fx.s);
  w.show();
  QApplication::setActiveWindow(&w);
  auto* cancel = Child<QPushButton>(w, "Cmd_Cancel");
  auto* to = Child<QLineEdit>(w, "Txt_Range(1)");
  // The second button of each group is checked, so the test can tell a stop at the checked button
  // from a stop at the first one.
  Child<QRadioButton>(w, "Opt_DenpyoType(1)")->setChecked(true);
  Child<QRadioButton>(w, "Opt_NewOrAgain(1)")->setChecked(true);
  to->setFocus();
  QTest::keyClick(to, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Child<QRadioButton>(w, "Opt_DenpyoType(1)"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Child<QRadioButton>(w, "Opt_NewOrAgain(1)"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Child<QPushButton>(w, "Cmd_Print"));
  // Focus is put here directly to test the wrap: Return on this last stop leads to the search item
  // and does not close the window.
  cancel->setFocus();
  QTest::keyClick(cancel, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Child<QComboBox>(w, "Cmb_SearchItem"));
}

// Builds its own folder with edition 1, as the one in WindowTest has the default edition. The menu
// entries shown are the reverse of the first test's, and Return goes from the range box past the
// hidden group straight to the new issue button.
TEST(WindowFarmTest, FarmEditionHasNoDeliveryKinds) {
  BatchFolder fx(1);
  BatchPrintWindow w(fx.s);
  w.show();
  EXPECT_FALSE(Child<QGroupBox>(w, "Fram_DenpyoType")->isVisible());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Child<QAction>(w, ("Mnu_Tool_Sub(" + std::to_string(i) + ")").c_str())->isVisible());
  for (int i = 4; i < 6; ++i) EXPECT_TRUE(Child<QAction>(w, ("Mnu_Tool_Sub(" + std::to_string(i) + ")").c_str())->isVisible());
  auto* to = Child<QLineEdit>(w, "Txt_Range(1)");
  QApplication::setActiveWindow(&w);
  to->setFocus();
  QTest::keyClick(to, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Child<QRadioButton>(w, "Opt_NewOrAgain(0)"));
}

// Waybills 1-6 received on 1 March, 7 on the 2nd; 3 is deleted, 5 was printed before.
struct RunWindowTest : WindowTest {
  // The window is built after the waybills are stored, on the reception date item. For 1 March a
  // new issue selects 1, 2, 4 and 6: 3 is deleted, 5 already printed and 7 a day late. The tests
  // below count on these four.
  void SetUp() override {
    WindowTest::SetUp();
    for (int r = 1; r <= 7; ++r) {
      StoredWaybill wb;
      wb.record = r;
      wb.keys[1] = r == 7 ? "20240302" : "20240301";
      wb.deleted = r == 3;
      wb.printed = r == 5;
      fx.Add(wb);
    }
    w = std::make_unique<BatchPrintWindow>(fx.s);
    // The %k becomes the number of the delivery kind, so the normal waybills land in out-0.pdf,
    // the file the tests read.
    w->SetPdfTarget(fx.dir / "out-%k.pdf");
    // Keeps the word of each prompt for the tests and returns true, which lets the run go on.
    w->SetPromptHook([this](const std::string& word, const std::string&) {
      prompts.push_back(word);
      return true;
    });
    Child<QLineEdit>(*w, "Txt_Range(0)")->setText(QStringLiteral("2024/03/01"));
    Child<QLineEdit>(*w, "Txt_Range(1)")->setText(QStringLiteral("2024/03/01"));
    w->show();
  }
  // Reads the marks of all seven from the file, so the files must be open; a test whose window
  // closed them has to open them again first.
  std::vector<int> Printed() {
    std::vector<int> out;
    for (int r = 1; r <= 7; ++r) {
      WaybillHeadRecord h;
      EXPECT_TRUE(ReadWaybillHead(fx.s, r, h));
      out.push_back(h.Get(WaybillHeadRecord::printed));
    }
    return out;
  }
  // The consignee names on each page of the normal waybills' PDF, page by page.
  std::vector<std::string> PagesNames() {
    // Each entry is page number and name, such as "3:お届け先4", so a wrong order, a missing page or
    // two waybills on one page all show.
    std::vector<std::string> names;
    for (const auto& word : PdfWords(fx.dir / "out-0.pdf"))
      if (word.text.rfind("お届け先", 0) == 0) names.push_back(std::to_string(word.page) + ":" + word.text);
    return names;
  }
  std::unique_ptr<BatchPrintWindow> w;
  std::vector<std::string> prompts;
};

TEST_F(RunWindowTest, RunToPdfPrintsTheSelectedInOrderAndMarksOnlyThem) {
  if (!ToolsThere()) GTEST_SKIP() << "pdfinfo and pdftotext (poppler-utils) are not installed";
  w->RunPrint();
  EXPECT_EQ(prompts, (std::vector<std::string>{"通常便"}));
  EXPECT_EQ(PdfPages(fx.dir / "out-0.pdf"), 4);
  EXPECT_EQ(PagesNames(), (std::vector<std::string>{"1:お届け先1", "2:お届け先2", "3:お届け先4", "4:お届け先6"}));
  // Waybills 1, 2, 4 and 6 were marked by this run and 5 was marked before; 3 and 7 stay at 0.
  EXPECT_EQ(Printed(), (std::vector<int>{1, 1, 0, 1, 1, 1, 0}));
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{batch::kRunFinished}));
  EXPECT_FALSE(w->IsPrinting());
  EXPECT_EQ(Child<QPushButton>(*w, "Cmd_Cancel")->text(), QStringLiteral("閉じる"));
  // Reissue finds the five printed ones of the day.
  Child<QRadioButton>(*w, "Opt_NewOrAgain(1)")->setChecked(true);
  w->RunPrint();
  // Waybill 5 alone was marked in SetUp. The other four are found because the first run wrote
  // their marks to the file.
  EXPECT_EQ(w->LastRun().printedRecords, (std::vector<int32_t>{1, 2, 4, 5, 6}));
}

TEST_F(RunWindowTest, StopButtonDuringTheRun) {
  if (!ToolsThere()) GTEST_SKIP() << "pdfinfo and pdftotext (poppler-utils) are not installed";
  int serves = 0;
  // Filled by the hook in the middle of the run and checked after it, when the window is back in
  // its idle state.
  QString status, cancelText;
  bool barShown = false, printEnabled = true;
  w->SetServeHook([&] {
    // The second serve falls while waybill 1 of 4 is in hand. Later serves must do nothing, as
    // another click could meet the button once it means close again.
    if (++serves != 2) return;
    auto* cancel = Child<QPushButton>(*w, "Cmd_Cancel");
    cancelText = cancel->text();
    status = Child<QStatusBar>(*w, "SBar_Bottom")->currentMessage();
    barShown = Child<QProgressBar>(*w, "PBar_Print")->isVisible();
    printEnabled = Child<QPushButton>(*w, "Cmd_Print")->isEnabled();
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  w->RunPrint();
  EXPECT_EQ(cancelText, QStringLiteral("中断"));
  EXPECT_EQ(status, QStringLiteral("印刷中 - 通常便 (1/4)..."));
  EXPECT_TRUE(barShown);
  EXPECT_FALSE(printEnabled);
  EXPECT_EQ(PdfPages(fx.dir / "out-0.pdf"), 1);
  // The waybill in hand is finished and marked before the stop takes effect. The mark of 5 is the
  // old one, so 2, 4 and 6 are still there for the next new issue.
  EXPECT_EQ(Printed(), (std::vector<int>{1, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{batch::kRunStopped}));
  EXPECT_TRUE(Child<QPushButton>(*w, "Cmd_Print")->isEnabled());
}

TEST_F(RunWindowTest, PrintKeyDoesNothingAndCloseKeyStopsTheRun) {
  // F3 prints, F12 closes (the keys are read when pressed).
  fx.s.FunctionKeyTable.Set(FunctionKeyRecord::KeyCode(kFnPrint), int16_t{114});
  // These are Windows virtual-key codes, where F1 is 112: F3 is 114 and F12 is 123. SetUp has
  // already built the window, so this also shows that a later change of the table counts.
  fx.s.FunctionKeyTable.Set(FunctionKeyRecord::KeyCode(kFnClose), int16_t{123});
  QApplication::setActiveWindow(w.get());
  int serves = 0;
  w->SetServeHook([&] {
    ++serves;
    // Nothing may hold the focus while the run has buttons disabled; the key then goes to the
    // window itself.
    QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
    // If the print key worked here, it would start a second run inside the first. The single
    // record and single message below show that it did not.
    if (serves == 1) QTest::keyClick(at, Qt::Key_F3);
    if (serves == 2) QTest::keyClick(at, Qt::Key_F12);
  });
  w->RunPrint();
  EXPECT_EQ(w->LastRun().printedRecords, (std::vector<int32_t>{1}));
  EXPECT_TRUE(w->LastRun().stopped);
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{batch::kRunStopped}));
}

TEST_F(RunWindowTest, CloseBoxDuringTheRun) {
  int serves = 0;
  w->SetServeHook([&] {
    // The question comes up inside RunPrint(), so its answer has to be scripted before the run
    // starts.
    if (++serves == 2) w->close();
  });
  // No lets the run go on.
  op.Script(MsgAnswer::kNo);
  w->RunPrint();
  EXPECT_EQ(w->LastRun().printed, 4);
  EXPECT_TRUE(w->isVisible());
  // Must be fatal, because the lines below index the first message.
  ASSERT_GE(op.Texts().size(), 1u);
  EXPECT_EQ(op.Texts()[0], "現在印刷を行っています。\r\n印刷を中断しプログラムを終了しますか？");
  // The preset answer is No, so a careless Return at the question leaves the run going.
  EXPECT_EQ(op.Shown()[0].defaultAnswer, MsgAnswer::kNo);
}

TEST_F(RunWindowTest, CloseBoxAnsweredYesEndsAfterTheWaybillInHand) {
  int serves = 0;
  w->SetServeHook([&] {
    // At the third serve waybill 2 is in hand. It is still printed and marked before the window
    // goes, hence records 1 and 2 below.
    if (++serves == 3) w->close();
  });
  op.Script(MsgAnswer::kYes);
  w->RunPrint();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->LastRun().printedRecords, (std::vector<int32_t>{1, 2}));
  // The window closed the files as the program ends.
  ASSERT_TRUE(OpenWaybillFileSet(fx.s));
  EXPECT_EQ(Printed(), (std::vector<int>{1, 1, 0, 0, 1, 0, 0}));
  // Only the question; no "印刷を中断しました。" as the program ends.
  EXPECT_EQ(op.Texts().size(), 1u);
}

TEST_F(WindowTest, PerPcRecordReadAtStartIsNotWrittenBackAtClose) {
  BatchPrintWindow w(fx.s);
  w.show();
  // Another program of this PC changes record 1 meanwhile.
  KanriMgmtRecord changed;
  changed.Set(KanriMgmtRecord::a[5], 4711);
  // Written after the window has read its copy, and the file's bytes are taken after that. If
  // closing wrote the old copy back, the comparison at the end would differ.
  ASSERT_EQ(PutSlotRecord(fx.s, slot::kKanri2, 1, changed.Bytes()), 0);
  const std::string before = ReadFileBytes(fx.dir / "Data/KANRI2.KRT");
  op.Script(MsgAnswer::kYes);
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{"プログラムを終了します。\r\nよろしいですか？"}));
  EXPECT_EQ(ReadFileBytes(fx.dir / "Data/KANRI2.KRT"), before);
}

// The folder is empty, so there is neither an INI file nor a data set. The start must return false
// after a single message.
TEST(StartUpTest, MissingCommonIniOrDataSet) {
  TempDir dir;
  Session s(dir.Path());
  ScriptedOperator op;
  s.SetOperator(&op);
  s.MessageTitle = "WaybillPrint";
  EXPECT_FALSE(ui::StartBatchPrintProgram(s));
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{"管理台帳登録を先に行って下さい。"}));
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

// A management file cut short: the program says it cannot read it instead of starting
// on blank settings and counters.
TEST(StartUpTest, AManagementFileCutShortIsNotStartedOn) {
  // Records are 256 bytes long. At length 0 the first record is already missing; at 10 * 256 =
  // 2560 bytes records 1 to 10 are whole and 11 is the first that cannot be read. The message must
  // name that record.
  for (const auto& [length, record] : {std::pair<std::size_t, int32_t>{0, 1}, {10 * 256, 11}}) {
    SCOPED_TRACE(length);
    TempDir dir;
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir / "Data");
    // The data set is made complete and then this one file is cut, so nothing else can be the
    // cause of the refusal.
    std::filesystem::resize_file(dir / "Data/KANRI.KRT", length);
    // Points the program to the data folder, so the start gets past the missing-INI message of the
    // test above and as far as reading the file.
    WriteFileBytes(dir / "Common.INI", "[FILE]\r\nFOLDER=" + dir / "Data" + "\r\n");
    Session s(dir.Path());
    ScriptedOperator op;
    s.SetOperator(&op);
    s.MessageTitle = "WaybillPrint";
    EXPECT_FALSE(ui::StartBatchPrintProgram(s));
    EXPECT_EQ(op.Texts(), (std::vector<std::string>{"管理ファイルの設定を読み込めませんでした。\r\n(KANRI.KRT " +
                                                     std::to_string(record) + ")"}));
    // The operator is declared after the session and is destroyed first, so the session lets go of
    // it here.
    s.SetOperator(nullptr);
  }
}

}  // namespace
}  // namespace krt::test
