/*
 * Shows the entry and registration options as check boxes and short digit fields, and keeps
 * EntryOptionsModel in step with them. The model decides what is enabled and where the focus goes
 * next, so the handlers first copy the screen into it with TakeValues and then ask. Its answers
 * name controls as Focus values, which WidgetOf and FocusOf translate to and from widgets.
 * ShowValues goes the other way and holds back the boxes' signals, because their handler would
 * write half-filled controls into the model. Register copies, stores, reports and then puts the
 * focus on a refused digit count.
 */
#include "management/ui/EntryOptionsDialog.h"

#include <algorithm>

#include "common/ui/QtText.h"

namespace krt::ui {
namespace {

QGroupBox* Frame(QWidget* parent, const QString& name, const QString& caption, const QFont& font, int left, int top,
                 int width, int height) {
  return PlaceFrame(parent, name, caption, font, left, top, width, height);
}

// Places and texts of one code row. Each row lies 660 below the one before it (270, 930, 1590,
// 2250). The row at kFarmRow takes its caption and tool tips from the model instead.
struct CodeRowPlace {
  int top, fieldTop;
  const char *caption, *toolTip, *fieldToolTip;
};
// Check6(i), Text3(i) and the labels Label2(2i), Label2(2i + 1).
constexpr CodeRowPlace kCodeRows[4] = {
    {270, 540, "顧客№の桁数を指定する(&K)", "顧客№の桁数を指定する場合はチェックします。(伝票入力での自動振り分けは対象外です。)",
     "顧客№の桁数を入力します。"},
    {930, 1200, "依頼主№の桁数を指定する(&I)", "依頼主№の桁数を指定する場合はチェックします。", "依頼主№の桁数を入力します。"},
    {1590, 1860, "商品№の桁数を指定する(&G)", "商品№の桁数を指定する場合はチェックします。", "商品№の桁数を入力します。"},
    {2250, 2550, "", "", ""},
};

}  // namespace

// The height tests Edition directly because farm does not exist yet while the base class is being
// initialised.
EntryOptionsDialog::EntryOptionsDialog(Session& s, const std::string& kanriPath, QWidget* owner)
    : FixedDialog(s, QStringLiteral("SFrm_Sub09"), QStringLiteral("入力&登録処理設定"), 8670,
                  s.Edition != 0 ? 7995 : 7365, Gothic(9.75), owner),
      model_(s, kanriPath) {
  const QFont font = Gothic(9.75);
  const bool farm = s.Edition != 0;
  // Comes before the controls are built, since the farm row's texts and RowShown are asked of the
  // model during the build.
  const Outcome loaded = model_.Load();
  auto check = [&](QWidget* parent, const QString& name, const char* caption, int left, int top, const char* tip) {
    return PlaceCheck(parent, name, Q(caption), font, left, top, Q(tip));
  };
  auto digits = [&](QWidget* parent, const QString& name, int left, int top, int width, int maxLength, const char* tip) {
    auto* e = PlaceIn<ByteLimitEdit>(parent, name, font, left, top, width, 285);
    e->setMaxLength(maxLength);
    e->setToolTip(Q(tip));
    AcceptDigitKeysOnly(e);
    return e;
  };

  QGroupBox* all = Frame(this, QStringLiteral("Frame1(0)"), QStringLiteral("全登録設定"), font, 120, 120, 8415, 1305);
  newEntry_ = check(all, QStringLiteral("Check1(0)"), "登録後は新規入力状態にする(&N)", 240, 270,
                    "登録後は新規入力状態にする場合はチェックします。");
  registerAfterLast_ = check(all, QStringLiteral("Check1(1)"), "最終項目入力後に登録を行う(&W)", 240, 600,
                             "最終項目入力後に登録を行う場合はチェックします。");
  readingHelper_ = check(all, QStringLiteral("Check1(2)"), "住所、フリガナの自動取得は新しい機能(TSF)を使用する(&J)", 240,
                         900, "IME2007以降を使用している場合はチェックします。");

  QGroupBox* entry =
      Frame(this, QStringLiteral("Frame1(1)"), QStringLiteral("送り状入力の登録設定"), font, 120, 1560, 8415, 1995);
  // The automatic numbering controls are kept, loaded and written, but never shown.
  autoNumber_ = check(entry, QStringLiteral("Check2(0)"), "伝票番号の未入力時は自動割り振りを行う(&A)", 4200, 270,
                      "伝票番号の未入力時は自動割り振りを行う場合はチェックします。");
  autoLabels_[0] = PlaceLabel(entry, QStringLiteral("Label1(0)"), QStringLiteral("自社伝票№の下"), font, 4500, 645);
  autoDigits_ = digits(entry, QStringLiteral("Text1"), 5700, 600, 375, 3, "伝票番号の自動割り振り時の桁数を入力します。");
  autoDigits_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  autoDigits_->SetByteLimit(2);
  autoLabels_[1] = PlaceLabel(entry, QStringLiteral("Label1(1)"), QStringLiteral("桁(1～11)を使用する(&D)"), font, 6180, 645);
  zeroFill_ = check(entry, QStringLiteral("Check3"), "桁数に満たない場合は、前に0を追加する(&Z)", 4200, 960,
                    "チェックを行うと自動割り振りの桁数に満たない場合は0が追加されます。");
  // The casts give the list one element type; a braced list of mixed pointer types would not
  // compile here. Qt keeps an explicitly hidden child hidden when the dialog is shown later.
  for (QWidget* hidden : {static_cast<QWidget*>(autoNumber_), static_cast<QWidget*>(autoLabels_[0]),
                          static_cast<QWidget*>(autoDigits_), static_cast<QWidget*>(autoLabels_[1]),
                          static_cast<QWidget*>(zeroFill_)})
    hidden->hide();

  printAfter_ = check(entry, QStringLiteral("Check2(1)"), "登録後に印刷を行う(&P)", 240, 270,
                      "登録後に印字を行う場合はチェックをします。");
  receptionToday_ = check(entry, QStringLiteral("Check2(2)"), "受付日の初期値はパソコンの日付にする(&O)", 240, 600,
                          "受付日の初期値をパソコンの日付にする場合はチェックします。");
  presetDelivery_ = check(entry, QStringLiteral("Check4"), "お届け予定日の初期設定を行う(&R)", 240, 960,
                          "お届け予定日の初期設定を行う場合はチェックします。");
  daysLabels_[0] = PlaceLabel(entry, QStringLiteral("Label1(2)"), QStringLiteral("受付日の"), font, 540, 1305);
  days_ = digits(entry, QStringLiteral("Text2"), 1440, 1260, 375, 3, "お届け予定日の初期設定日を受付日からの経過日付を指定します。");
  days_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Two digits cover the 0 to 99 days that the label allows.
  days_->SetByteLimit(2);
  daysLabels_[1] = PlaceLabel(entry, QStringLiteral("Label1(3)"), QStringLiteral("日後(0～99)(&S)"), font, 1920, 1305);
  // The mnemonic in the label's text works through its buddy: Alt+S puts the focus on the day
  // field.
  daysLabels_[1]->setBuddy(days_);
  changedIsNew_ = check(entry, QStringLiteral("Check5"), "変更登録は新規発行対象にする(&E)", 240, 1620,
                        "変更での登録は発行区分を新規発行にする場合はチェックします。");

  // With the farm edition the frame is one row step taller, 2985 against 2325, and the buttons
  // below it move down by the same 660, from 6135 to 6795.
  codeFrame_ = Frame(this, QStringLiteral("Frame1(2)"), QStringLiteral("コード入力設定"), font, 120, 3660, 8415,
                     farm ? 2985 : 2325);
  for (int row = 0; row < 4; ++row) {
    const CodeRowPlace& p = kCodeRows[row];
    const bool farmRow = row == EntryOptionsModel::kFarmRow;
    const QString caption = farmRow ? Q(model_.FarmRowCaption()) : Q(p.caption);
    const QString tip = farmRow ? Q(model_.FarmRowToolTip()) : Q(p.toolTip);
    fixedDigits_[static_cast<std::size_t>(row)] =
        PlaceCheck(codeFrame_, IndexedName(QStringLiteral("Check6"), row), caption, font, 240, p.top, tip);
    // Row i owns labels 2i and 2i + 1, so row 2 has Label2(4) before its field and Label2(5) after
    // it. ApplyEnabling relies on the same pairing.
    digitLabels_[static_cast<std::size_t>(2 * row)] = PlaceLabel(
        codeFrame_, IndexedName(QStringLiteral("Label2"), 2 * row), QStringLiteral("桁数"), font, 540, p.fieldTop + 45);
    auto* field = digits(codeFrame_, IndexedName(QStringLiteral("Text3"), row), 1140, p.fieldTop, 315, 1, "");
    field->setToolTip(farmRow ? Q(model_.FarmRowFieldToolTip()) : Q(p.fieldToolTip));
    digitCount_[static_cast<std::size_t>(row)] = field;
    digitLabels_[static_cast<std::size_t>(2 * row + 1)] =
        PlaceLabel(codeFrame_, IndexedName(QStringLiteral("Label2"), 2 * row + 1), QStringLiteral("(2～8桁)"), font, 1620,
                   p.fieldTop + 45);
    // A row that is not shown still has its controls, so the loops over four rows need no null
    // checks and its values still pass through ShowValues and TakeValues. The box stays disabled
    // from here on, while ApplyEnabling decides the field's state again.
    if (!model_.RowShown(row)) {
      fixedDigits_[static_cast<std::size_t>(row)]->hide();
      fixedDigits_[static_cast<std::size_t>(row)]->setEnabled(false);
      field->hide();
      field->setEnabled(false);
      digitLabels_[static_cast<std::size_t>(2 * row)]->hide();
      digitLabels_[static_cast<std::size_t>(2 * row + 1)]->hide();
    }
  }

  const int buttonTop = farm ? 6795 : 6135;
  register_ = PlaceButton(this, QStringLiteral("Command2(0)"), QStringLiteral("登録"), font, 6030, buttonTop, 1215, 315,
                          QStringLiteral("設定内容を登録します。"));
  back_ = PlaceButton(this, QStringLiteral("Command2(1)"), QStringLiteral("戻る"), font, 7320, buttonTop, 1215, 315,
                      QStringLiteral("前の画面に戻ります。"));
  connect(register_, &QPushButton::clicked, this, &EntryOptionsDialog::Register);
  connect(back_, &QPushButton::clicked, this, &QDialog::reject);
  // These boxes switch other controls on or off. The model has to take the new state first,
  // because ApplyEnabling asks the model and not the boxes.
  for (QCheckBox* box : {autoNumber_, presetDelivery_, fixedDigits_[0], fixedDigits_[1], fixedDigits_[2], fixedDigits_[3]})
    connect(box, &QCheckBox::toggled, this, [this] {
      TakeValues();
      ApplyEnabling();
    });

  // Enter moves on from every box and field; the arrows only from the day and digit
  // fields.
  std::vector<QWidget*> enterable = {newEntry_, registerAfterLast_, readingHelper_, autoNumber_,
                                     autoDigits_, zeroFill_, printAfter_, receptionToday_,
                                     presetDelivery_, days_, changedIsNew_};
  for (int row = 0; row < 4; ++row) {
    enterable.push_back(fixedDigits_[static_cast<std::size_t>(row)]);
    enterable.push_back(digitCount_[static_cast<std::size_t>(row)]);
  }
  // The next control can depend on what has just been ticked or typed, so the model is brought up
  // to date before EnterFocus is asked. The lambda copies w, as the loop variable changes with
  // each pass.
  for (QWidget* w : enterable)
    OnEnter(w, [this, w] {
      TakeValues();
      MoveTo(model_.EnterFocus(FocusOf(w)));
    });
  FieldNavigator& fields = Form().Fields();
  fields.Add(days_, FieldNavigator::kUp | FieldNavigator::kDown);
  for (QLineEdit* e : digitCount_) fields.Add(e, FieldNavigator::kUp | FieldNavigator::kDown);
  fields.SetRule([this](QWidget* from, FieldNavigator::Direction d) {
    TakeValues();
    const Focus f = FocusOf(from);
    MoveTo(d == FieldNavigator::Direction::kNext ? model_.DownFocus(f) : model_.UpFocus(f));
    return true;
  });
  Form().Keys().Bind(kFnRegister, [this] { Register(); });
  Form().Keys().Bind(kFnClose, [this] { reject(); });

  // Runs whether or not the load succeeded, so after a failure the window shows what the model
  // holds at that point.
  ShowValues();
  ShowOutcome(s_, loaded);
}

void EntryOptionsDialog::ShowValues() {
  const std::pair<QCheckBox*, bool> boxes[] = {
      {newEntry_, model_.newEntryAfterRegister}, {registerAfterLast_, model_.registerAfterLastItem},
      {readingHelper_, model_.readingHelper},     {autoNumber_, model_.autoNumber},
      {zeroFill_, model_.autoNumberZeroFill},     {printAfter_, model_.printAfterRegister},
      {receptionToday_, model_.receptionDateToday}, {presetDelivery_, model_.presetDeliveryDate},
      {changedIsNew_, model_.changedIsNewIssue},
  };
  for (const auto& [box, on] : boxes) {
    // Without this, ticking presetDelivery_ would run the toggled handler, and its TakeValues
    // would copy the still empty day field over model_.deliveryDays before that value is shown
    // below.
    QSignalBlocker quiet(box);
    box->setChecked(on);
  }
  autoDigits_->setText(Q(model_.autoNumberDigits));
  days_->setText(Q(model_.deliveryDays));
  for (std::size_t row = 0; row < 4; ++row) {
    // The same danger as above: a toggled signal from row 0 would replace the digit counts of all
    // four rows in the model with the old field texts.
    QSignalBlocker quiet(fixedDigits_[row]);
    fixedDigits_[row]->setChecked(model_.fixedDigits[row]);
    digitCount_[row]->setText(Q(model_.digitCount[row]));
  }
  ApplyEnabling();
}

// Copies the hidden and disabled controls too, so a value the operator cannot reach returns to the
// model as its control holds it.
void EntryOptionsDialog::TakeValues() {
  model_.newEntryAfterRegister = newEntry_->isChecked();
  model_.registerAfterLastItem = registerAfterLast_->isChecked();
  model_.readingHelper = readingHelper_->isChecked();
  model_.autoNumber = autoNumber_->isChecked();
  model_.autoNumberDigits = U8(autoDigits_->text());
  model_.autoNumberZeroFill = zeroFill_->isChecked();
  model_.printAfterRegister = printAfter_->isChecked();
  model_.receptionDateToday = receptionToday_->isChecked();
  model_.presetDeliveryDate = presetDelivery_->isChecked();
  model_.deliveryDays = U8(days_->text());
  model_.changedIsNewIssue = changedIsNew_->isChecked();
  for (std::size_t row = 0; row < 4; ++row) {
    model_.fixedDigits[row] = fixedDigits_[row]->isChecked();
    model_.digitCount[row] = U8(digitCount_[row]->text());
  }
}

// Reads only the model, so callers have to run TakeValues or fill the model first. A row's labels
// follow its field, to grey out as one.
void EntryOptionsDialog::ApplyEnabling() {
  for (int row = 0; row < 4; ++row) {
    const bool on = model_.DigitCountEnabled(row);
    digitCount_[static_cast<std::size_t>(row)]->setEnabled(on);
    digitLabels_[static_cast<std::size_t>(2 * row)]->setEnabled(on);
    digitLabels_[static_cast<std::size_t>(2 * row + 1)]->setEnabled(on);
  }
  const bool days = model_.DeliveryDaysEnabled();
  days_->setEnabled(days);
  daysLabels_[0]->setEnabled(days);
  daysLabels_[1]->setEnabled(days);
  autoDigits_->setEnabled(model_.AutoNumberDigitsEnabled());
  zeroFill_->setEnabled(model_.AutoNumberDigitsEnabled());
}

QWidget* EntryOptionsDialog::WidgetOf(const Focus& f) const {
  // Keeps the array index in range whatever the model answers: row -1 becomes 0 and row 7 becomes
  // 3. Controls without rows ignore it.
  const auto row = static_cast<std::size_t>(std::clamp(f.row, 0, 3));
  switch (f.control) {
    case Focus::kStay: return nullptr;
    case Focus::kNewEntry: return newEntry_;
    case Focus::kRegisterAfterLast: return registerAfterLast_;
    case Focus::kReadingHelper: return readingHelper_;
    case Focus::kAutoNumber: return autoNumber_;
    case Focus::kAutoNumberDigits: return autoDigits_;
    case Focus::kZeroFill: return zeroFill_;
    case Focus::kPrintAfter: return printAfter_;
    case Focus::kReceptionToday: return receptionToday_;
    case Focus::kPresetDelivery: return presetDelivery_;
    case Focus::kDeliveryDays: return days_;
    case Focus::kChangedIsNew: return changedIsNew_;
    case Focus::kFixedDigits: return fixedDigits_[row];
    case Focus::kDigitCount: return digitCount_[row];
    case Focus::kRegisterButton: return register_;
  }
  return nullptr;
}

// Inverts WidgetOf by trying each control, so the mapping is written down only once. This needs
// the enumerators from kNewEntry to kRegisterButton to be consecutive; a new one must lie between
// them and have a case in WidgetOf. The edit of the third code row, for example, gives
// {kDigitCount, 2}. A widget that is not found gives a default Focus.
EntryOptionsDialog::Focus EntryOptionsDialog::FocusOf(const QWidget* w) const {
  for (int c = Focus::kNewEntry; c <= Focus::kRegisterButton; ++c) {
    const auto control = static_cast<Focus::Control>(c);
    const int rows = (control == Focus::kFixedDigits || control == Focus::kDigitCount) ? 4 : 1;
    for (int row = 0; row < rows; ++row)
      if (WidgetOf({control, row}) == w) return {control, row};
  }
  return {};
}

void EntryOptionsDialog::MoveTo(const Focus& target) {
  // A control that is hidden or disabled leaves the focus where it is.
  QWidget* w = WidgetOf(target);
  if (w && FieldNavigator::CanTakeFocus(w)) w->setFocus(Qt::TabFocusReason);
}

void EntryOptionsDialog::Register() {
  TakeValues();
  ShowOutcome(s_, model_.Register(s_.Op()));
  // Has to precede the focus choice below, because CanTakeFocus depends on whether a control is
  // enabled.
  ApplyEnabling();
  // A refused digit count is where the operator mends it.
  if (const int row = model_.RefusedRow(); row >= 0) {
    QWidget* field = digitCount_[static_cast<std::size_t>(row)];
    QWidget* box = fixedDigits_[static_cast<std::size_t>(row)];
    // The field comes first, since the digit count is typed there. If it cannot take the focus,
    // the row's check box is tried, and if neither can, the focus stays.
    if (FieldNavigator::CanTakeFocus(field)) {
      field->setFocus(Qt::OtherFocusReason);
    } else if (FieldNavigator::CanTakeFocus(box)) {
      box->setFocus(Qt::OtherFocusReason);
    }
  }
}

}  // namespace krt::ui
