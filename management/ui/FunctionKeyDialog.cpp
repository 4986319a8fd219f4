/*
 * Shows the function slots with their keys beside the keys still free, and lets the user give a
 * free key to a slot. The constructor loads the model, builds the controls, fills both lists and
 * last shows what loading had to say. A double click, Enter or Space in the free list leads to the
 * same assign step, which passes both current rows to the model and redraws both lists from it.
 * Saving is left to the model, whose outcome is then shown.
 */
#include "management/ui/FunctionKeyDialog.h"

#include <QKeyEvent>

#include "common/ui/QtText.h"

namespace krt::ui {
namespace {

// Enter and Space on a free key give it to the chosen slot, as a double click does, so
// the keyboard alone can change keys.
class AssignKeys : public QObject {
 public:
  AssignKeys(QObject* parent, std::function<void()> assign) : QObject(parent), assign_(std::move(assign)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A combination with Ctrl, Alt or Meta goes on to the list untouched; Shift is not tested, so
    // Shift+Enter assigns like Enter.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    assign_();
    return true;
  }

 private:
  std::function<void()> assign_;
};

}  // namespace

FunctionKeyDialog::FunctionKeyDialog(Session& s, const std::string& kanriPath, QWidget* owner)
    : FixedDialog(s, QStringLiteral("SFrm_Sub07"), QStringLiteral("キー設定"), 4215, 3255, PGothic(9.75), owner),
      model_(s, kanriPath) {
  const QFont font = Gothic(9.75);
  const Outcome loaded = model_.Load();

  QLabel* slotLabel = PlaceLabel(this, QStringLiteral("Label1"), QStringLiteral("キー割り当てリスト(&L):"), font, 120, 90);
  slots_ = PlaceIn<QListWidget>(this, QStringLiteral("List1"), font, 120, 390, 2775, 2010);
  slots_->setToolTip(QStringLiteral("変更する内容を選択してください。"));
  SetListTabStop(slots_);
  slotLabel->setBuddy(slots_);
  QLabel* keyLabel = PlaceLabel(this, QStringLiteral("Label2"), QStringLiteral("キー(&K):"), font, 3060, 90);
  free_ = PlaceIn<QListWidget>(this, QStringLiteral("List2"), font, 3000, 390, 1095, 2010);
  free_->setToolTip(QStringLiteral("設定可能キーです。"));
  keyLabel->setBuddy(free_);
  QPushButton* reg = PlaceButton(this, QStringLiteral("Command2(0)"), QStringLiteral("登録"), font, 1620, 2490, 1215, 315,
                                 QStringLiteral("設定内容を登録します。"));
  QPushButton* back = PlaceButton(this, QStringLiteral("Command2(1)"), QStringLiteral("戻る"), font, 2940, 2490, 1215,
                                  315, QStringLiteral("前の画面に戻ります。"));
  connect(reg, &QPushButton::clicked, this, &FunctionKeyDialog::Register);
  connect(back, &QPushButton::clicked, this, &QDialog::reject);
  connect(free_, &QListWidget::itemDoubleClicked, this, &FunctionKeyDialog::Assign);
  free_->installEventFilter(new AssignKeys(free_, [this] {
    // currentRow() is -1 while no key is current, as in an empty list, and the key press then
    // assigns nothing.
    if (free_->currentRow() >= 0) Assign();
  }));

  // The dispatcher reads the program's table when a key is pressed, so the keys follow
  // a Register at once.
  Form().Keys().Bind(kFnRegister, [this] { Register(); });
  Form().Keys().Bind(kFnClose, [this] { reject(); });

  ShowSlots();
  ShowFreeKeys();
  ShowOutcome(s_, loaded);
}

// clear() loses the widget's current row, so it is set again from the model's.
void FunctionKeyDialog::ShowSlots() {
  const int current = model_.SelectedRow();
  slots_->clear();
  for (int r = 0; r < static_cast<int>(model_.Rows().size()); ++r) slots_->addItem(Q(model_.RowText(r)));
  slots_->setCurrentRow(current);
}

void FunctionKeyDialog::ShowFreeKeys() {
  free_->clear();
  for (int key : model_.FreeKeys()) free_->addItem(Q(FunctionKeyModel::KeyName(key)));
  free_->setCurrentRow(model_.SelectedFree());
}

void FunctionKeyDialog::Assign() {
  // No signal tells the model when the user moves through the lists, so both rows must be handed
  // over before Assign.
  model_.SelectRow(slots_->currentRow());
  model_.SelectFree(free_->currentRow());
  model_.Assign();
  ShowSlots();
  ShowFreeKeys();
}

void FunctionKeyDialog::Register() { ShowOutcome(s_, model_.Register(s_.Op())); }

}  // namespace krt::ui
