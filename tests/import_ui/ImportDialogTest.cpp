// The import window as an operator uses it: the kinds and captions of each edition, the
// linked-list box, a typed file imported with its question, counts and rebuild, a file
// dropped onto the name box, the file dialog (chosen and cancelled), the function keys,
// and the menu item at the end of the tools menu.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <memory>

#include "common/Cp932.h"
#include "common/LedgerRecords.h"
#include "import/ui/ImportDialog.h"
#include "import/ui/ImportMenu.h"
#include "management_ui/WindowTestSupport.h"

namespace krt::test {
namespace {

class NoReadings final : public ReadingSource {
 public:
  bool Available() const override { return false; }
  std::vector<std::string> Readings(std::string_view) const override { return {}; }
};

class ImportWindow : public WindowTest {
 protected:
  void Register(int edition) {
    MakeData(edition);
    std::ofstream(commonIni()) << "[FILE]\r\nFOLDER=" << data() << "\r\n";
    SetDataFolderPaths(s, data());
  }
  std::string CsvFile(const std::string& utf8) {
    const std::string path = dir / "in.csv";
    std::ofstream(path, std::ios::binary) << ToCp932(utf8);
    return path;
  }
  int32_t Customers() {
    int err = 0;
    EXPECT_TRUE(OpenSlot(s, slot::kKanri, err));
    KanriMgmtRecord c;
    EXPECT_TRUE(ReadSlotRecord(s, slot::kKanri, kanri::kCustomerCounter, c));
    CloseSlot(s, slot::kKanri);
    return c.Get(KanriMgmtRecord::a[0]);
  }
  bool Idle(QWidget* w) {
    return Control<QPushButton>(w, "Command2(0)")->isEnabled() && Control<QPushButton>(w, "Command2(1)")->isEnabled() &&
           Control<QWidget>(w, "Frame1")->isEnabled();
  }
  NoReadings readings;
};

TEST_F(ImportWindow, KindsAndCaptionsOfEachEdition) {
  Register(0);
  {
    ui::ImportDialog d(s, nullptr, readings);
    EXPECT_EQ(d.windowTitle().toStdString(), "外部データ取り込み");
    auto* kinds = Control<QComboBox>(&d, "Combo1");
    ASSERT_EQ(kinds->count(), 3);
    EXPECT_EQ(kinds->itemText(2).toStdString(), "商品");
    EXPECT_EQ(Control<QCheckBox>(&d, "Check4")->text().toStdString(), "顧客№のみで指定しているデータの取り込み(&N)");
    // The linked-list box counts for requesters only; it keeps its tick when disabled.
    auto* links = Control<QCheckBox>(&d, "Check4");
    EXPECT_FALSE(links->isEnabled());
    kinds->setCurrentIndex(1);
    EXPECT_TRUE(links->isEnabled());
    links->setChecked(true);
    kinds->setCurrentIndex(2);
    EXPECT_FALSE(links->isEnabled());
    EXPECT_TRUE(links->isChecked());
  }
  Register(1);
  ui::ImportDialog d(s, nullptr, readings);
  auto* kinds = Control<QComboBox>(&d, "Combo1");
  ASSERT_EQ(kinds->count(), 4);
  EXPECT_EQ(kinds->itemText(3).toStdString(), "農園");
  EXPECT_EQ(Control<QCheckBox>(&d, "Check2")->text().toStdString(), "顧客№、依頼主№、商品№、農園№は自動割り振りにする(&A)");
  kinds->setCurrentIndex(3);
  EXPECT_TRUE(Control<QCheckBox>(&d, "Check4")->isEnabled());
}

TEST_F(ImportWindow, TypedFileIsImportedWithQuestionCountsAndRebuild) {
  Register(0);
  const std::string path = CsvFile("顧客№,顧客名\r\n1,甲\r\n2,乙\r\n\r\n,名無し\r\n");
  ui::ImportDialog d(s, nullptr, readings);
  ASSERT_TRUE(Shown(d));
  Control<QPlainTextEdit>(&d, "Text1")->setPlainText(QString::fromStdString("  " + path + " "));
  Choose(Control<QCheckBox>(&d, "Check3"));
  op.Script(MsgAnswer::kYes);
  Click(&d, "Command2(0)");
  ASSERT_EQ(op.Texts().size(), 2u);
  EXPECT_EQ(op.Texts()[0], "顧客データを取り込みます。\r\nよろしいですか？");
  const std::string done = op.Texts()[1];
  EXPECT_EQ(done.rfind("データを取り込みました。", 0), 0u) << done;
  EXPECT_NE(done.find("取り込んだ行：2"), std::string::npos) << done;
  EXPECT_NE(done.find("5行目"), std::string::npos) << done;
  EXPECT_TRUE(d.LastRunDone());
  EXPECT_EQ(Customers(), 2);
  // The label and the bar show where the rebuild ended.
  EXPECT_EQ(Control<QLabel>(&d, "Label3")->text().toStdString(), "顧客検索キー再構築中(100%)");
  EXPECT_EQ(Control<QProgressBar>(&d, "ProgressBar1")->value(), 2);
  EXPECT_TRUE(Idle(&d));

  // No is the default: the question declined, nothing runs.
  op.Clear();
  op.Script(MsgAnswer::kNo);
  Click(&d, "Command2(0)");
  EXPECT_EQ(op.Texts().size(), 1u);
  EXPECT_EQ(Customers(), 2);
  EXPECT_TRUE(Idle(&d));
}

TEST_F(ImportWindow, DroppedFileBecomesTheName) {
  Register(0);
  ui::ImportDialog d(s, nullptr, readings);
  ASSERT_TRUE(Shown(d));
  auto* name = Control<QPlainTextEdit>(&d, "Text1");
  name->setPlainText(QStringLiteral("old"));
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/first.csv")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.csv"))});
  const QPoint at = name->viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(name->viewport(), &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(name->viewport(), &drop);
  EXPECT_EQ(name->toPlainText().toStdString(), "/tmp/first.csv");
}

TEST_F(ImportWindow, SearchKeyOpensTheFileDialogAndRegisterKeyRuns) {
  Register(0);
  const std::string path = CsvFile("1,甲\r\n");
  ui::ImportDialog d(s, nullptr, readings);
  ASSERT_TRUE(Shown(d));
  auto* name = Control<QPlainTextEdit>(&d, "Text1");
  name->setPlainText(QStringLiteral("kept"));
  // The dialog lists its folder on a thread of its own, and while its name box has the
  // focus a chosen file goes only into the list: the answer types the name into the box
  // and tries again on every tick until the dialog has gone.
  auto answer = [&](bool choose) {
    auto* timer = new QTimer(&d);
    QObject::connect(timer, &QTimer::timeout, [=] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!chooser || !chooser->isVisible()) return;
      if (choose) {
        if (auto* box = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
          box->setText(QString::fromStdString(path));
        static_cast<QDialog*>(chooser)->accept();
      } else {
        chooser->reject();
      }
    });
    timer->start(10);
    return std::unique_ptr<QTimer>(timer);
  };
  // F8 is the search key: a cancelled dialog keeps the name.
  {
    auto timer = answer(false);
    QTest::keyClick(Control<QComboBox>(&d, "Combo1"), Qt::Key_F8);
  }
  EXPECT_EQ(name->toPlainText().toStdString(), "kept");
  {
    auto timer = answer(true);
    Click(&d, "Command1");
  }
  EXPECT_EQ(name->toPlainText().toStdString(), path);
  // F7 is the register key: it starts the import.
  op.Script(MsgAnswer::kYes);
  QTest::keyClick(Control<QComboBox>(&d, "Combo1"), Qt::Key_F7);
  ASSERT_EQ(op.Texts().size(), 2u);
  EXPECT_EQ(Customers(), 1);
}

TEST_F(ImportWindow, MenuItemEndsTheToolsMenuAndNeedsTheManagementFile) {
  Register(0);
  ui::AdminMainWindow w(s);
  QAction* item = ui::AddImportMenu(w, s);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->objectName().toStdString(), "MENU_GET_OUTDATA");
  EXPECT_EQ(item->text().toStdString(), "外部データ取り込み(&G)...");
  QMenu* tools = w.findChild<QMenu*>(QStringLiteral("MENU_TOOL"));
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->actions().back(), item);
}

}  // namespace
}  // namespace krt::test
