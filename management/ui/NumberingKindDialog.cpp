/*
 * Builds the modal form for picking one of four numbering kinds and a start number, and keeps its
 * widgets in step with a NumberingKindModel. Each click passes through OnKind, which hands the
 * typed text to the model and writes back what the model answers. Register fills choice_ and
 * closes the form, and Ask returns that value to its caller.
 */
#include "management/ui/NumberingKindDialog.h"

#include <QButtonGroup>

#include "common/ui/QtText.h"

namespace krt::ui {

NumberingKindDialog::NumberingKindDialog(Session& s, int currentKind, QWidget* owner)
    : FixedDialog(s, QStringLiteral("SFrm_Sub11"), QStringLiteral("自社送り状№割り振りの設定"), 5475, 2835, Gothic(9.75),
                  owner, 0),
      model_(currentKind) {
  const QFont font = Gothic(9.75);
  QFont bold = font;
  bold.setBold(true);
  QLabel* title =
      PlaceLabel(this, QStringLiteral("Label1"), QStringLiteral("自社送り状№の割り振り種類を選択してください。"), bold, 180, 150);
  QPalette red = title->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  title->setPalette(red);

  static constexpr int kTops[4] = {450, 780, 1140, 1500};
  auto* group = new QButtonGroup(this);
  for (int k = 0; k < 4; ++k) {
    options_[k] = PlaceIn<QRadioButton>(this, IndexedName(QStringLiteral("Option1"), k), font, 180, kTops[k],
                                        k == 0 ? 4995 : 0, k == 0 ? 255 : 0, Q(NumberingKindModel::OptionCaption(k)));
    group->addButton(options_[k], k);
  }
  QLabel* startLabel = PlaceLabel(this, QStringLiteral("Label2"), QStringLiteral("開始送り状№(S):"), font, 240, 1980);
  start_ = PlaceIn<QLineEdit>(this, QStringLiteral("Text1"), font, 2100, 1920, 975, 315);
  start_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  startLabel->setBuddy(start_);
  range_ = PlaceLabel(this, QStringLiteral("Label3"), {}, font, 3180, 1980, 1900, 240);
  QPushButton* ok = PlaceButton(this, QStringLiteral("Command2"), QStringLiteral("登録"), font, 3960, 2340, 1215, 315,
                                QStringLiteral("設定内容を登録します。"));

  connect(group, &QButtonGroup::idClicked, this, &NumberingKindDialog::OnKind);
  connect(ok, &QPushButton::clicked, this, &NumberingKindDialog::OnRegister);

  // Kind() indexes options_, so it has to lie in 0 to 3. Checking a button from code does not emit
  // idClicked, hence the direct OnKind call that fills the start field and range label for the
  // first time.
  options_[model_.Kind()]->setChecked(true);
  OnKind(model_.Kind());
}

void NumberingKindDialog::OnKind(int kind) {
  // The typed text goes to the model before the kind changes, or the refresh below would lose it.
  // The new length limit is set before the text, because QLineEdit cuts text to the limit in
  // force.
  model_.SetStartText(U8(start_->text()));
  model_.SelectKind(kind);
  start_->setMaxLength(model_.StartMaxLength());
  start_->setText(Q(model_.StartText()));
  range_->setText(Q(model_.RangeLabel()));
}

void NumberingKindDialog::OnRegister() {
  model_.SetStartText(U8(start_->text()));
  choice_ = model_.Register();
  accept();
}

std::optional<NumberingChoice> NumberingKindDialog::Ask(Session& s, int currentKind, QWidget* owner) {
  NumberingKindDialog dialog(s, currentKind, owner);
  // The result of exec() is not needed: choice_ stays empty unless OnRegister ran.
  dialog.exec();
  return dialog.Choice();
}

}  // namespace krt::ui
