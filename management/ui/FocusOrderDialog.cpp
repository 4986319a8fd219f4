/*
 * Shows the focus order of several groups side by side, one checkable list for each group with its
 * own pair of arrow buttons. Ticks and row changes go into FocusOrderModel as they happen, so
 * Register has nothing to collect from the screen. A reorder is made in the model, and that one
 * list is then rebuilt from it. While a list is being rebuilt, showing_ keeps its signals from
 * being taken for the operator's input.
 */
#include "management/ui/FocusOrderDialog.h"

#include <QFrame>

#include "common/ui/QtOperator.h"
#include "common/ui/QtText.h"

namespace krt::ui {
namespace {

// Left edges by group, so kGroups must not exceed five. The lists stand 2640 apart and are 2475
// wide, which leaves a gap of 165.
constexpr int kListLeft[5] = {60, 2700, 5340, 7980, 10620};
constexpr int kDownLeft[5] = {1860, 4500, 7140, 9780, 12360};
constexpr int kUpLeft[5] = {2220, 4860, 7500, 10140, 12720};

}  // namespace

FocusOrderDialog::FocusOrderDialog(Session& s, const std::string& kanriPath, QWidget* owner)
    : FixedDialog(s, QStringLiteral("SFrm_Sub03"), QStringLiteral("項目移動順設定"), 13260, 6240, Gothic(9.75), owner),
      model_(s, kanriPath) {
  const QFont font = Gothic(9.75);
  const Outcome loaded = model_.Load();

  QLabel* guide = PlaceLabel(this, QStringLiteral("Label2"), MessageText(FocusOrderModel::Guide()), font, 60, 0, 5955, 615);
  guide->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* frame = PlaceIn<QFrame>(this, QStringLiteral("Frame1"), font, 0, 690, 13215, 4725);
  frame->setFrameShape(QFrame::NoFrame);
  for (int k = 0; k < FocusOrderModel::kGroups; ++k) {
    QLabel* label =
        PlaceLabel(frame, IndexedName(QStringLiteral("Label1"), k), Q(model_.ListLabel(k)), font, kListLeft[k], 45);
    QListWidget* list =
        PlaceIn<QListWidget>(frame, IndexedName(QStringLiteral("List1"), k), font, kListLeft[k], 330, 2475, 4335);
    list->setToolTip(Q(model_.ListToolTip(k)));
    label->setBuddy(list);
    lists_[static_cast<std::size_t>(k)] = list;
    QPushButton* down = PlaceButton(frame, IndexedName(QStringLiteral("Command2"), 2 * k), QStringLiteral("▼"), Gothic(9),
                                    kDownLeft[k], 30, 315, 285, QStringLiteral("移動順番を下げます。"));
    QPushButton* up = PlaceButton(frame, IndexedName(QStringLiteral("Command2"), 2 * k + 1), QStringLiteral("▲"),
                                  Gothic(9), kUpLeft[k], 30, 315, 285, QStringLiteral("移動順番を上げます。"));
    connect(down, &QPushButton::clicked, this, [this, k] { Reorder(k, true); });
    connect(up, &QPushButton::clicked, this, [this, k] { Reorder(k, false); });
    // k is copied into the handlers, so each keeps the number of its own group after the loop has
    // moved on.
    connect(list, &QListWidget::itemChanged, this, [this, k, list](QListWidgetItem* item) {
      if (!showing_) model_.SetStops(k, list->row(item), item->checkState() == Qt::Checked);
    });
    connect(list, &QListWidget::currentRowChanged, this, [this, k](int row) {
      if (!showing_) model_.Select(k, row);
    });
    // The previous and next keys reorder the list that has the focus.
    WatchFunctionKeys(list, [this, k](int vk) {
      switch (model_.ListKeyAction(vk)) {
        case DialogKey::kPrevious: Reorder(k, false); return true;
        case DialogKey::kNext: Reorder(k, true); return true;
        default: return false;
      }
    });
    // The list must be in lists_ by now, as ShowList finds it there. The signals are already
    // connected, and showing_ holds them off.
    ShowList(k);
  }

  QPushButton* reg = PlaceButton(this, QStringLiteral("Command1(0)"), QStringLiteral("登録"), font, 10560, 5520, 1215, 315,
                                 QStringLiteral("設定内容を登録します。"));
  QPushButton* back = PlaceButton(this, QStringLiteral("Command1(1)"), QStringLiteral("戻る"), font, 11880, 5520, 1215,
                                  315, QStringLiteral("前の画面に戻ります。"));
  connect(reg, &QPushButton::clicked, this, &FocusOrderDialog::Register);
  connect(back, &QPushButton::clicked, this, &QDialog::reject);
  Form().Keys().Bind(kFnRegister, [this] { Register(); });
  Form().Keys().Bind(kFnClose, [this] { reject(); });

  ShowOutcome(s_, loaded);
}

void FocusOrderDialog::ShowList(int k) {
  // clear() and setCurrentRow() change the current row, and setCheckState() reports a changed item
  // because the item is already in the list. Unguarded, clearing could overwrite the model's
  // selection before it is read back below.
  showing_ = true;
  QListWidget* list = lists_[static_cast<std::size_t>(k)];
  list->clear();
  for (const FocusOrderModel::Row& row : model_.Rows(k)) {
    auto* item = new QListWidgetItem(Q(row.name), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(row.stops ? Qt::Checked : Qt::Unchecked);
  }
  // The selection comes from the model, so after a move the highlight is on the row the model now
  // names.
  list->setCurrentRow(model_.Selected(k));
  showing_ = false;
}

// Does not test for the first or last row or for a missing selection; such cases are left to the
// model, and the list is redrawn in any case.
void FocusOrderDialog::Reorder(int k, bool down) {
  if (down)
    model_.MoveDown(k);
  else
    model_.MoveUp(k);
  ShowList(k);
}

void FocusOrderDialog::Register() { ShowOutcome(s_, model_.Register(s_.Op())); }

}  // namespace krt::ui
