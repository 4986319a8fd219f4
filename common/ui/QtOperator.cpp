/*
 * Turns an operator message into a modal Qt box, and the closed box back into an answer. Ask
 * chooses the parent, has BuildMessageBox set up the buttons, blocks in exec and lets AnswerOf
 * read the result. Building and reading both go through AnswersOf and ButtonOf, so each answer
 * finds its own button again; the two calls must therefore get the same message.
 */
#include "common/ui/QtOperator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "common/ui/QtText.h"

namespace krt::ui {
namespace {

QMessageBox::StandardButton ButtonOf(MsgAnswer a) {
  switch (a) {
    case MsgAnswer::kOk: return QMessageBox::Ok;
    case MsgAnswer::kCancel: return QMessageBox::Cancel;
    case MsgAnswer::kYes: return QMessageBox::Yes;
    case MsgAnswer::kNo: return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(MsgIcon i) {
  switch (i) {
    case MsgIcon::kNone: return QMessageBox::NoIcon;
    case MsgIcon::kInformation: return QMessageBox::Information;
    case MsgIcon::kWarning: return QMessageBox::Warning;
    case MsgIcon::kCritical: return QMessageBox::Critical;
    case MsgIcon::kQuestion: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// The order counts: the first answer is the default button when the message's own default is not
// among them.
std::vector<MsgAnswer> AnswersOf(MsgButtons b) {
  switch (b) {
    case MsgButtons::kOk: return {MsgAnswer::kOk};
    case MsgButtons::kOkCancel: return {MsgAnswer::kOk, MsgAnswer::kCancel};
    case MsgButtons::kYesNo: return {MsgAnswer::kYes, MsgAnswer::kNo};
    case MsgButtons::kYesNoCancel: return {MsgAnswer::kYes, MsgAnswer::kNo, MsgAnswer::kCancel};
  }
  return {MsgAnswer::kOk};
}

QString CaptionOf(MsgAnswer a) {
  switch (a) {
    case MsgAnswer::kOk: return QStringLiteral("OK");
    case MsgAnswer::kCancel: return QStringLiteral("キャンセル");
    case MsgAnswer::kYes: return QStringLiteral("はい(&Y)");
    case MsgAnswer::kNo: return QStringLiteral("いいえ(&N)");
  }
  return {};
}

}  // namespace

QString MessageText(const std::string& text) {
  QString t = Q(text);
  // The pair goes first: with the lone "\r" replaced before it, "\r\n" would become two line
  // breaks.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

std::unique_ptr<QMessageBox> BuildMessageBox(const OperatorMessage& message, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setWindowTitle(Q(message.caption));
  box->setText(MessageText(message.text));
  // Keeps Qt from reading a text with "<" or "&" in it as markup.
  box->setTextFormat(Qt::PlainText);
  box->setIcon(IconOf(message.icon));
  const std::vector<MsgAnswer> answers = AnswersOf(message.buttons);
  QAbstractButton* escape = nullptr;
  QAbstractButton* fallback = nullptr;
  for (MsgAnswer a : answers) {
    QAbstractButton* b = box->addButton(ButtonOf(a));
    b->setText(CaptionOf(a));
    if (a == message.defaultAnswer) box->setDefaultButton(qobject_cast<QPushButton*>(b));
    // Cancel overrides an earlier No: Yes/No/Cancel ends with Cancel, Yes/No keeps No, and a lone
    // OK is left to the fallback.
    if (a == MsgAnswer::kCancel) escape = b;
    if (a == MsgAnswer::kNo && !escape) escape = b;
    fallback = b;
  }
  if (!box->defaultButton()) box->setDefaultButton(qobject_cast<QPushButton*>(box->button(ButtonOf(answers.front()))));
  box->setEscapeButton(escape ? escape : fallback);
  return box;
}

MsgAnswer AnswerOf(const QMessageBox& box, const OperatorMessage& message) {
  QAbstractButton* clicked = box.clickedButton();
  for (MsgAnswer a : AnswersOf(message.buttons))
    if (clicked && clicked == box.button(ButtonOf(a))) return a;
  // Closed without a button (window close box): as Esc would have answered.
  for (MsgAnswer a : AnswersOf(message.buttons))
    if (box.escapeButton() == box.button(ButtonOf(a))) return a;
  return message.defaultAnswer;
}

MsgAnswer QtOperator::Ask(const OperatorMessage& message) {
  // An open modal dialog comes first, so that the box is not blocked behind it. The owner may be
  // null by now, and the box then has no parent.
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  if (!parent) parent = owner_;
  auto box = BuildMessageBox(message, parent);
  box->exec();
  return AnswerOf(*box, message);
}

}  // namespace krt::ui
