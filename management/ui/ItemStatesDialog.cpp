/*
 * Sorts the waybill items into those that may be entered and those that may not, with a check box
 * for the mandatory ones. The model owns both lists and their selections; the widgets are rebuilt
 * from it after a move. Each move first passes the selections on screen to the model, then changes
 * the model, then redraws. Check boxes take a shorter way and go to the model as soon as they are
 * clicked, except while a redraw is setting them.
 */
#include "management/ui/ItemStatesDialog.h"

#include "common/ui/QtText.h"

namespace krt::ui {

ItemStatesDialog::ItemStatesDialog(Session& s, const std::string& kanriPath, QWidget* owner)
    : FixedDialog(s, QStringLiteral("SFrm_Sub02"), QStringLiteral("送り状入力項目設定"), 8415, 4995, Gothic(9.75), owner),
      model_(s, kanriPath) {
  const QFont font = Gothic(9.75);
  const Outcome loaded = model_.Load();

  QLabel* enterable = PlaceLabel(this, QStringLiteral("Label1(0)"), QStringLiteral("入力可(&E):"), font, 60, 90);
  lists_[0] = PlaceIn<QListWidget>(this, QStringLiteral("List1(0)"), font, 60, 330, 2955, 3885);
  lists_[0]->setToolTip(QStringLiteral("入力可能項目(チェック有りは必須入力です。)"));
  enterable->setBuddy(lists_[0]);
  PlaceLabel(this, QStringLiteral("Label1(2)"), QStringLiteral("(チェック有りは必須入力)"), font, 120, 4320);

  // Listed from top to bottom as drawn, while `index` is the number Move switches on: the topmost
  // button has index 2 and moves all items to the enterable list.
  struct ButtonPlace {
    int index, top;
    const char *caption, *toolTip;
  } const buttons[] = {
      {2, 1440, "<- 全入力可(&P)", "全項目を入力可能項目に移動します。"},
      {1, 1800, "<- 入力可(&A)", "選択している入力不可能項目を入力可能項目に移動します。"},
      {0, 2340, "入力不可(&R) ->", "選択している入力可能項目を入力不可能項目に移動します。"},
      {3, 2700, "全入力不可(&C) ->", "全項目を入力不可能項目に移動します。"},
  };
  for (const ButtonPlace& b : buttons) {
    QPushButton* button = PlaceButton(this, IndexedName(QStringLiteral("Command1"), b.index), Q(b.caption), font, 3210,
                                      b.top, 1995, 315, Q(b.toolTip));
    // The index is copied into the handler because `b` refers to an array that is gone once the
    // constructor returns.
    connect(button, &QPushButton::clicked, this, [this, index = b.index] { Move(index); });
  }

  QLabel* notEnterable = PlaceLabel(this, QStringLiteral("Label1(1)"), QStringLiteral("入力不可(&D):"), font, 5400, 90);
  lists_[1] = PlaceIn<QListWidget>(this, QStringLiteral("List1(1)"), font, 5400, 330, 2895, 3765);
  lists_[1]->setToolTip(QStringLiteral("入力不可能項目です。"));
  notEnterable->setBuddy(lists_[1]);

  QPushButton* reg = PlaceButton(this, QStringLiteral("Command2(0)"), QStringLiteral("登録"), font, 5835, 4230, 1215, 315,
                                 QStringLiteral("設定内容を登録します。"));
  QPushButton* back = PlaceButton(this, QStringLiteral("Command2(1)"), QStringLiteral("戻る"), font, 7140, 4230, 1215,
                                  315, QStringLiteral("前の画面に戻ります。"));
  connect(reg, &QPushButton::clicked, this, &ItemStatesDialog::Register);
  connect(back, &QPushButton::clicked, this, &QDialog::reject);
  // itemChanged also fires when the program sets a flag or a check state, so showing_ keeps a
  // redraw from being written back to the model. The row number can be used directly because
  // ShowLists adds the rows in the model's order.
  connect(lists_[0], &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (showing_) return;
    model_.SetMandatory(lists_[0]->row(item), item->checkState() == Qt::Checked);
  });

  Form().Keys().Bind(kFnRegister, [this] { Register(); });
  Form().Keys().Bind(kFnClose, [this] { reject(); });

  ShowLists();
  ShowOutcome(s_, loaded);
}

void ItemStatesDialog::ShowLists() {
  showing_ = true;
  for (int l = 0; l < 2; ++l) {
    // The model's list values 0 and 1 double as the places in lists_, so the two must stay in
    // step.
    const auto list = static_cast<ItemStatesModel::List>(l);
    QListWidget* w = lists_[l];
    w->clear();
    for (const ItemStatesModel::Row& row : model_.Rows(list)) {
      // Given the list as parent, the item is added to it at once, so the flag and check state set
      // below already raise itemChanged.
      auto* item = new QListWidgetItem(Q(row.name), w);
      if (list == ItemStatesModel::kEnterable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(row.mandatory ? Qt::Checked : Qt::Unchecked);
      }
    }
    w->setCurrentRow(model_.Selected(list), QItemSelectionModel::ClearAndSelect);
    // A negative row means that the model has no selection in this list, so nothing may stay
    // highlighted.
    if (model_.Selected(list) < 0) w->clearSelection();
  }
  showing_ = false;
}

void ItemStatesDialog::TakeSelections() {
  for (int l = 0; l < 2; ++l) {
    const auto list = static_cast<ItemStatesModel::List>(l);
    QListWidgetItem* current = lists_[l]->currentItem();
    // A row can be current without being selected; only a selected one counts, and otherwise the
    // model gets -1.
    model_.Select(list, current && current->isSelected() ? lists_[l]->currentRow() : -1);
  }
}

void ItemStatesDialog::Move(int button) {
  TakeSelections();
  switch (button) {
    case 0: {
      Outcome moved = model_.MoveToNotEnterable();
      // When the model answers with a message, it is shown and the lists are not redrawn, so the
      // user's selections stay on screen.
      if (moved.HasMessage()) {
        ShowOutcome(s_, moved);
        return;
      }
      break;
    }
    case 1: model_.MoveToEnterable(); break;
    case 2: model_.MoveAllToEnterable(); break;
    default: model_.MoveAllToNotEnterable(); break;
  }
  ShowLists();
  // Set after the redraw, and only for the two buttons that move selected items; after an "all"
  // button the focus stays where it was.
  if (button == 0 || button == 1) lists_[model_.FocusList()]->setFocus();
}

void ItemStatesDialog::Register() { ShowOutcome(s_, model_.Register(s_.Op())); }

}  // namespace krt::ui
