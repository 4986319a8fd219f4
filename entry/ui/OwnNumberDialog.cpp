/*
 * Gives a stored waybill a new own number through a small modal dialog. ChangeOwnNumberDialog runs
 * it: the constructor reads the waybill head and keeps the number it finds in shown_, and
 * RegisterClicked hands that number and the typed text to ChangeOwnNumber, which decides. The
 * outcome reaches the caller through done_, so Done is to be asked after exec has returned.
 */
#include "entry/ui/OwnNumberDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>

#include "common/RecordReaders.h"
#include "common/ui/QtText.h"
#include "entry/OwnNumberChange.h"

namespace krt::ui {

using namespace krt::entry;

OwnNumberDialog::OwnNumberDialog(Session& s, int32_t recordNo, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      s_(s),
      recordNo_(recordNo) {
  setObjectName(QStringLiteral("SFrm_CodeChange"));
  setWindowTitle(QStringLiteral("自社伝票№変更"));
  setModal(true);
  QFont f = font();
  f.setFamily(QStringLiteral("ＭＳ ゴシック"));
  f.setPointSizeF(9.75);
  setFont(f);
  auto* grid = new QGridLayout(this);
  auto* l0 = new QLabel(QStringLiteral("旧自社伝票№(&O):"), this);
  l0->setObjectName(QStringLiteral("Label1(0)"));
  auto* l1 = new QLabel(QStringLiteral("新自社伝票№(&N):"), this);
  l1->setObjectName(QStringLiteral("Label1(1)"));
  oldNo_ = new QLineEdit(this);
  oldNo_->setObjectName(QStringLiteral("Text1(0)"));
  newNo_ = new QLineEdit(this);
  newNo_->setObjectName(QStringLiteral("Text1(1)"));
  newNo_->setToolTip(QStringLiteral("新しい自社伝票№を入力して下さい。"));
  for (QLineEdit* e : {oldNo_, newNo_}) {
    e->setMaxLength(8);
    // The pattern also matches an empty field, so Enter still emits returnPressed there; a blank
    // number is left for ChangeOwnNumber to judge.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,8}")), e));
  }
  l0->setBuddy(oldNo_);
  l1->setBuddy(newNo_);
  auto* reg = new QPushButton(QStringLiteral("登録"), this);
  reg->setObjectName(QStringLiteral("Command1(0)"));
  reg->setToolTip(QStringLiteral("自社伝票№を変更します。"));
  // With no auto-default button, Enter in the new-number field does not press 登録; returnPressed
  // moves the focus on instead.
  reg->setAutoDefault(false);
  auto* back = new QPushButton(QStringLiteral("戻る"), this);
  back->setObjectName(QStringLiteral("Command1(1)"));
  back->setToolTip(QStringLiteral("前の画面に戻ります。"));
  back->setAutoDefault(false);
  status_ = new QStatusBar(this);
  status_->setObjectName(QStringLiteral("StatusBar1"));
  status_->setSizeGripEnabled(false);
  grid->addWidget(l0, 0, 0);
  grid->addWidget(oldNo_, 0, 1);
  grid->addWidget(reg, 0, 2);
  grid->addWidget(l1, 1, 0);
  grid->addWidget(newNo_, 1, 1);
  grid->addWidget(back, 1, 2);
  grid->addWidget(status_, 2, 0, 1, 3);
  connect(reg, &QPushButton::clicked, this, [this] { RegisterClicked(); });
  connect(back, &QPushButton::clicked, this, [this] { reject(); });
  connect(newNo_, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
  WaybillHeadRecord head;
  // If the head cannot be read, shown_ stays 0 and the old-number field stays empty and enabled.
  if (ReadWaybillHead(s_, recordNo_, head)) {
    shown_ = head.Get(WaybillHeadRecord::ownNo);
    oldNo_->setText(Q(OwnNumberDigits(shown_)));
    oldNo_->setEnabled(false);
  }
  newNo_->setFocus();
  status_->showMessage(newNo_->toolTip());
}

void OwnNumberDialog::RegisterClicked() {
  const NumberChangeResult r = ChangeOwnNumber(s_, recordNo_, shown_, U8(newNo_->text()));
  if (!r.message.empty()) s_.Op().Tell(s_.MessageTitle, r.message, r.icon);
  // A number the operator can mend keeps the dialog open; after the change ran it closes.
  if (r.outcome == NumberChangeOutcome::kRefused && r.message != kMsgNumberChangedElsewhere) {
    newNo_->setFocus();
    newNo_->selectAll();
    return;
  }
  // Also reached when the number was changed elsewhere, so the caller reads the waybill back in
  // that case too.
  done_ = true;
  accept();
}

bool ChangeOwnNumberDialog(Session& s, int32_t recordNo, QWidget* owner) {
  OwnNumberDialog d(s, recordNo, owner);
  d.exec();
  return d.Done();
}

}  // namespace krt::ui
