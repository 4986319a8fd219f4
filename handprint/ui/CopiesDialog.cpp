/*
 * Asks for the number of copies in a small modal dialog. The number lives in copies_, set on
 * opening and replaced only by Accept, which both the button and the Enter key reach. AskCopies
 * reads it after the dialog has closed, however it was closed.
 */
#include "handprint/ui/CopiesDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"
#include "handprint/HandPrint.h"

namespace krt::ui {

// A number of 0 or less opens as 1, and closing the dialog without OK then gives that 1.
CopiesDialog::CopiesDialog(int shown, QWidget* owner) : QDialog(owner), copies_(shown <= 0 ? 1 : shown) {
  setObjectName(QStringLiteral("SFrm_SubInput"));
  setWindowTitle(QStringLiteral("印刷枚数設定"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75));
  SetClientTwips(this, 3480, 600);
  Place<QLabel>(this, QStringLiteral("Label1"), 120, 180, 1320, 255)->setText(QStringLiteral("印刷する枚数:"));
  text_ = Place<QLineEdit>(this, QStringLiteral("Text1"), 1440, 120, 720, 330);
  text_->setAlignment(Qt::AlignRight);
  text_->setMaxLength(4);
  text_->setText(QString::number(copies_));
  text_->selectAll();
  text_->installEventFilter(this);
  Place<QLabel>(this, QStringLiteral("Label2"), 2220, 180, 300, 255)->setText(QStringLiteral("枚"));
  auto* ok = Place<QPushButton>(this, QStringLiteral("Command1"), 2580, 90, 780, 390);
  ok->setText(QStringLiteral("OK"));
  ok->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &CopiesDialog::Accept);
}

void CopiesDialog::Accept() {
  copies_ = hand::CopiesFromText(U8(text_->text()));
  accept();
}

bool CopiesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Accept();
      return true;
    }
    // Only digits are typed; Backspace does nothing here either.
    const QString t = key->text();
    // Keys without text, such as the arrows, pass on; a key whose text starts outside 0 to 9 is
    // swallowed.
    if (!t.isEmpty() && (t[0] < QLatin1Char('0') || t[0] > QLatin1Char('9'))) return true;
  }
  // Text composed by an input method arrives without key presses and would get round the digit
  // check.
  if (watched == text_ && event->type() == QEvent::InputMethod) return true;
  return QDialog::eventFilter(watched, event);
}

int AskCopies(int last, QWidget* owner) {
  CopiesDialog dialog(last, owner);
  dialog.exec();
  return dialog.Copies();
}

}  // namespace krt::ui
