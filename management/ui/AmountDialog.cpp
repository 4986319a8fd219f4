/*
 * Lays out the money settings as frames of digit fields, options and buttons, and carries their
 * values between the screen and AmountModel. The constructor loads the model, builds the controls,
 * wires the keys and then shows the values. Typed text stays in the controls until Register copies
 * all of it back and calls the model's own Register. A field is known by its AmountModel index,
 * and the model's static rules turn one index into the next for Enter and for the arrow keys.
 */
#include "management/ui/AmountDialog.h"

#include <QGroupBox>

#include "common/ui/QtText.h"

namespace krt::ui {
namespace {

QGroupBox* Frame(QWidget* parent, const QString& name, const QString& caption, const QFont& font, int left, int top,
                 int width, int height) {
  return PlaceFrame(parent, name, caption, font, left, top, width, height, true);
}

}  // namespace

AmountDialog::AmountDialog(Session& s, const std::string& kanriPath, QWidget* owner)
    : FixedDialog(s, QStringLiteral("SFrm_Sub13"), QStringLiteral("金額設定"), 6315, 7545, Gothic(9.75), owner, 375),
      model_(s, kanriPath) {
  const QFont font = Gothic(9.75);
  const Outcome loaded = model_.Load();

  auto label = [&](QWidget* frame, int index, const char* text, int left, int top) {
    return PlaceLabel(frame, IndexedName(QStringLiteral("Label1"), index), Q(text), font, left, top);
  };
  // Files each edit in text_ under index, the number the model uses for the same value, so
  // ShowValues and TakeValues can pair the two by position.
  auto field = [&](QWidget* frame, int index, int left, int top, int width, int maxLength) {
    auto* e = PlaceIn<QLineEdit>(frame, IndexedName(QStringLiteral("Text1"), index), font, left, top, width, 285);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setMaxLength(maxLength);
    AcceptDigitKeysOnly(e);
    text_[static_cast<std::size_t>(index)] = e;
    return e;
  };

  QGroupBox* tax = Frame(this, QStringLiteral("Frame2"), QStringLiteral("消費税設定"), font, 180, 180, 6015, 945);
  label(tax, 0, "消費税率", 600, 270);
  field(tax, AmountModel::kTaxRate, 1680, 210, 435, 3);
  label(tax, 1, "%", 2220, 270);
  label(tax, 2, "消費税端数", 420, 660);
  field(tax, AmountModel::kTaxRounding, 1680, 600, 435, 1);
  label(tax, 3, "[0:四捨五入 1:切り捨て 2:切り上げ]", 2220, 660);

  QGroupBox* rounding = Frame(this, QStringLiteral("Frame3"), QStringLiteral("端数設定"), font, 180, 1260, 6015, 615);
  label(rounding, 4, "金額端数", 600, 300);
  field(rounding, AmountModel::kAmountRounding, 1680, 240, 435, 1);
  label(rounding, 5, "[0:四捨五入 1:切り捨て 2:切り上げ]", 2220, 300);

  QGroupBox* shipping = Frame(this, QStringLiteral("Frame4"), QStringLiteral("送料設定"), font, 240, 1980, 6015, 1065);
  label(shipping, 9, "送料", 960, 300);
  field(shipping, AmountModel::kShippingFee, 1620, 240, 975, 8);
  label(shipping, 8, "[固定金額]", 2760, 300);
  exclude_ = PlaceIn<QCheckBox>(shipping, QStringLiteral("Check1"), font, 1620, 630, 3315, 285,
                                QStringLiteral("消費税計算に送料を含まない。"));

  QGroupBox* fee = Frame(this, QStringLiteral("Frame1"), QStringLiteral("代金引換手数料設定"), font, 240, 3150, 6015, 2595);
  fixed_ = PlaceIn<QRadioButton>(fee, QStringLiteral("Option1(0)"), font, 180, 240, 0, 0, QStringLiteral("固定金額"));
  label(fee, 6, "代金引換手数料", 420, 510);
  field(fee, AmountModel::kFixedCodFee, 2040, 480, 975, 8);
  byAmount_ = PlaceIn<QRadioButton>(fee, QStringLiteral("Option1(1)"), font, 180, 840, 0, 0, QStringLiteral("集金額から計算"));
  static constexpr const char* kBands[4] = {"1万円未満", "1万円以上3万円未満", "3万円以上10万円未満", "10万円以上30万円まで"};
  static constexpr int kBandTop[4] = {1110, 1470, 1830, 2160};
  // Numbers 8 and 9 are taken by the shipping labels, so the band labels run 7, 10, 11, 12.
  static constexpr int kBandLabel[4] = {7, 10, 11, 12};
  for (int b = 0; b < 4; ++b) {
    label(fee, kBandLabel[b], kBands[b], 420, kBandTop[b] + 60);
    // Needs four consecutive field indexes from kBandFee1: b = 2 files its edit under kBandFee1 +
    // 2, at top 1830, with the label at 1890.
    field(fee, AmountModel::kBandFee1 + b, 2580, kBandTop[b], 975, 8);
  }

  register_ = PlaceButton(this, QStringLiteral("Command1(0)"), QStringLiteral("登録"), font, 2940, 6570, 1155, 375,
                          QStringLiteral("設定内容を登録します。"));
  QPushButton* back = PlaceButton(this, QStringLiteral("Command1(1)"), QStringLiteral("戻る"), font, 4200, 6570, 1155,
                                  375, QStringLiteral("前の画面に戻ります。"));
  connect(register_, &QPushButton::clicked, this, &AmountDialog::Register);
  connect(back, &QPushButton::clicked, this, &QDialog::reject);

  // text_ starts out as null pointers, so this loop has to come after the field() calls. Enter
  // asks FieldAfterEnter while the arrows go through MoveFocus, so the two can lead to different
  // fields.
  for (QLineEdit* e : text_) {
    Form().Fields().Add(e, FieldNavigator::kUp | FieldNavigator::kDown);
    OnEnter(e, [this, e] { FocusField(AmountModel::FieldAfterEnter(FieldIndex(e))); });
  }
  Form().Fields().SetRule([this](QWidget* from, FieldNavigator::Direction d) { return MoveFocus(from, d); });

  if (loaded.ok) ShowValues();
  ShowOutcome(s_, loaded);
}

void AmountDialog::ShowValues() {
  for (int i = 0; i < AmountModel::kFieldCount; ++i)
    text_[static_cast<std::size_t>(i)]->setText(Q(model_.text[static_cast<std::size_t>(i)]));
  exclude_->setChecked(model_.excludeShippingFromTax);
  (model_.feeByAmount ? byAmount_ : fixed_)->setChecked(true);
}

void AmountDialog::TakeValues() {
  for (int i = 0; i < AmountModel::kFieldCount; ++i)
    model_.text[static_cast<std::size_t>(i)] = U8(text_[static_cast<std::size_t>(i)]->text());
  model_.excludeShippingFromTax = exclude_->isChecked();
  // fixed_ needs no reading: both radio buttons share one parent, so Qt clears one when the other
  // is checked.
  model_.feeByAmount = byAmount_->isChecked();
}

// Gives false for a widget that is no amount field. For a field it gives true even when the rule
// names no target and the focus stays.
bool AmountDialog::MoveFocus(QWidget* from, FieldNavigator::Direction d) {
  const int i = FieldIndex(from);
  if (i < 0) return false;
  const int to = d == FieldNavigator::Direction::kNext ? AmountModel::FieldAfter(i) : AmountModel::FieldBefore(i);
  FocusField(to);
  return true;
}

int AmountDialog::FieldIndex(const QWidget* w) const {
  for (int i = 0; i < AmountModel::kFieldCount; ++i)
    if (text_[static_cast<std::size_t>(i)] == w) return i;
  return -1;
}

// The button's code is tested first so that it is never used as an index into text_; another
// negative value leaves the focus alone. With the tab reason Qt selects the whole text of a line
// edit, so the next digit replaces it.
void AmountDialog::FocusField(int to) {
  if (to == AmountModel::kRegisterButton) register_->setFocus(Qt::TabFocusReason);
  else if (to >= 0) text_[static_cast<std::size_t>(to)]->setFocus(Qt::TabFocusReason);
}

void AmountDialog::Register() {
  TakeValues();
  ShowOutcome(s_, model_.Register(s_.Op()));
}

}  // namespace krt::ui
