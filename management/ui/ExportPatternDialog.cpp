/*
 * Edits which items a pattern puts out and in what order, using two lists that are only a picture
 * of ExportPatternModel. Buttons and list keys all go through Act, which tells the model the
 * selected rows, runs one model step and redraws both lists from the result. Choosing another
 * pattern switches the model and redraws in the same way. Register passes the selections on once
 * more and then calls the model's Register.
 */
#include "management/ui/ExportPatternDialog.h"

#include "common/ui/QtText.h"

namespace krt::ui {

ExportPatternDialog::ExportPatternDialog(Session& s, const std::string& kanriPath, QWidget* owner)
    : FixedDialog(s, QStringLiteral("SFrm_Sub08"), QStringLiteral("Excel出力項目設定"), 7200, 5325, PGothic(9.75), owner),
      model_(s, kanriPath) {
  using M = ExportPatternModel;
  const QFont font = Gothic(9.75);
  const Outcome loaded = model_.Load();

  patterns_ = PlaceIn<QComboBox>(this, QStringLiteral("Combo1"), font, 60, 60, 2355, 315);
  patterns_->setToolTip(QStringLiteral("パターンを選択します。"));
  // The combo box selects its first item as soon as it is added. The change signal is connected
  // further down, so filling the box does not call ShowPattern.
  for (const std::string& name : model_.PatternNames()) patterns_->addItem(Q(name));
  QLabel* output = PlaceLabel(this, QStringLiteral("Label1(0)"), QStringLiteral("出力可(&E):"), font, 60, 540);
  QPushButton* down = PlaceButton(this, QStringLiteral("Command3(0)"), QStringLiteral("▼"), Gothic(9), 1740, 480, 315, 285,
                                  QStringLiteral("移動順番を下げます。"));
  QPushButton* up = PlaceButton(this, QStringLiteral("Command3(1)"), QStringLiteral("▲"), Gothic(9), 2100, 480, 315, 285,
                                QStringLiteral("移動順番を上げます。"));
  lists_[M::kOutput] = PlaceIn<QListWidget>(this, QStringLiteral("List1(0)"), font, 60, 780, 2355, 3765);
  lists_[M::kOutput]->setToolTip(QStringLiteral("出力可能項目(項目順=列順)"));
  output->setBuddy(lists_[M::kOutput]);

  // Ties each button to the model step it runs. The entries follow the screen from top to bottom,
  // so the control indexes are out of order. focus counts only where focused is true: the single
  // moves return to the list the item came from, ready for the next one.
  struct ButtonPlace {
    int index, top;
    const char *caption, *toolTip;
    void (M::*step)();
    M::List focus;
    bool focused;
  } const buttons[] = {
      {2, 1620, "<-全出力可(&P)", "全項目を出力可能項目に移動します。", &M::MoveAllToOutput, M::kOutput, false},
      {1, 1980, "<- 出力可(&A)", "選択している出力不可能項目を出力可能項目に移動します。", &M::MoveToOutput, M::kNotOutput,
       true},
      {0, 2460, "出力不可(&R) ->", "選択している出力可能項目を出力不可能項目に移動します。", &M::MoveToNotOutput,
       M::kOutput, true},
      {3, 2820, "全出力不可(&C) ->", "全項目を出力不可能項目に移動します。", &M::MoveAllToNotOutput, M::kOutput, false},
  };
  for (const ButtonPlace& b : buttons) {
    QPushButton* button = PlaceButton(this, IndexedName(QStringLiteral("Command1"), b.index), Q(b.caption), font, 2610,
                                      b.top, 1995, 315, Q(b.toolTip));
    // b is copied because the table is local to the constructor and the click comes long after it
    // has ended.
    connect(button, &QPushButton::clicked, this, [this, b] { Act(b.step, b.focus, b.focused); });
  }

  QLabel* notOutput = PlaceLabel(this, QStringLiteral("Label1(1)"), QStringLiteral("出力不可(&D):"), font, 4740, 540);
  lists_[M::kNotOutput] = PlaceIn<QListWidget>(this, QStringLiteral("List1(1)"), font, 4740, 780, 2355, 3765);
  lists_[M::kNotOutput]->setToolTip(QStringLiteral("出力不可能項目です。"));
  notOutput->setBuddy(lists_[M::kNotOutput]);

  QPushButton* reg = PlaceButton(this, QStringLiteral("Command2(0)"), QStringLiteral("登録"), font, 4635, 4620, 1215, 315,
                                 QStringLiteral("設定内容を登録します。"));
  QPushButton* back = PlaceButton(this, QStringLiteral("Command2(1)"), QStringLiteral("戻る"), font, 5940, 4620, 1215,
                                  315, QStringLiteral("前の画面に戻ります。"));

  connect(down, &QPushButton::clicked, this, [this] { Act(&M::MoveDown, M::kOutput, false); });
  connect(up, &QPushButton::clicked, this, [this] { Act(&M::MoveUp, M::kOutput, false); });
  connect(reg, &QPushButton::clicked, this, &ExportPatternDialog::Register);
  connect(back, &QPushButton::clicked, this, &QDialog::reject);
  connect(patterns_, &QComboBox::currentIndexChanged, this, [this](int pattern) {
    model_.ShowPattern(pattern);
    ShowLists();
  });
  // Both lists get the same handler, so the previous and next keys run the same steps as the ▲ and
  // ▼ buttons whichever list has the focus.
  for (QListWidget* list : lists_)
    WatchFunctionKeys(list, [this](int vk) {
      switch (model_.ListKeyAction(vk)) {
        case DialogKey::kPrevious: Act(&M::MoveUp, M::kOutput, false); return true;
        case DialogKey::kNext: Act(&M::MoveDown, M::kOutput, false); return true;
        default: return false;
      }
    });
  Form().Keys().Bind(kFnRegister, [this] { Register(); });
  Form().Keys().Bind(kFnClose, [this] { reject(); });

  ShowLists();
  ShowOutcome(s_, loaded);
}

void ExportPatternDialog::ShowLists() {
  showing_ = true;
  for (int l = 0; l < 2; ++l) {
    const auto list = static_cast<ExportPatternModel::List>(l);
    QListWidget* w = lists_[l];
    w->clear();
    for (const ExportPatternModel::Row& row : model_.Rows(list)) w->addItem(Q(row.name));
    w->setCurrentRow(model_.Selected(list));
    // A selection of -1 means no row, so no highlight may remain.
    if (model_.Selected(list) < 0) w->clearSelection();
  }
  showing_ = false;
}

void ExportPatternDialog::TakeSelections() {
  for (int l = 0; l < 2; ++l) {
    // Qt can make a row current without selecting it, for instance when a list without a current
    // row gains the focus. Such a row is passed as -1, so a step is not told of an item the
    // operator does not see highlighted.
    QListWidgetItem* current = lists_[l]->currentItem();
    model_.Select(static_cast<ExportPatternModel::List>(l),
                  current && current->isSelected() ? lists_[l]->currentRow() : -1);
  }
}

// The order matters: the step works on the selections just taken, and ShowLists then shows the
// rows and selections the model has afterwards.
void ExportPatternDialog::Act(void (ExportPatternModel::*step)(), ExportPatternModel::List focusList, bool focus) {
  TakeSelections();
  (model_.*step)();
  ShowLists();
  if (focus) lists_[focusList]->setFocus();
}

void ExportPatternDialog::Register() {
  TakeSelections();
  ShowOutcome(s_, model_.Register(s_.Op()));
}

}  // namespace krt::ui
