/*
 * Shows one check box per kind of data and passes the ticked ones to RunDataInit as a
 * DataInitChoice. The box index is also the index into the choice's kinds, so the order of
 * captions, positions and flags must stay the same. Outside Edition 1 the farm box is hidden and
 * disabled, and the restart of the numbering is tied to the waybill box. Run reads the boxes
 * afresh each time it is called.
 */
#include "maintenance/ui/DataInitDialog.h"

#include "common/Settings.h"
#include "common/ui/QtText.h"
#include "management/ui/NumberingKindDialog.h"

namespace krt::ui {

DataInitDialog::DataInitDialog(Session& s, QWidget* owner)
    : FixedDialog(s, QStringLiteral("SFrm_Sub01"), QStringLiteral("データ初期化"), 6495, 4095, Gothic(9.75), owner) {
  const QFont font = Gothic(9.75);
  QFont bold = font;
  bold.setBold(true);
  PlaceLabel(this, IndexedName(QStringLiteral("Label1"), 0), QStringLiteral("初期化するデータを選択してください。"), font,
             240, 120);
  for (int i = 1; i <= 2; ++i) {
    QLabel* warn = PlaceLabel(this, IndexedName(QStringLiteral("Label1"), i),
                              i == 1 ? QStringLiteral("注意)　データを初期化した場合は、")
                                     : QStringLiteral("初期化以前のデータは削除され復元できません。"),
                              bold, 240, i == 1 ? 420 : 660);
    QPalette red = warn->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    warn->setPalette(red);
  }
  const bool farm = s.Edition == 1;
  const QString captions[5] = {QStringLiteral("商品データの初期化(&G)"), QStringLiteral("顧客データの初期化(&C)"),
                               QStringLiteral("依頼主データの初期化(&I)"), Q(s.FarmLabel) + QStringLiteral("データの初期化(&P)"),
                               QStringLiteral("送り状データの初期化(&D)")};
  // Without the farm row the waybill box moves up into its place: both get 2160, which does not
  // collide because box 3 is hidden. With it the waybill box sits at 2520, and the numbering box
  // below follows with 2880 instead of 2520.
  const int tops[5] = {1080, 1440, 1800, 2160, farm ? 2520 : 2160};
  for (int i = 0; i < 5; ++i) {
    checks_[static_cast<std::size_t>(i)] =
        PlaceCheck(this, IndexedName(QStringLiteral("Check1"), i), captions[i], font, 480, tops[i]);
    Form().Fields().Add(checks_[static_cast<std::size_t>(i)], FieldNavigator::kEnter);
  }
  checks_[3]->setVisible(farm);
  // Hiding alone is not enough: Run counts a box by isEnabled, so the disabled state is what keeps
  // this kind out of the choice.
  checks_[3]->setEnabled(farm);
  numbering_ = PlaceCheck(this, QStringLiteral("Check2"), QStringLiteral("自社送り状№も初期化する。(連番のみ有効です。)(&N)"),
                          font, 720, farm ? 2880 : 2520);
  numbering_->setEnabled(false);
  // The numbering box starts disabled and from here on follows the waybill box's tick.
  connect(checks_[4], &QCheckBox::toggled, numbering_, &QWidget::setEnabled);
  run_ = PlaceButton(this, IndexedName(QStringLiteral("Command1"), 0), QStringLiteral("初期化"), font, 3600, 3300, 1215,
                     375, QStringLiteral("データを初期化します。"));
  QPushButton* back = PlaceButton(this, IndexedName(QStringLiteral("Command1"), 1), QStringLiteral("戻る"), font, 4980,
                                  3300, 1215, 375, QStringLiteral("前の画面に戻ります。"));
  connect(run_, &QPushButton::clicked, this, &DataInitDialog::Run);
  connect(back, &QPushButton::clicked, this, &QWidget::close);
  FunctionKeyDispatcher& keys = Form().Keys();
  keys.Bind(kFnRegister, [this] { Run(); });
  keys.Bind(kFnClose, [this] { close(); });
  for (int slot : {kFnDelete, kFnList, kFnPrint, kFnNew, kFnSearch, kFnPrevious, kFnNext, kFnInsertLine})
    keys.Bind(slot, [] {});
  SetupDataFolder(s_, true);
}

void DataInitDialog::Run() {
  DataInitChoice choice;
  for (int i = 0; i < 5; ++i) {
    QCheckBox* c = checks_[static_cast<std::size_t>(i)];
    choice.kinds[static_cast<std::size_t>(i)] = c->isChecked() && c->isEnabled();
  }
  // Unticking the waybill box only disables the numbering box and leaves its tick standing, so the
  // waybill choice has to be tested too.
  choice.restartNumbering = numbering_->isChecked() && choice.kinds[4];
  run_->setEnabled(false);
  // The callback lets the run ask for a numbering kind when it needs one, with this dialog as the
  // owner of that question.
  RunDataInit(s_, s_.Op(), choice, [this](int kind) { return NumberingKindDialog::Ask(s_, kind, this); });
  run_->setEnabled(true);
}

}  // namespace krt::ui
