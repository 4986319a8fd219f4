/*
 * Builds a small fixed-size modal question with two buttons and turns the operator's choice into a
 * bool. The constructor picks one of two layouts from the kind word, centres the heading from the
 * measured label widths and wires both buttons to set answer_ before closing. Ask is the whole
 * round trip: construct, run modally, read the answer.
 */
#include "batchprint/ui/PrintMessageDialog.h"

#include <QLabel>
#include <QPushButton>

#include "common/Text.h"
#include "common/ui/QtOperator.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"

namespace krt::ui {

PrintMessageDialog::PrintMessageDialog(const std::string& kindWord, const std::string& prompt, QWidget* owner)
    : QDialog(owner) {
  setObjectName(QStringLiteral("SFrm_PrintMessage"));
  setWindowTitle(QStringLiteral("WaybillPrint"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                 Qt::WindowCloseButtonHint);
  // A kind word made only of spaces counts as none.
  const bool noWord = TrimSpaces(kindWord).empty();
  const int width = noWord ? 6450 - 1080 : 6450;
  SetClientTwips(this, width, 2025);

  const QFont big = RecordFont(QStringLiteral("ＭＳ ゴシック"), 11.25, true);
  auto* type = Place<QLabel>(this, QStringLiteral("Lbl_Type"), 120, 120, 0, 0, Q(kindWord));
  type->setFont(big);
  type->setStyleSheet(QStringLiteral("color: red;"));
  // The labels are placed with no size, so both must be fitted to their text before the widths are
  // used for centring below.
  type->adjustSize();
  auto* title = Place<QLabel>(this, QStringLiteral("Lbl_Title"), 120, 120, 0, 0,
                              noWord ? QStringLiteral("送り状を印刷します。") : QStringLiteral("の送り状を印刷します。"));
  title->setFont(big);
  title->adjustSize();
  const int w = Px(width);
  if (noWord) {
    type->hide();
    title->move((w - title->width()) / 2, title->y());
  } else {
    const int left = (w - (title->width() + type->width())) / 2;
    type->move(left, type->y());
    title->move(left + type->width() + Px(30), title->y());
  }
  auto* text = Place<QLabel>(this, QStringLiteral("Lbl_Dscription"), 120, 600, 0, 0, MessageText(prompt));
  text->setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75));
  text->adjustSize();

  // Half of the 1080 twips taken off the width, so the buttons keep their place relative to the
  // window's middle.
  const int shift = noWord ? 540 : 0;
  auto* ok = Place<QPushButton>(this, QStringLiteral("Cmd_OK"), 1680 - shift, 1560, 1455, 315, QStringLiteral("OK"));
  auto* cancel =
      Place<QPushButton>(this, QStringLiteral("Cmd_Cancel"), 3240 - shift, 1560, 1455, 315, QStringLiteral("キャンセル"));
  ok->setDefault(true);
  ok->setAutoDefault(true);
  // Keeps Cancel from taking over the default role from OK when it receives the focus.
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, [this] {
    answer_ = 1;
    accept();
  });
  // Esc and the close box reject the dialog: the answer stays 2.
  connect(cancel, &QPushButton::clicked, this, [this] {
    answer_ = 2;
    reject();
  });
  ok->setFocus();
}

bool PrintMessageDialog::Ask(const std::string& kindWord, const std::string& prompt, QWidget* owner) {
  // The dialog lives on the stack, so its answer is read before returning.
  PrintMessageDialog d(kindWord, prompt, owner);
  d.exec();
  return d.Answer() == 1;
}

}  // namespace krt::ui
