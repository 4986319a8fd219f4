/*
 * Lets the user give each entry item a value, either an IME mode or a character kind, with one tab
 * of items per screen and one shared value list. Moving to another item moves the value list to
 * that item's value; changing the tab first refills the value list for that tab. A double click,
 * Space or Enter on a value passes tab, item row and value row to the model, which holds the
 * settings until Register. The widgets and the model are matched by index alone, so tabs and rows
 * must stay in the model's order.
 */
#include "management/ui/ItemSettingsDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>

#include "common/ui/QtText.h"

namespace krt::ui {
namespace {

// Space and Enter in the value list assign its value.
class AssignKeys : public QObject {
 public:
  AssignKeys(QObject* parent, std::function<void()> assign) : QObject(parent), assign_(std::move(assign)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    assign_();
    return true;
  }

 private:
  std::function<void()> assign_;
};

}  // namespace

// One class serves both windows: `setting` picks the object name, the captions, the tool tips and
// the value list's font and height, while the layout and the handlers are shared.
ItemSettingsDialog::ItemSettingsDialog(Session& s, const std::string& kanriPath, QWidget* owner, ItemSetting setting)
    : FixedDialog(s, setting == ItemSetting::kImeMode ? QStringLiteral("SFrm_Sub05") : QStringLiteral("SFrm_Sub06"),
                  setting == ItemSetting::kImeMode ? QStringLiteral("入力時IMEモード設定") : QStringLiteral("入力文字種設定"),
                  8070, 5235, Gothic(9), owner),
      model_(s, kanriPath, setting) {
  const bool ime = setting == ItemSetting::kImeMode;
  const QFont font = Gothic(9.75);
  const Outcome loaded = model_.Load();

  tabs_ = PlaceIn<QTabWidget>(this, QStringLiteral("TabStrip1"), font, 60, 90, 5115, 4725);
  tabs_->setToolTip(QStringLiteral("登録プログラムを選択します。"));
  tabs_->tabBar()->setToolTip(tabs_->toolTip());  // the tabs take the focus, not the strip
  const QString listTip = ime ? QStringLiteral("IMEモードを指定する入力項目を選択してください。")
                              : QStringLiteral("文字種を指定する入力項目を選択してください。");
  // Page i, items_[i] and model_.Tabs()[i] belong together; the other methods use the current
  // tab's index for all three.
  for (std::size_t i = 0; i < model_.Tabs().size(); ++i) {
    // Made without a parent because addTab takes the page over and gives it one.
    auto* frame = new QWidget;
    frame->setObjectName(IndexedName(QStringLiteral("Frame1"), static_cast<int>(i)));
    QLabel* label = PlaceLabel(frame, IndexedName(QStringLiteral("Label2"), static_cast<int>(i)),
                               QStringLiteral("項目リスト(&L):"), font, 0, 0);
    auto* list = PlaceIn<QListWidget>(frame, IndexedName(QStringLiteral("List1"), static_cast<int>(i)), font, 0, 240,
                                      4900, 3960);
    label->setBuddy(list);
    list->setToolTip(listTip);
    SetListTabStop(list);
    items_.push_back(list);
    tabs_->addTab(frame, Q(model_.Tabs()[i].caption));
    connect(list, &QListWidget::currentRowChanged, this, [this] { ShowSelectedValue(); });
  }

  // The farm edition's five tabs need more room than the strip's width.
  FitTabsToStrip(tabs_);

  // The label takes the size its text needs: the 810 by 180 twips of the character kind
  // form would cut its glyphs.
  QLabel* valueLabel = PlaceLabel(this, QStringLiteral("Label1"),
                                  ime ? QStringLiteral("IMEモード(&I)") : QStringLiteral("文字種(&S)"), font, 5400, 90);
  values_ = ime ? PlaceIn<QListWidget>(this, QStringLiteral("List2(0)"), font, 5400, 330, 2475, 2010)
                : PlaceIn<QListWidget>(this, QStringLiteral("List2(0)"), PGothic(9), 5400, 330, 2475, 1320);
  values_->setToolTip(ime ? QStringLiteral("IMEモードを選択します。") : QStringLiteral("文字種を選択します。"));
  valueLabel->setBuddy(values_);
  // The filter sits on the value list alone, so Space and Enter in the item lists assign nothing.
  values_->installEventFilter(new AssignKeys(values_, [this] { AssignSelectedValue(); }));
  connect(values_, &QListWidget::itemDoubleClicked, this, [this] { AssignSelectedValue(); });

  QPushButton* reg = PlaceButton(this, QStringLiteral("Command1(0)"), QStringLiteral("登録"), font, 5400, 4500, 1215, 315,
                                 QStringLiteral("設定内容を登録します。"));
  QPushButton* back = PlaceButton(this, QStringLiteral("Command1(1)"), QStringLiteral("戻る"), font, 6720, 4500, 1215,
                                  315, QStringLiteral("前の画面に戻ります。"));
  connect(reg, &QPushButton::clicked, this, &ItemSettingsDialog::Register);
  connect(back, &QPushButton::clicked, this, &QDialog::reject);
  // Connected only after the pages are in, since adding the first page already changes the current
  // tab, at a time when values_ is still null. The list is filled before the row is chosen,
  // because the lines are asked for per tab and a row of the old tab's lines would mean nothing.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    FillValueList();
    ShowSelectedValue();
  });

  FunctionKeyDispatcher& keys = Form().Keys();
  keys.Pass(kFnDelete);
  keys.Pass(kFnList);
  keys.Pass(kFnPrint);
  keys.Bind(kFnRegister, [this] { Register(); });
  keys.Pass(kFnSearch);
  keys.Pass(kFnPrevious);
  keys.Pass(kFnNext);
  keys.Bind(kFnClose, [this] { reject(); });

  // The items come first so that each list has a current row, then the values, and only then can
  // the value of the current item be looked up and shown.
  FillItemLists();
  FillValueList();
  ShowSelectedValue();
  ShowOutcome(s_, loaded);
}

int ItemSettingsDialog::CurrentTab() const { return tabs_->currentIndex(); }

void ItemSettingsDialog::FillItemLists() {
  for (std::size_t t = 0; t < items_.size(); ++t) {
    QListWidget* list = items_[t];
    // Without the blocker, clear() and setCurrentRow(0) would run ShowSelectedValue for each list
    // while the lists are still being filled.
    QSignalBlocker quiet(list);
    list->clear();
    const int lines = static_cast<int>(model_.Tabs()[t].lines.size());
    for (int l = 0; l < lines; ++l) list->addItem(Q(model_.LineText(static_cast<int>(t), l)));
    if (lines > 0) list->setCurrentRow(0);
  }
}

void ItemSettingsDialog::FillValueList() {
  QSignalBlocker quiet(values_);
  values_->clear();
  // Without tabs the current index is -1, so the model is not asked and the list stays empty.
  if (model_.Tabs().empty()) return;
  for (const std::string& line : model_.ValueLines(CurrentTab())) values_->addItem(Q(line));
}

// Moves the value list to the value of the current item. With tab 1 open and its row 3 current, it
// asks for ValueLineOf(1, 3); an answer of 2 makes row 2 of the value list current. This changes
// no setting, as values are assigned only by a double click, Space or Enter.
void ItemSettingsDialog::ShowSelectedValue() {
  const int tab = CurrentTab();
  if (tab < 0 || tab >= static_cast<int>(items_.size())) return;
  const int line = items_[static_cast<std::size_t>(tab)]->currentRow();
  // An empty item list has no current row and reports -1.
  if (line < 0) return;
  // A value without a line here leaves the value list's selection as it is.
  const int value = model_.ValueLineOf(tab, line);
  if (value >= 0) values_->setCurrentRow(value);
}

void ItemSettingsDialog::AssignSelectedValue() {
  const int tab = CurrentTab();
  if (tab < 0 || tab >= static_cast<int>(items_.size())) return;
  QListWidget* list = items_[static_cast<std::size_t>(tab)];
  const int line = list->currentRow();
  // Both rows go to the model as they are, -1 included when nothing is current. A true result has
  // to mean that `line` is a real row, as its item is used right after.
  if (!model_.Assign(tab, line, values_->currentRow())) return;
  // Rewriting just this row's text keeps the list's current row and scroll position, which a
  // refill would lose.
  list->item(line)->setText(Q(model_.LineText(tab, line)));
}

void ItemSettingsDialog::Register() { ShowOutcome(s_, model_.Register(s_.Op())); }

}  // namespace krt::ui
