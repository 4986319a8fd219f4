// The keys of the administration windows, pressed on the windows themselves: the key
// dialog assigns by Enter and Space as by a double click, the previous and next keys
// reorder the focused list, and the main window answers only its register, search and
// close keys.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>

#include "WindowTestSupport.h"
#include "common/IniFile.h"
#include "common/ui/Program.h"
#include "management/Outcome.h"
#include "management/ui/AdminMainWindow.h"
#include "management/ui/FocusOrderDialog.h"
#include "management/ui/FunctionKeyDialog.h"

namespace krt {
namespace {

using test::Click;
using test::Control;
using test::ReadFileBytes;

class KeyBindingsTest : public test::WindowTest {};

int16_t KeyWord(const std::string& bytes, int i) {
  return int16_t(test::ByteAt(bytes, 23, 2 * i) | test::ByteAt(bytes, 23, 2 * i + 1) << 8);
}

TEST_F(KeyBindingsTest, TheKeyboardAloneChangesAFunctionKey) {
  MakeData(0);
  ui::FunctionKeyDialog d(s, kanri(), nullptr);
  ASSERT_TRUE(test::Shown(d));
  auto* assigned = Control<QListWidget>(&d, "List1");
  auto* free = Control<QListWidget>(&d, "List2");
  assigned->setFocus();
  assigned->setCurrentRow(0);
  for (int i = 0; i < 9; ++i) QTest::keyClick(assigned, Qt::Key_Down);
  ASSERT_EQ(assigned->currentRow(), 9);
  QTest::keyClick(&d, Qt::Key_K, Qt::AltModifier);  // "キー(&K):"
  ASSERT_EQ(QApplication::focusWidget(), free);
  ASSERT_EQ(free->currentRow(), 0);
  QTest::keyClick(free, Qt::Key_Space);  // F1 for close
  EXPECT_EQ(assigned->item(9)->text().toStdString(), "[閉じる] & [戻る]\t<F1>");
  ASSERT_EQ(free->item(free->count() - 1)->text().toStdString(), "<ESC>");

  assigned->setCurrentRow(0);
  free->setFocus();
  free->setCurrentRow(free->count() - 1);
  QTest::keyClick(free, Qt::Key_Return);  // Esc for delete
  EXPECT_EQ(assigned->item(0)->text().toStdString(), "[削除]\t<ESC>");
  EXPECT_TRUE(d.isVisible()) << "Enter assigns; it does not press a button";

  op.Script(MsgAnswer::kYes);
  QTest::keyClick(free, Qt::Key_F7);  // the register key
  ASSERT_EQ(op.Texts(), (std::vector<std::string>{msg::kRegisterQuestion, msg::kRegistered}));
  const std::string bytes = ReadFileBytes(kanri());
  EXPECT_EQ(KeyWord(bytes, 0), 16);
  EXPECT_EQ(KeyWord(bytes, 29), 112);
}

TEST_F(KeyBindingsTest, PreviousAndNextReorderTheFocusedListAndRegisterWinsOverTheList) {
  MakeData(0);
  ui::FocusOrderDialog d(s, kanri(), nullptr);
  ASSERT_TRUE(test::Shown(d));
  auto* customers = Control<QListWidget>(&d, "List1(1)");
  customers->setFocus();
  customers->setCurrentRow(0);
  const QString first = customers->item(0)->text(), second = customers->item(1)->text();
  QTest::keyClick(customers, Qt::Key_F10);  // next: one row down
  EXPECT_EQ(customers->item(1)->text(), first);
  EXPECT_EQ(customers->currentRow(), 1);
  QTest::keyClick(customers, Qt::Key_F9);  // previous: back up
  EXPECT_EQ(customers->item(0)->text(), first);
  QTest::keyClick(customers, Qt::Key_F10);
  op.Script(MsgAnswer::kYes);
  QTest::keyClick(customers, Qt::Key_F7);
  ASSERT_EQ(op.Texts(), (std::vector<std::string>{msg::kRegisterQuestion, msg::kRegistered}));
  EXPECT_EQ(customers->item(0)->text(), second);
  QTest::keyClick(customers, Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
}

TEST_F(KeyBindingsTest, TheMainWindowAnswersOnlyItsRegisterSearchAndCloseKeys) {
  ASSERT_TRUE(ui::InstallQtTranslations());
  ui::AdminMainWindow w(s);
  ASSERT_TRUE(test::Shown(w));
  // No folder: the register key asks its question and, answered No, goes no further.
  Control<QPlainTextEdit>(&w, "Text1(12)")->clear();
  QWidget* field = Control<QWidget>(&w, "Text1(0)");
  field->setFocus();
  // Delete, list, print, new, previous, next and insert line do nothing here.
  for (Qt::Key key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F6, Qt::Key_F9, Qt::Key_F10, Qt::Key_F12})
    QTest::keyClick(field, key);
  EXPECT_EQ(op.Texts(), std::vector<std::string>{});
  EXPECT_TRUE(w.isVisible());

  op.Script(MsgAnswer::kNo);
  QTest::keyClick(field, Qt::Key_F7);
  EXPECT_EQ(op.Texts(), std::vector<std::string>{msg::kRegisterQuestion});

  // The search key opens the folder chooser, in Japanese; cancelling keeps the folder.
  QString title, cancel;
  auto* timer = new QTimer(&w);
  QObject::connect(timer, &QTimer::timeout, [&] {
    if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      timer->stop();
      title = chooser->windowTitle();
      for (auto* b : chooser->findChildren<QPushButton*>())
        if (b->text().contains(QStringLiteral("キャンセル"))) cancel = b->text();
      chooser->reject();
    }
  });
  timer->start(10);
  QTest::keyClick(field, Qt::Key_F8);
  EXPECT_EQ(title.toStdString(), "フォルダを選択して下さい。");
  EXPECT_FALSE(cancel.isEmpty()) << "Qt's own buttons speak Japanese";
  EXPECT_EQ(Control<QPlainTextEdit>(&w, "Text1(12)")->toPlainText(), QString());

  op.Clear();
  op.Script(MsgAnswer::kNo);
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(op.Texts(), std::vector<std::string>{msg::kCloseQuestion});
  EXPECT_TRUE(w.isVisible());
}

}  // namespace
}  // namespace krt
