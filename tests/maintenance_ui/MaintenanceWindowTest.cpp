// The maintenance windows of AdminSetup as an operator uses them: the rebuild window
// runs, reports and stops on request and is idle again after every run; the backup
// window's pages and folder boxes; the initialisation window's boxes; the menu items
// and their precondition.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTimer>
#include <fstream>
#include <memory>

#include "common/LedgerRecords.h"
#include "maintenance/Backup.h"
#include "maintenance/DataFiles.h"
#include "maintenance/RebuildRun.h"
#include "maintenance/ui/BackupDialog.h"
#include "maintenance/ui/DataInitDialog.h"
#include "maintenance/ui/MaintenanceMenus.h"
#include "maintenance/ui/QtProgress.h"
#include "maintenance/ui/RebuildDialog.h"
#include "management_ui/WindowTestSupport.h"

namespace krt::test {
namespace {

class MaintenanceWindow : public WindowTest {
 protected:
  // A registered data folder with `customers` customers.
  void Register(int edition, int customers) {
    MakeData(edition);
    std::ofstream(commonIni()) << "[FILE]\r\nFOLDER=" << data() << "\r\n";
    SetDataFolderPaths(s, data());
    int err = 0;
    ASSERT_TRUE(OpenSlot(s, slot::kCustomer, err) && OpenSlot(s, slot::kKanri, err));
    for (int i = 1; i <= customers; ++i) {
      CustomerRecord c;
      c.Set(CustomerRecord::name, "顧客" + std::to_string(i % 7));
      c.Set(CustomerRecord::partyNo, std::to_string(i));
      ASSERT_TRUE(ExtendSlotFile(s, slot::kCustomer, i));
      ASSERT_EQ(PutSlotRecord(s, slot::kCustomer, i, c.Bytes()), kErrNone);
    }
    KanriMgmtRecord counter;
    ReadSlotRecord(s, slot::kKanri, kanri::kCustomerCounter, counter);
    counter.Set(KanriMgmtRecord::a[0], customers);
    PutSlotRecord(s, slot::kKanri, kanri::kCustomerCounter, counter.Bytes());
    CloseSlot(s, slot::kCustomer);
    CloseSlot(s, slot::kKanri);
  }
  bool Idle(QWidget* w) {
    return Control<QPushButton>(w, "Command2(0)")->isEnabled() && Control<QPushButton>(w, "Command2(1)")->isEnabled() &&
           !Control<QLabel>(w, "Label1")->isVisible();
  }
};

TEST_F(MaintenanceWindow, RebuildRunsTheTickedTablesAndIsIdleAfterwards) {
  Register(0, 250);
  ui::RebuildDialog d(s, nullptr);
  ASSERT_TRUE(Shown(d));
  EXPECT_FALSE(Control<QCheckBox>(&d, "Check1(3)")->isVisible());  // standard edition: no farm box
  Click(&d, "Command2(0)");
  EXPECT_EQ(LastMessage(), msg::kChooseTables);
  EXPECT_TRUE(Idle(&d));

  Choose(Control<QCheckBox>(&d, "Check1(1)"));
  op.Clear();
  op.Script(MsgAnswer::kYes);
  Click(&d, "Command2(0)");
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{msg::kRebuildQuestion, msg::kRebuildDone}));
  EXPECT_EQ(d.LastResult(), RebuildRunResult::kDone);
  EXPECT_EQ(Control<QProgressBar>(&d, "ProgressBar1")->value(), 250);
  EXPECT_TRUE(Idle(&d));
  EXPECT_GT(std::filesystem::file_size(data() + "/TOKUIS1.KRT"), 0u);
}

TEST_F(MaintenanceWindow, ClosingDuringARunAsksAndYesStopsIt) {
  Register(0, 400);
  ui::RebuildDialog d(s, nullptr);
  ASSERT_TRUE(Shown(d));
  Choose(Control<QCheckBox>(&d, "Check1(1)"));
  Choose(Control<QCheckBox>(&d, "Check1(4)"));
  op.Script(MsgAnswer::kYes);  // start
  op.Script(MsgAnswer::kYes);  // stop
  // The close arrives while the first records are rebuilt.
  QTimer::singleShot(0, &d, [&d] { d.close(); });
  Click(&d, "Command2(0)");
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{msg::kRebuildQuestion, msg::kAbortQuestion, msg::kRebuildAborted}));
  EXPECT_EQ(d.LastResult(), RebuildRunResult::kAborted);
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(Idle(&d));
  // The waybill tables were never started.
  EXPECT_FALSE(std::filesystem::exists(data() + "/DHEADS1.KRT") &&
               std::filesystem::file_size(data() + "/DHEADS1.KRT") > 0);
  // Closed when idle, it closes without a question.
  op.Clear();
  d.close();
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(op.Texts().empty());
}

// A run reports every record; the window shows the latest caption and value, and a
// close that arrives while the run goes on is still taken, not only at its first step.
TEST_F(MaintenanceWindow, ProgressShowsTheLatestReportAndKeepsTakingEventsDuringARun) {
  QLabel label;
  QProgressBar bar;
  bool stop = false;
  auto progress_ = std::make_unique<ui::QtProgress>(&label, &bar, &stop);
  ui::QtProgress& progress = *progress_;
  progress.SetRange(1, 100000);
  for (const char* caption : {"顧客検索キー再構築中(0%)", "顧客検索キー再構築中(0%)", "顧客検索キー再構築中(1%)"})
    progress.SetCaption(caption);
  progress.SetValue(1000);
  EXPECT_EQ(label.text(), QString::fromUtf8("顧客検索キー再構築中(1%)"));
  EXPECT_EQ(bar.value(), 1000);
  // Pending at the first step: taken by it.
  QTimer::singleShot(0, &label, [&stop] { stop = true; });
  progress.Serve();
  EXPECT_TRUE(progress.AbortRequested());
  // Posted in the middle of a run of steps: taken by one of the later steps.
  stop = false;
  progress.Serve();
  QTimer::singleShot(0, &label, [&stop] { stop = true; });
  QElapsedTimer run;
  run.start();
  while (!progress.AbortRequested() && !run.hasExpired(5000)) progress.Serve();
  EXPECT_TRUE(progress.AbortRequested());
  // A caption the run set before is shown again after another one.
  progress.SetCaption("顧客検索キー再構築中(0%)");
  EXPECT_EQ(label.text(), QString::fromUtf8("顧客検索キー再構築中(0%)"));
  // The bar ends at the last value the run gave, also one given between two showings,
  // and at the end of its range at once.
  for (int v = 1001; v <= 5000; ++v) progress.SetValue(v);
  progress_.reset();
  EXPECT_EQ(bar.value(), 5000);
  ui::QtProgress toTheEnd(&label, &bar, &stop);
  toTheEnd.SetValue(99999);
  toTheEnd.SetValue(100000);
  EXPECT_EQ(bar.value(), 100000);
}

TEST_F(MaintenanceWindow, ATableAnotherProgramHoldsIsReportedAndTheRunIsNotCalledComplete) {
  Register(0, 30);
  ui::RebuildDialog d(s, nullptr);
  ASSERT_TRUE(Shown(d));
  Choose(Control<QCheckBox>(&d, "Check1(1)"));
  Session other(prog());
  SetDataFolderPaths(other, data());
  int err = 0;
  ASSERT_TRUE(OpenSlot(other, slot::kCustomerKey + 2, err));  // TOKUIS3 open in another program
  op.Script(MsgAnswer::kYes);
  Click(&d, "Command2(0)");
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{msg::kRebuildQuestion, msg::kClearFailed, msg::kRebuildIncomplete}));
  EXPECT_TRUE(Idle(&d));
}

TEST_F(MaintenanceWindow, TheBackupWindowShowsThePageOfItsTabAndItsBoxesTakeNoLineBreak) {
  Register(0, 5);
  ui::BackupDialog d(s, ui::BackupDialog::Of::kDataFolder, nullptr);
  ASSERT_TRUE(Shown(d));
  QTabBar* tabs = Control<QTabBar>(&d, "TabStrip1");
  EXPECT_TRUE(Control<QWidget>(&d, "Frame1(0)")->isVisible());
  EXPECT_FALSE(Control<QWidget>(&d, "Frame1(1)")->isVisible());
  tabs->setCurrentIndex(1);
  EXPECT_FALSE(Control<QWidget>(&d, "Frame1(0)")->isVisible());
  EXPECT_TRUE(Control<QWidget>(&d, "Frame1(1)")->isVisible());
  tabs->setCurrentIndex(0);
  auto* box = Control<QPlainTextEdit>(&d, "Text1(1)");
  box->setFocus();
  TypeText(box, QString::fromStdString(dir / "backup"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(box->toPlainText().toStdString(), dir / "backup");
  std::filesystem::create_directories(dir / "backup");
  // Every file of the set, as the programs' first starts make them.
  for (const BackupEntry& e : BackupFileList())
    if (!std::filesystem::exists(data() + "/" + e.base + ".KRT")) std::ofstream(data() + "/" + e.base + ".KRT");
  op.Script(MsgAnswer::kYes);
  Click(&d, "Command1(4)");
  EXPECT_EQ(LastMessage(), msg::kBackupDone);
  EXPECT_TRUE(std::filesystem::exists(dir / "backup/TOKUI.BAK"));
  // Again over the set: the bar stays hidden behind the questions.
  struct Watching final : Operator {
    QProgressBar* bar;
    std::vector<bool> shown;
    MsgAnswer Ask(const OperatorMessage& m) override {
      shown.push_back(bar->isVisible());
      return m.buttons == MsgButtons::kOk ? MsgAnswer::kOk : MsgAnswer::kYes;
    }
  } watching;
  watching.bar = Control<QProgressBar>(&d, "ProgressBar1(0)");
  s.SetOperator(&watching);
  Click(&d, "Command1(4)");
  s.SetOperator(&op);
  ASSERT_GE(watching.shown.size(), 2u);
  EXPECT_FALSE(watching.shown[0]) << "behind the overwrite question";
  EXPECT_FALSE(watching.shown[1]) << "behind the start question";
  EXPECT_FALSE(Control<QProgressBar>(&d, "ProgressBar1(0)")->isVisible());
  EXPECT_TRUE(Control<QPushButton>(&d, "Command1(4)")->isEnabled());
}

TEST_F(MaintenanceWindow, TheFunctionKeysActOnTheTabShownAndTheCloseKeyCloses) {
  Register(0, 5);
  ui::BackupDialog d(s, ui::BackupDialog::Of::kDataFolder, nullptr);
  ASSERT_TRUE(Shown(d));
  Control<QTabBar>(&d, "TabStrip1")->setCurrentIndex(1);
  // The register key (F7) on the restore tab restores: its folder box is empty.
  QTest::keyClick(Control<QPlainTextEdit>(&d, "Text1(0)"), Qt::Key_F7);
  EXPECT_EQ(LastMessage(), msg::kRestoreFolder);
  Control<QTabBar>(&d, "TabStrip1")->setCurrentIndex(0);
  QTest::keyClick(Control<QPlainTextEdit>(&d, "Text1(1)"), Qt::Key_F7);
  EXPECT_EQ(LastMessage(), msg::kBackupFolder);
  // The keys of the other slots do nothing; the close key closes.
  op.Clear();
  QTest::keyClick(&d, Qt::Key_F2);
  EXPECT_TRUE(op.Texts().empty());
  EXPECT_TRUE(d.isVisible());
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
}

TEST_F(MaintenanceWindow, TheInitialisationWindowOffersTheNumberingOnlyWithTheWaybills) {
  Register(1, 5);
  ui::DataInitDialog d(s, nullptr);
  ASSERT_TRUE(Shown(d));
  auto* numbering = Control<QCheckBox>(&d, "Check2");
  EXPECT_TRUE(Control<QCheckBox>(&d, "Check1(3)")->isVisible());
  EXPECT_EQ(Control<QCheckBox>(&d, "Check1(3)")->text(), QStringLiteral("農園データの初期化(&P)"));
  EXPECT_FALSE(numbering->isEnabled());
  Choose(Control<QCheckBox>(&d, "Check1(4)"));
  EXPECT_TRUE(numbering->isEnabled());
  Choose(Control<QCheckBox>(&d, "Check1(4)"));
  EXPECT_FALSE(numbering->isEnabled());
  // Nothing ticked: nothing said, nothing changed.
  Click(&d, "Command1(0)");
  EXPECT_TRUE(op.Texts().empty());
}

TEST_F(MaintenanceWindow, TheMenuItemsFollowTheToolsAndAskForARegisteredFolderFirst) {
  ui::AdminMainWindow w(s);
  ui::MaintenanceMenuItems items = ui::AddMaintenanceMenus(w, s);
  ASSERT_TRUE(items.backUp && items.backUpLayout && items.rebuild && items.dataInit);
  EXPECT_EQ(items.backUp->text(), QStringLiteral("バックアップ&&復元(&B)..."));
  // No "Common.INI": the initialisation is not offered, and the others ask for a folder.
  EXPECT_FALSE(items.dataInit->isVisible());
  op.Clear();
  items.rebuild->trigger();
  EXPECT_EQ(LastMessage(), msg::kRegisterFirst);
}

TEST_F(MaintenanceWindow, FromTheMainWindowTheLayoutIsBackedUpAndTheInitialisationOffered) {
  Register(0, 5);
  ui::AdminMainWindow w(s);
  ui::MaintenanceMenuItems items = ui::AddMaintenanceMenus(w, s);
  ASSERT_TRUE(Shown(w));
  EXPECT_TRUE(items.dataInit->isVisible());  // "Common.INI" names a folder and no CLEATE
  std::filesystem::create_directories(dir / "layout");
  op.Script(MsgAnswer::kYes);
  WhenModal(QStringLiteral("SFrm_Sub12"), [this](QWidget* d) {
    Control<QPlainTextEdit>(d, "Text1(1)")->setPlainText(QString::fromStdString(dir / "layout"));
    Click(d, "Command1(4)");
    d->close();
  });
  items.backUpLayout->trigger();
  // The program's own handles are no other program's: the copy is made.
  EXPECT_EQ(LastMessage(), msg::kLayoutBackupDone);
  EXPECT_EQ(ReadFileBytes(dir / "layout/KANRI2.BAK"), ReadFileBytes(kanri2()));
}

}  // namespace
}  // namespace krt::test
