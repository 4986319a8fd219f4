// Operator messages as message boxes: the caption, text, icon and buttons of the
// message, its default button, and the answer given with the keyboard.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "common/ui/QtOperator.h"

namespace krt::ui {
namespace {

// The text uses CR LF as stored messages do, and the box must show it with single line feeds. The
// button labels are compared whole, with their shortcut letters.
TEST(QtOperatorTest, BoxCarriesTheMessage) {
  OperatorMessage m{"AdminSetup", "登録します。\r\nよろしいですか？", MsgIcon::kQuestion, MsgButtons::kYesNo, MsgAnswer::kNo};
  auto box = BuildMessageBox(m, nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("AdminSetup"));
  EXPECT_EQ(box->text(), QStringLiteral("登録します。\nよろしいですか？"));
  EXPECT_EQ(box->icon(), QMessageBox::Question);
  EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
  EXPECT_EQ(box->button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));
  // A lone CR is a line break too, while CR LF counts as one: the sample gives three lines, not
  // four with an empty one.
  EXPECT_EQ(MessageText("a\rb\r\nc"), QStringLiteral("a\nb\nc"));
}

TEST(QtOperatorTest, ButtonsDefaultAndEscapeFollowTheMessage) {
  struct Case {
    MsgButtons buttons;
    MsgAnswer defaultAnswer;
    QMessageBox::StandardButtons shown;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton escapeButton;
  };
  // The two Yes/No rows differ only in their default, which shows that Escape means No whichever
  // button Enter takes. With OK alone, Escape has to give OK.
  const Case cases[] = {
      {MsgButtons::kOk, MsgAnswer::kOk, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
      {MsgButtons::kOkCancel, MsgAnswer::kOk, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
       QMessageBox::Cancel},
      {MsgButtons::kYesNo, MsgAnswer::kNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No},
      {MsgButtons::kYesNo, MsgAnswer::kYes, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No},
      {MsgButtons::kYesNoCancel, MsgAnswer::kYes, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Yes, QMessageBox::Cancel},
  };
  for (const Case& c : cases) {
    OperatorMessage m{"t", "x", MsgIcon::kWarning, c.buttons, c.defaultAnswer};
    auto box = BuildMessageBox(m, nullptr);
    EXPECT_EQ(box->standardButtons(), c.shown);
    // button() returns the box's own button object, so comparing pointers is enough.
    EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
    EXPECT_EQ(box->escapeButton(), box->button(c.escapeButton));
  }
}

// Presses a key in the message box once it is shown.
void PressInBox(Qt::Key key) {
  // The box blocks its caller until it is answered, so the key press is queued beforehand and runs
  // inside the box's event loop. PressInBox therefore has to be called before the question is
  // asked.
  QTimer::singleShot(0, [key] {
    // Tries for about two seconds, 200 times 10 ms; qWait keeps handling events, so the box can
    // appear between two tries.
    for (int i = 0; i < 200; ++i) {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        QTest::keyClick(box, key);
        return;
      }
      QTest::qWait(10);
    }
  });
}

// The last argument of Confirm picks the default button, so the same Enter key gives false in the
// first question and true in the second.
TEST(QtOperatorTest, EnterTakesTheDefaultSoADestructiveQuestionAnswersNo) {
  QtOperator op;
  PressInBox(Qt::Key_Return);
  EXPECT_FALSE(op.Confirm("t", "データを初期化します。\r\nよろしいですか？", false));
  PressInBox(Qt::Key_Return);
  EXPECT_TRUE(op.Confirm("t", "登録します。\r\nよろしいですか？", true));
  // Escape must give Cancel even though Yes is the default here.
  PressInBox(Qt::Key_Escape);
  EXPECT_EQ(op.Ask({"t", "x", MsgIcon::kQuestion, MsgButtons::kYesNoCancel, MsgAnswer::kYes}), MsgAnswer::kCancel);
}

}  // namespace
}  // namespace krt::ui
