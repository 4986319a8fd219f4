// The keyboard conventions of every window: the function-key slots with their stored
// virtual-key codes, Enter and the arrows between fields, and what the focus shows.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include "UiTestSupport.h"
#include "common/KanriFiles.h"
#include "common/ui/FieldNavigator.h"
#include "common/ui/FocusDecorator.h"
#include "common/ui/FormConventions.h"
#include "common/ui/FunctionKeys.h"
#include "common/ui/StandardColours.h"

namespace krt::ui {
namespace {

using test::ShowActive;

// Key number n stands for F(n+1), and the highest number for Esc. Each is taken to its stored
// code, on to the Qt key and back again, so the two tables cannot drift apart.
TEST(VirtualKeyTableTest, EveryStoredKeyRoundTripsThroughQt) {
  std::vector<int> qtKeys;
  for (int number = 0; number <= kKeyNumberEsc; ++number) {
    const int code = VirtualKeyOfKeyNumber(number);
    const int qt = QtKeyOfVirtualKey(code);
    const int expected = number == kKeyNumberEsc ? Qt::Key_Escape : Qt::Key_F1 + number;
    EXPECT_EQ(qt, expected) << "key number " << number;
    EXPECT_EQ(VirtualKeyOfQtKey(qt), code) << "key number " << number;
    qtKeys.push_back(qt);
  }
  // adjacent_find sees only neighbours, so the keys are sorted to bring equal ones together.
  std::sort(qtKeys.begin(), qtKeys.end());
  EXPECT_EQ(std::adjacent_find(qtKeys.begin(), qtKeys.end()), qtKeys.end()) << "two codes on one Qt key";

  // 111 lies just below the code of F1, 112, and 128 just above that of F16, so both ends of the
  // range are tried.
  for (int code : {0, 13, 111, 128, 65}) EXPECT_EQ(QtKeyOfVirtualKey(code), 0) << code;  // 0 is "no key"
  for (int key : {int(Qt::Key_Return), int(Qt::Key_A), int(Qt::Key_F17), 0}) EXPECT_EQ(VirtualKeyOfQtKey(key), 0);
}

// The lookup returns the slot whose stored code matches the key, or -1. The list passed in limits
// the search: F7 is register in the table, yet gives -1 when only the close slot is listed.
TEST(VirtualKeyTableTest, SlotOfKeyFollowsTheDefaultsOfEachEdition) {
  FunctionKeyRecord standard, farm;
  DefaultFunctionKeys(standard, 0);
  DefaultFunctionKeys(farm, 1);
  const std::initializer_list<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(SlotOfKey(standard, Qt::Key_F7, all), kFnRegister);
  EXPECT_EQ(SlotOfKey(standard, Qt::Key_Escape, all), kFnClose);
  EXPECT_EQ(SlotOfKey(standard, Qt::Key_F12, all), kFnInsertLine);
  EXPECT_EQ(SlotOfKey(farm, Qt::Key_F12, all), -1);  // no insert-line key in the farm edition
  EXPECT_EQ(SlotOfKey(standard, Qt::Key_F1, all), -1);
  EXPECT_EQ(SlotOfKey(standard, Qt::Key_F7, {kFnClose}), -1);  // only the listed slots count
}

// The table belongs to the fixture and each test makes its dispatcher on it, so a test can change
// an assignment while the dispatcher is at work. The dialog must be active, or the edit would not
// get the focus.
class FunctionKeyDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefaultFunctionKeys(table, 0);
    edit = new QLineEdit(&dialog);
    ASSERT_TRUE(ShowActive(dialog));
    edit->setFocus();
  }
  FunctionKeyRecord table;
  QDialog dialog;
  QLineEdit* edit = nullptr;
};

// Keys are sent to the edit, not to the dialog, to show that the dispatcher takes them before the
// control with the focus does. The count of two includes the press with Shift.
TEST_F(FunctionKeyDispatcherTest, BoundSlotsActOnTheirKeysFromAnyControl) {
  FunctionKeyDispatcher keys(&dialog, table);
  int registered = 0, closed = 0;
  keys.Bind(kFnRegister, [&] { ++registered; });
  keys.Bind(kFnClose, [&] { ++closed; });
  QTest::keyClick(edit, Qt::Key_F7);
  QTest::keyClick(edit, Qt::Key_F7, Qt::ShiftModifier);  // shift state ignored
  QTest::keyClick(edit, Qt::Key_Escape);
  QTest::keyClick(edit, Qt::Key_F2);  // delete: not bound here
  EXPECT_EQ(registered, 2);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(dialog.isVisible()) << "Esc ran the close slot, not the dialog's own reject";
}

// The table is changed after the dispatcher is made, so the test fails if the dispatcher works on
// a copy. Esc must then do nothing, not even close the dialog as QDialog does by itself.
TEST_F(FunctionKeyDispatcherTest, ChangedAssignmentAppliesAtOnceAndEscAloneNoLongerCloses) {
  FunctionKeyDispatcher keys(&dialog, table);
  int closed = 0;
  keys.Bind(kFnClose, [&] { ++closed; });
  // Number and code are stored apart and must agree: number 10 is F11, and 112 + 10 = 122.
  table.Set(FunctionKeyRecord::KeyNumber(kFnClose), 10);
  table.Set(FunctionKeyRecord::KeyCode(kFnClose), 122);  // F11
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(dialog.isVisible());
  QTest::keyClick(edit, Qt::Key_F11);
  EXPECT_EQ(closed, 1);
}

// Delete and register now share F7. The search ends at delete, which is passed and has no action,
// and does not go on to register; hence the count of zero.
TEST_F(FunctionKeyDispatcherTest, FirstMatchingSlotWinsAndAPassedSlotLetsTheKeyThrough) {
  FunctionKeyDispatcher keys(&dialog, table);
  int registered = 0;
  keys.Pass(kFnDelete);
  keys.Bind(kFnRegister, [&] { ++registered; });
  table.Set(FunctionKeyRecord::KeyCode(kFnDelete), 118);  // F7 on delete as well
  QTest::keyClick(edit, Qt::Key_F7);
  EXPECT_EQ(registered, 0);
}

// The dispatcher must act before Qt looks for shortcuts, or the action would fire instead of, or
// besides, the slot. A key in another window leaves the count at one though the dispatcher still
// exists.
TEST_F(FunctionKeyDispatcherTest, SlotKeyBeatsAShortcutAndIgnoresOtherWindows) {
  FunctionKeyDispatcher keys(&dialog, table);
  int registered = 0;
  keys.Bind(kFnRegister, [&] { ++registered; });
  QAction action(&dialog);
  action.setShortcut(Qt::Key_F7);
  dialog.addAction(&action);
  QSignalSpy triggered(&action, &QAction::triggered);
  QTest::keyClick(edit, Qt::Key_F7);
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(triggered.count(), 0);

  QWidget other;
  auto* otherEdit = new QLineEdit(&other);
  ASSERT_TRUE(ShowActive(other));
  otherEdit->setFocus();
  QTest::keyClick(otherEdit, Qt::Key_F7);
  EXPECT_EQ(registered, 1);
}

// The order of Add calls is the order of movement: a, b, c, d, combo, hidden. The third field is
// disabled and the last hidden, so both a gap in the middle and an unreachable end can be tried.
class FieldNavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c", "d"}) {
      auto* e = new QLineEdit(&dialog);
      e->setObjectName(name);
      e->setText(QStringLiteral("text of %1").arg(name));
      fields.push_back(e);
    }
    combo = new QComboBox(&dialog);
    combo->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    hidden = new QLineEdit(&dialog);
    fields[2]->setEnabled(false);
    hidden->hide();
    ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // Gives Enter something to press in the dialog, so a key the navigator failed to take would
    // show as a click.
    ok->setDefault(true);
    for (QWidget* f : fields) navigator.Add(f);
    navigator.Add(combo, FieldNavigator::kEnter);  // the combo's arrows choose its items
    navigator.Add(hidden);
    ASSERT_TRUE(ShowActive(dialog));
  }
  // Returns the widget that has the focus after the key, which is the starting one when no move
  // took place.
  QWidget* Press(QWidget* from, Qt::Key key) {
    from->setFocus();
    QTest::keyClick(from, key);
    return QApplication::focusWidget();
  }
  QDialog dialog;
  std::vector<QLineEdit*> fields;
  QComboBox* combo = nullptr;
  QLineEdit* hidden = nullptr;
  QPushButton* ok = nullptr;
  FieldNavigator navigator{&dialog};
};

// Moves pass over what cannot take the focus: Down from b lands on d, and Up from d on b. There is
// no wrapping: Up on the first field and Enter on the combo stay where they are.
TEST_F(FieldNavigatorTest, EnterAndArrowsMoveInScreenOrderPastFieldsThatCannotTakeTheFocus) {
  struct Case {
    int from;  // index into the order: 0-3 fields, 4 combo
    Qt::Key key;
    int to;
  };
  const Case cases[] = {
      {0, Qt::Key_Return, 1}, {0, Qt::Key_Enter, 1}, {0, Qt::Key_Down, 1},
      {1, Qt::Key_Down, 3},   // c is disabled
      {3, Qt::Key_Up, 1},     {0, Qt::Key_Up, 0},  // at the start the focus stays
      {3, Qt::Key_Return, 4}, {4, Qt::Key_Return, 4},  // the last field (hidden) cannot take it
  };
  // The cast gives both branches one type; a line edit and a combo box pointer have no common one
  // by themselves.
  auto at = [&](int i) -> QWidget* { return i < 4 ? static_cast<QWidget*>(fields[i]) : combo; };
  for (const Case& c : cases)
    EXPECT_EQ(Press(at(c.from), c.key), at(c.to)) << "from " << c.from << " key " << c.key;
  ASSERT_EQ(Press(fields[0], Qt::Key_Return), fields[1]);
  EXPECT_EQ(fields[1]->selectedText(), fields[1]->text()) << "a field reached by Enter has its text selected";
}

// The combo was added for Enter alone, so Down is left to it and goes from item 0 to item 1 while
// the focus stays.
TEST_F(FieldNavigatorTest, KeysAFieldDoesNotAnswerKeepTheirOwnMeaning) {
  combo->setCurrentIndex(0);
  EXPECT_EQ(Press(combo, Qt::Key_Down), combo);
  EXPECT_EQ(combo->currentIndex(), 1);
}

// QDialog clicks its default button on Enter. The combo is the harder case: Enter finds no further
// field there, yet it must still be kept from the button.
TEST_F(FieldNavigatorTest, EnterMovesInsteadOfPressingTheDefaultButton) {
  QSignalSpy clicked(ok, &QPushButton::clicked);
  Press(fields[3], Qt::Key_Return);
  Press(combo, Qt::Key_Return);
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_TRUE(dialog.isVisible());
}

// The rule is asked first; true means it has made the move, false leaves it to the usual order.
// The check box was never added to the navigator, so only the rule can reach it.
TEST_F(FieldNavigatorTest, WindowRuleTakesOverChosenMoves) {
  auto* check = new QCheckBox(&dialog);
  // A child made after its parent is shown stays hidden until told otherwise, and a hidden widget
  // cannot take the focus.
  check->show();
  navigator.SetRule([&](QWidget* from, FieldNavigator::Direction d) {
    if (from != fields[1] || d != FieldNavigator::Direction::kNext) return false;
    check->setFocus();
    return true;
  });
  EXPECT_EQ(Press(fields[1], Qt::Key_Return), check);
  // The rule answers false here, so the usual order applies and the disabled field is passed over.
  EXPECT_EQ(Press(fields[3], Qt::Key_Up), fields[1]);  // other moves keep the default
}

// The focus goes through all five controls in turn, and each step checks the control left as well
// as the one entered. Line edits are coloured without being named, while the combo box is
// registered by its own call.
TEST(FocusDecoratorTest, FocusedTextBoxIsYellowAndItsToolTipStandsInTheStatusBar) {
  QDialog dialog;
  dialog.resize(400, 300);
  auto* a = new QLineEdit(&dialog);
  auto* b = new QLineEdit(&dialog);
  auto* combo = new QComboBox(&dialog);
  auto* button = new QPushButton(QStringLiteral("登録"), &dialog);
  auto* grey = new QLineEdit(&dialog);
  a->setToolTip(QStringLiteral("氏名を入力して下さい。"));
  b->setToolTip(QStringLiteral("郵便番号を入力して下さい。"));
  button->setToolTip(QStringLiteral("設定内容を登録します。"));
  // Gives one field a background of its own, set before the decorator exists, to tell a restored
  // colour from a reset to the normal one.
  QPalette own = grey->palette();
  own.setColor(QPalette::Base, DisabledBackColour());
  grey->setPalette(own);
  QStatusBar* status = PlaceStatusBar(&dialog);
  FocusDecorator focus(&dialog, status);
  focus.Colour(combo);
  ASSERT_TRUE(ShowActive(dialog));

  // Names the Active colour group, so that the answer does not depend on the state the widget is
  // in when asked.
  auto base = [](QWidget* w) { return w->palette().color(QPalette::Active, QPalette::Base); };
  a->setFocus();
  EXPECT_EQ(base(a), FocusBackColour());
  EXPECT_EQ(base(b), NormalBackColour());
  EXPECT_EQ(status->currentMessage(), a->toolTip());

  b->setFocus();
  EXPECT_EQ(base(a), NormalBackColour());
  EXPECT_EQ(base(b), FocusBackColour());
  EXPECT_EQ(status->currentMessage(), b->toolTip());

  button->setFocus();
  // The button is not coloured itself, but the text box before it must still lose its yellow.
  EXPECT_EQ(base(b), NormalBackColour());
  EXPECT_EQ(status->currentMessage(), button->toolTip());

  combo->setFocus();
  EXPECT_EQ(base(combo), FocusBackColour());
  EXPECT_EQ(status->currentMessage(), QString());  // a control without a tool tip clears it

  grey->setFocus();
  EXPECT_EQ(base(combo), NormalBackColour());
  EXPECT_EQ(base(grey), FocusBackColour());
  a->setFocus();
  EXPECT_EQ(base(grey), DisabledBackColour()) << "a colour the window set comes back";
  EXPECT_EQ(FocusBackColour(), QColor(255, 255, 192));
}

// Covers focus set by the program and by the mouse, for a line edit and a text of several lines.
// The decorator also works without a status bar, given here as nullptr.
TEST(FocusDecoratorTest, ATextFieldThatGetsTheFocusSelectsItsWholeText) {
  QDialog dialog;
  dialog.resize(400, 300);
  auto* a = new QLineEdit(QStringLiteral("山田商店"), &dialog);
  auto* b = new QLineEdit(QStringLiteral("123-4567"), &dialog);
  b->move(0, 60);
  auto* folder = new QPlainTextEdit(QStringLiteral("/srv/data/"), &dialog);
  folder->move(0, 120);
  FocusDecorator focus(&dialog, nullptr);
  ASSERT_TRUE(ShowActive(dialog));
  a->setFocus();
  // Lets waiting events run before the look at the selection, as it may be made after the focus
  // event itself.
  QApplication::processEvents();
  EXPECT_EQ(a->selectedText(), a->text());
  // By the mouse: the press would place the caret after the focus arrived.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
  QApplication::processEvents();
  EXPECT_TRUE(b->hasFocus());
  EXPECT_EQ(b->selectedText(), b->text());
  // The click goes to the viewport because that is the child which receives the mouse in a
  // scrolling text box.
  QTest::mouseClick(folder->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  QApplication::processEvents();
  // The comparison holds for one line of text; with more, selectedText has paragraph separators
  // where toPlainText has line feeds.
  EXPECT_EQ(folder->textCursor().selectedText(), folder->toPlainText());
}

}  // namespace
}  // namespace krt::ui
