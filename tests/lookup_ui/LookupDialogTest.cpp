// The lookup dialog as the operator drives it: Enter searches and then chooses, a
// double click chooses, a row without a record number keeps the dialog open, the
// close key ends without a choice, no rows bring the message, and the keys of the
// text, the kind list and the list move as the forms did.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "../lookup/LookupFixture.h"
#include "common/ui/QtText.h"
#include "index/SearchRecords.h"
#include "lookup/ui/LookupDialog.h"
#include "support/FaultEnv.h"

namespace krt::test {
namespace {

using krt::ui::LookupDialog;
using krt::ui::Q;

// Finds a control by its object name, so renaming one in the dialog breaks these tests. A missing
// control is reported by name, but the null pointer is still returned and callers use it
// unchecked.
template <class W>
W* Control(QWidget* window, const char* name) {
  W* w = window->findChild<W*>(QString::fromUtf8(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

void Key(QWidget* w, Qt::Key key) { QTest::keyClick(w, key); }

// Sets the text in one step without key events, so nothing bound to a key can run while a test
// fills the field.
void Type(QLineEdit* edit, const QString& text) {
  edit->setText(text);
}

class LookupDialogTest : public ::testing::Test {
 protected:
  // The key table is filled before a dialog opens, since the tests press F8, F3 and Escape for
  // their assigned actions. Two customer numbers begin with A and one with B, so a search from "A"
  // and one past the end give different results.
  void SetUp() override {
    f.s.SetOperator(&op);
    DefaultFunctionKeys(f.s.FunctionKeyTable, 0);
    f.Customer(1, "A0000001", "山田太郎", "0311112222");
    f.Customer(2, "A0000002", "山本花子", "0311113333");
    f.Customer(3, "B0000003", "田中一郎", "0455556666");
  }
  // op is declared after f and so destroyed before it. The session has to let go of the operator
  // first.
  void TearDown() override { f.s.SetOperator(nullptr); }

  // The dialog shown, as a modal one would be, with the focus where it opens.
  std::unique_ptr<LookupDialog> Open(LookupKind kind) {
    // show() returns at once, unlike a modal run, so the test itself can send the keys. The window
    // is made active because hasFocus() is true only in the active window.
    auto d = std::make_unique<LookupDialog>(f.s, kind, nullptr, memory);
    d->show();
    QApplication::setActiveWindow(d.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    return d;
  }
  QTreeWidget* List(QWidget* d) { return Control<QTreeWidget>(d, "LstView"); }
  QLineEdit* Text(QWidget* d) { return Control<QLineEdit>(d, "Text1"); }

  LookupFolder f;
  ScriptedOperator op;
  LookupMemory memory;
};

TEST_F(LookupDialogTest, EnterSearchesThenChoosesTheFirstRow) {
  auto d = Open(LookupKind::kCustomers);
  EXPECT_EQ(d->objectName(), "SFrm_TokuisakiHELP");
  EXPECT_EQ(d->windowTitle(), "顧客一覧");
  EXPECT_TRUE(Text(d.get())->hasFocus()) << "the focus opens in the search text";
  // "A" is a starting point and not a filter, so B0000003 is listed too.
  Type(Text(d.get()), "A");
  Key(Text(d.get()), Qt::Key_Return);
  ASSERT_EQ(List(d.get())->topLevelItemCount(), 3) << "every key from the text on";
  EXPECT_TRUE(List(d.get())->hasFocus());
  EXPECT_EQ(List(d.get())->currentItem()->text(1), "山田太郎");
  // The search put the first row under the cursor. One step down leads to customer 2, the number
  // expected below.
  Key(List(d.get()), Qt::Key_Down);
  Key(List(d.get()), Qt::Key_Return);
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(memory.selectionMade);
  EXPECT_EQ(memory.selectedRecordNo, 2);
}

TEST_F(LookupDialogTest, ARowWithoutARecordNumberKeepsTheDialogOpen) {
  // A damaged entry: its record number is 0.
  SearchKeyEntry e;
  // Entry 101 of the key table belongs to the first row of the number kind. With its record number
  // at 0 the row is still listed, but choosing it must fail.
  ASSERT_TRUE(ReadSlotRecord(f.s, slot::kCustomerKey, 101, e));
  e.Set(PartyKeyFields::recordNo, 0);
  ASSERT_EQ(PutSlotRecord(f.s, slot::kCustomerKey, 101, e.Bytes()), kErrNone);
  auto d = Open(LookupKind::kCustomers);
  Key(Text(d.get()), Qt::Key_Return);
  ASSERT_EQ(List(d.get())->topLevelItemCount(), 3);
  Key(List(d.get()), Qt::Key_Return);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(memory.selectionMade);
  const QTreeWidgetItem* first = List(d.get())->topLevelItem(0);
  // The double click goes to the viewport, which receives a list's mouse events, at the middle of
  // the row's rectangle.
  QTest::mouseDClick(List(d.get())->viewport(), Qt::LeftButton, {}, List(d.get())->visualItemRect(first).center());
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(memory.selectionMade);
  // The next row still can be chosen, by a double click.
  const QTreeWidgetItem* second = List(d.get())->topLevelItem(1);
  const QPoint at = List(d.get())->visualItemRect(second).center();
  // A single click makes the second row current before the double click chooses it.
  QTest::mouseClick(List(d.get())->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(List(d.get())->viewport(), Qt::LeftButton, {}, at);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(memory.selectedRecordNo, 2);
}

TEST_F(LookupDialogTest, TheCloseKeyEndsWithoutAChoice) {
  // 0 is the starting value, so an unchanged 0 at the end shows that closing wrote no record
  // number.
  memory.selectedRecordNo = 0;
  auto d = Open(LookupKind::kCustomers);
  // The list is filled first, so there is a current row that Escape could wrongly choose.
  Key(Text(d.get()), Qt::Key_Return);
  Key(List(d.get()), Qt::Key_F3);  // the list key: no second dialog, nothing
  EXPECT_TRUE(d->isVisible());
  Key(List(d.get()), Qt::Key_Escape);
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(memory.selectionMade);
  EXPECT_EQ(memory.selectedRecordNo, 0);
}

TEST_F(LookupDialogTest, NoRowsTellTheOperatorAndReturnToTheText) {
  auto d = Open(LookupKind::kCustomers);
  // "Z" sorts behind B0000003, so the search finds nothing and no file error is involved.
  Type(Text(d.get()), "Z");
  Key(Text(d.get()), Qt::Key_F8);  // the search key
  ASSERT_EQ(op.Shown().size(), 1u);
  EXPECT_EQ(op.Shown()[0].text, "検索データが見つかりません。");
  EXPECT_EQ(op.Shown()[0].caption, "顧客登録");
  EXPECT_EQ(op.Shown()[0].icon, MsgIcon::kWarning);
  EXPECT_EQ(List(d.get())->topLevelItemCount(), 0);
  EXPECT_TRUE(Text(d.get())->hasFocus());
  // The text comes back selected, so the operator's next typing replaces it.
  EXPECT_EQ(Text(d.get())->selectedText(), "Z");
}

TEST_F(LookupDialogTest, ATableThatCannotBeReadIsAFailureNotNoData) {
  // The fixture's own folder has no fault switch, so this test builds a second one. env comes
  // before it and the dialog after it, so they are destroyed in the order dialog, folder, env.
  FaultEnv env;
  LookupFolder broken(0, env);
  broken.s.SetOperator(&op);
  DefaultFunctionKeys(broken.s.FunctionKeyTable, 0);
  broken.Customer(1, "A0000001", "山田太郎", "0311112222");
  auto d = std::make_unique<LookupDialog>(broken.s, LookupKind::kCustomers, nullptr, memory);
  d->show();
  QApplication::setActiveWindow(d.get());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
  // Reads fail only around the search itself, since storing the customer and opening the dialog
  // came before.
  env.FailReads(true);
  Type(Text(d.get()), "A");
  Key(Text(d.get()), Qt::Key_F8);
  env.FailReads(false);
  ASSERT_EQ(op.Shown().size(), 1u);
  EXPECT_EQ(op.Shown()[0].text, kLookupReadFailedMessage);
  EXPECT_EQ(op.Shown()[0].icon, MsgIcon::kCritical);
  EXPECT_EQ(List(d.get())->topLevelItemCount(), 0);
  // This folder has its own session, which TearDown does not reach, so the operator is detached
  // here.
  broken.s.SetOperator(nullptr);
}

TEST_F(LookupDialogTest, KeysOfTheTextTheKindListAndTheList) {
  auto d = Open(LookupKind::kCustomers);
  auto* kinds = Control<QComboBox>(d.get(), "Combo1");
  QLineEdit* text = Text(d.get());
  Type(text, "山");
  Key(text, Qt::Key_PageDown);
  EXPECT_EQ(kinds->currentIndex(), 1);
  EXPECT_EQ(List(d.get())->headerItem()->text(0), "名前");
  Key(text, Qt::Key_Return);
  // Under the name kind "山" starts before both names beginning with it, and "田中一郎" sorts behind
  // them, so all three rows appear.
  ASSERT_EQ(List(d.get())->topLevelItemCount(), 3);
  Key(List(d.get()), Qt::Key_Up);
  EXPECT_TRUE(text->hasFocus()) << "Up on the first row";
  Key(text, Qt::Key_PageDown);
  EXPECT_EQ(kinds->currentIndex(), 2);
  EXPECT_EQ(List(d.get())->topLevelItemCount(), 0) << "a new kind empties the list";
  EXPECT_EQ(text->text(), "山") << "and keeps the text";
  // From kind 2 the first two presses lead to 1 and 0, and the third finds no earlier kind.
  Key(text, Qt::Key_PageUp);
  Key(text, Qt::Key_PageUp);
  Key(text, Qt::Key_PageUp);
  EXPECT_EQ(kinds->currentIndex(), 0) << "the first kind stays";
  // With the cursor at the start and nothing selected, Left has nowhere to go inside the text, so
  // it moves the focus to the kind list.
  text->setCursorPosition(0);
  text->deselect();
  Key(text, Qt::Key_Left);
  EXPECT_TRUE(kinds->hasFocus());
  Key(kinds, Qt::Key_Return);
  EXPECT_TRUE(text->hasFocus());
  Key(text, Qt::Key_Down);
  EXPECT_TRUE(List(d.get())->hasFocus()) << "even with an empty list";
  EXPECT_EQ(Control<QStatusBar>(d.get(), "StatusBar1")->currentMessage(), "一覧表から選択してください。");
  d->close();
  // Closing without a choice still leaves the last kind in the memory, here 0 after the Page Up
  // presses.
  EXPECT_EQ(memory.lastKind[static_cast<std::size_t>(LookupKind::kCustomers)], 0);
}

TEST_F(LookupDialogTest, WaybillListTakesDatesAndDownNeedsRows) {
  f.Waybill(1, "101", "20261201", "甲");
  // The deleted waybill's date falls within the range searched below, so only its deletion can
  // keep it out.
  f.Waybill(2, "102", "20261205", "乙", true);
  f.Waybill(3, "103", "20261206", "丙");
  auto d = Open(LookupKind::kWaybills);
  EXPECT_EQ(d->windowTitle(), "送り状一覧");
  // Unlike the customer list, which takes the focus even when empty, the waybill list leaves Down
  // without effect until it has rows.
  Key(Text(d.get()), Qt::Key_Down);
  EXPECT_TRUE(Text(d.get())->hasFocus()) << "nothing with an empty list";
  Control<QComboBox>(d.get(), "Combo1")->setCurrentIndex(1);
  // The typed day becomes 20261202. Waybill 1, received on the 1st, lies before it and waybill 3,
  // received on the 6th, after it.
  Type(Text(d.get()), "2026/12/02");
  Key(Text(d.get()), Qt::Key_Return);
  ASSERT_EQ(List(d.get())->topLevelItemCount(), 1) << "the deleted waybill is left out";
  EXPECT_EQ(List(d.get())->topLevelItem(0)->text(0), "2026/12/06");
  Key(List(d.get()), Qt::Key_Return);
  EXPECT_EQ(memory.selectedRecordNo, 3);
}

TEST_F(LookupDialogTest, ChooseRecordHandsBackTheChoiceOrNothing) {
  // ChooseRecord returns only when its dialog has closed, so the answer is set up beforehand: a
  // timer that runs inside the dialog's event loop and presses the keys or closes the window.
  auto answer = [](bool choose) {
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    // The pointers are captured by value because answer() has returned by the time the timer
    // fires.
    QObject::connect(timer, &QTimer::timeout, [=] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal->objectName() != "SFrm_TokuisakiHELP") {
        // Until the dialog is up, each tick returns and the timer tries again. After five seconds
        // the wait is reported as a failure and the timer stops.
        if (clock->elapsed() < 5000) return;
        ADD_FAILURE() << "no lookup dialog";
      } else if (choose) {
        // Enter on the empty text lists all customers, and Enter in the list takes the first,
        // record 1.
        QTest::keyClick(modal->findChild<QLineEdit*>("Text1"), Qt::Key_Return);
        QTest::keyClick(modal->findChild<QTreeWidget*>("LstView"), Qt::Key_Return);
      } else {
        modal->close();
      }
      timer->stop();
      // The timer is deleted later and not at once, because this code runs inside its own signal.
      timer->deleteLater();
      delete clock;
    });
    timer->start(10);
  };
  // A choice left over from before must not come back as the answer when the dialog is closed
  // without one.
  memory.selectionMade = true;  // left from an earlier lookup
  memory.selectedRecordNo = 9;
  answer(false);
  EXPECT_EQ(krt::ui::ChooseRecord(f.s, LookupKind::kCustomers, nullptr, memory), std::nullopt);
  EXPECT_FALSE(memory.selectionMade);
  answer(true);
  EXPECT_EQ(krt::ui::ChooseRecord(f.s, LookupKind::kCustomers, nullptr, memory), std::optional<int32_t>(1));
}

}  // namespace
}  // namespace krt::test
