/*
 * Lets the user arrange two column patterns, moving items between an output list and a left-out
 * list and ordering the output list. The model holds the data and the two list widgets are a view
 * that is rebuilt after a change. A button or key therefore goes through Act, which copies the
 * highlighted rows into the model, runs one model step and refills the lists. Switching pattern
 * follows the same order around ShowPattern. Nothing is written until Register asks the model to
 * store the edits.
 */
#include "export/ui/ItemChoiceDialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>

#include "common/ui/FormConventions.h"
#include "common/ui/FunctionKeys.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"

namespace krt::ui {

// Positions and sizes are in twips, 1440 to the inch, so the client area of 7200 by 5325 is 5
// inches wide and about 3.7 high. The widgets are children of the dialog, which deletes them.
ItemChoiceDialog::ItemChoiceDialog(Session& s, const ExportProgramSpec& spec, QWidget* owner)
    : QDialog(owner), s_(s), model_(s, spec) {
  using M = ItemChoiceModel;
  setObjectName(QStringLiteral("SFrm_Option_Item"));
  setWindowTitle(Q(spec.itemDialog));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75));
  SetClientTwips(this, 7200, 5325);
  QStatusBar* status = PlaceStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar1"));
  form_ = std::make_unique<FormConventions>(this, status, s_.FunctionKeyTable);

  patterns_ = Place<QComboBox>(this, QStringLiteral("Combo1"), 60, 60, 2355, 315);
  patterns_->setToolTip(QStringLiteral("パターンを選択します。"));
  patterns_->addItems({QStringLiteral("パターン1"), QStringLiteral("パターン2")});
  auto* output = Place<QLabel>(this, IndexedName("Label1", 0), 60, 540, 1500, 240, QStringLiteral("出力可(&E):"));
  auto* down = Place<QPushButton>(this, IndexedName("Command3", 0), 1740, 480, 315, 285, QStringLiteral("▼"));
  down->setToolTip(QStringLiteral("移動順番を下げます。"));
  auto* up = Place<QPushButton>(this, IndexedName("Command3", 1), 2100, 480, 315, 285, QStringLiteral("▲"));
  up->setToolTip(QStringLiteral("移動順番を上げます。"));
  lists_[M::kOutput] = Place<QListWidget>(this, IndexedName("List1", 0), 60, 780, 2355, 3765);
  lists_[M::kOutput]->setToolTip(QStringLiteral("出力可能項目(項目順=列順)"));
  output->setBuddy(lists_[M::kOutput]);

  // One row for each move button: the model step it runs and the list that takes the focus
  // afterwards when focused is set. The two single-item moves return the focus to the list the
  // item came from, so the next one can be picked there.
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
    auto* button = Place<QPushButton>(this, IndexedName("Command1", b.index), 2610, b.top, 1995, 315, Q(b.caption));
    button->setToolTip(Q(b.toolTip));
    // The row is captured by value because the table is local to the constructor, while the click
    // comes after it has returned.
    connect(button, &QPushButton::clicked, this, [this, b] { Act(b.step, b.focus, b.focused); });
  }
  auto* notOutput = Place<QLabel>(this, IndexedName("Label1", 1), 4740, 540, 1500, 240, QStringLiteral("出力不可(&D):"));
  lists_[M::kNotOutput] = Place<QListWidget>(this, IndexedName("List1", 1), 4740, 780, 2355, 3765);
  lists_[M::kNotOutput]->setToolTip(QStringLiteral("出力不可能項目です。"));
  notOutput->setBuddy(lists_[M::kNotOutput]);
  auto* reg = Place<QPushButton>(this, IndexedName("Command2", 0), 4635, 4620, 1215, 315, QStringLiteral("登録"));
  reg->setToolTip(QStringLiteral("設定内容を登録します。"));
  auto* back = Place<QPushButton>(this, IndexedName("Command2", 1), 5940, 4620, 1215, 315, QStringLiteral("戻る"));
  back->setToolTip(QStringLiteral("前の画面に戻ります。"));

  connect(down, &QPushButton::clicked, this, [this] { Act(&M::MoveDown, M::kOutput, false); });
  connect(up, &QPushButton::clicked, this, [this] { Act(&M::MoveUp, M::kOutput, false); });
  connect(reg, &QPushButton::clicked, this, &ItemChoiceDialog::Register);
  connect(back, &QPushButton::clicked, this, &QDialog::reject);
  // Connected after addItems, which already changes the current index, so filling the box does not
  // reach the model. The highlighted rows are handed over while the model still shows the old
  // pattern; after ShowPattern they would be taken for rows of the new one.
  connect(patterns_, &QComboBox::currentIndexChanged, this, [this](int pattern) {
    TakeSelections();
    model_.ShowPattern(pattern);
    ShowLists();
  });
  for (QListWidget* list : lists_) list->installEventFilter(this);
  form_->Keys().Bind(kFnRegister, [this] { Register(); });
  form_->Keys().Bind(kFnClose, [this] { reject(); });
  for (int slot : {kFnDelete, kFnList, kFnPrint, kFnSearch, kFnPrevious, kFnNext}) form_->Keys().Pass(slot);
  ShowLists();
}

// The lists are child widgets, deleted by the base class after model_ and form_ are gone. Removing
// the filter first keeps their events from coming here during teardown.
ItemChoiceDialog::~ItemChoiceDialog() {
  for (QListWidget* list : lists_) list->removeEventFilter(this);
}

// The previous and next keys move the chosen output row up or down whichever of the two lists has
// the focus. Returning true consumes the key, so the list does not also act on it.
bool ItemChoiceDialog::eventFilter(QObject* watched, QEvent* event) {
  using M = ItemChoiceModel;
  if (event->type() == QEvent::KeyPress && (watched == lists_[0] || watched == lists_[1])) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    switch (SlotOfKey(s_.FunctionKeyTable, key, {kFnPrevious, kFnNext})) {
      case kFnPrevious: Act(&M::MoveUp, M::kOutput, false); return true;
      case kFnNext: Act(&M::MoveDown, M::kOutput, false); return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Clearing a widget loses its highlight, so the row is restored from the model, where a negative
// value means none. The loop number doubles as the model's List value and as the index into
// lists_.
void ItemChoiceDialog::ShowLists() {
  for (int l = 0; l < 2; ++l) {
    const auto list = static_cast<ItemChoiceModel::List>(l);
    QListWidget* w = lists_[l];
    w->clear();
    for (const ItemChoiceModel::Row& row : model_.Rows(list)) w->addItem(Q(row.name));
    w->setCurrentRow(model_.Selected(list));
    if (model_.Selected(list) < 0) w->clearSelection();
  }
}

// A list widget can have a current item that is not highlighted, so both are tested; a row that is
// merely current counts as -1, no selection.
void ItemChoiceDialog::TakeSelections() {
  for (int l = 0; l < 2; ++l) {
    QListWidgetItem* current = lists_[l]->currentItem();
    model_.Select(static_cast<ItemChoiceModel::List>(l), current && current->isSelected() ? lists_[l]->currentRow() : -1);
  }
}

// The selections must be taken before the step, which works on the model's rows, and ShowLists
// must come last, since it discards what the widgets show.
void ItemChoiceDialog::Act(void (ItemChoiceModel::*step)(), ItemChoiceModel::List focusList, bool focus) {
  TakeSelections();
  (model_.*step)();
  ShowLists();
  if (focus) lists_[focusList]->setFocus();
}

void ItemChoiceDialog::Register() {
  TakeSelections();
  // The dialog closes only if the model reports success; otherwise it stays open with the edits
  // still in place.
  if (model_.Register(s_.Op())) accept();
}

}  // namespace krt::ui
