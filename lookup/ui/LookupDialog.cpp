/*
 * Puts a lookup list on screen as a modal dialog and turns keys and clicks into searches and a
 * chosen record number. The list object searches and keeps the rows; the tree shows a copy,
 * refilled after a search and emptied when the kind changes. A choice travels back through the
 * shared LookupMemory: choosing a row writes the number there and closes the dialog, and
 * ChooseRecord reads it once exec() returns. An event filter carries the keyboard from kind to
 * text to rows and back.
 */
#include "lookup/ui/LookupDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include "common/ui/FormConventions.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"

namespace krt::ui {
namespace {

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

std::optional<int32_t> ChooseRecord(Session& s, LookupKind kind, QWidget* owner, LookupMemory& memory) {
  // Choosing a row only ever sets the selection, so without this reset a dialog closed with no
  // choice would hand back the record of an earlier lookup. The result of exec() is not needed.
  memory.selectionMade = false;
  memory.selectedRecordNo = 0;
  LookupDialog dialog(s, kind, owner, memory);
  dialog.exec();
  if (!memory.selectionMade) return std::nullopt;
  return memory.selectedRecordNo;
}

LookupDialog::LookupDialog(Session& s, LookupKind kind, QWidget* owner, LookupMemory& memory)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      s_(s),
      list_(s, kind, memory) {
  const bool waybills = kind == LookupKind::kWaybills;
  const bool goods = kind == LookupKind::kGoods;
  setObjectName(Q(list_.WindowName()));
  setWindowTitle(Q(list_.Caption()));
  setModal(true);
  setSizeGripEnabled(false);
  const QFont font = RecordFont(QStringLiteral("ＭＳ ゴシック"), goods ? 9.75 : 9);
  const QFont topFont = waybills ? RecordFont(QStringLiteral("ＭＳ Ｐゴシック"), 9) : font;
  setFont(font);
  SetClientTwips(this, waybills ? 9735 : 6690, 3255);

  kinds_ = Place<QComboBox>(this, "Combo1", 60, 60, 1575, goods ? 315 : 300);
  kinds_->setFont(topFont);
  kinds_->setEditable(false);
  kinds_->setToolTip(QStringLiteral("検索種類を選択してください。"));
  text_ = Place<QLineEdit>(this, "Text1", 1740, 60, waybills ? 7095 : 4155, 315);
  text_->setFont(topFont);
  text_->setToolTip(QStringLiteral("検索する文字列を入力して下さい。"));
  search_ = Place<QPushButton>(this, "Command1", waybills ? 9000 : 6000, 60, 615, 315, QStringLiteral("検索"));
  search_->setFont(topFont);
  // With both properties off, QDialog has no button to press for an Enter that reaches it; the
  // event filter decides what Enter does in each control.
  search_->setAutoDefault(false);
  search_->setDefault(false);
  search_->setToolTip(QStringLiteral("データを検索します。"));
  rows_ = Place<QTreeWidget>(this, "LstView", 60, 480, waybills ? 9555 : 6555, 2415);
  rows_->setRootIsDecorated(false);
  rows_->setUniformRowHeights(true);
  rows_->setSelectionMode(QAbstractItemView::SingleSelection);
  rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
  rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows_->setAllColumnsShowFocus(true);
  rows_->header()->setStretchLastSection(false);
  rows_->setToolTip(QStringLiteral("一覧表から選択してください。"));
  rows_->setColumnCount(static_cast<int>(list_.Columns().size()));
  status_ = PlaceStatusBar(this, 315);
  status_->setFocusPolicy(Qt::NoFocus);

  setTabOrder(text_, search_);
  setTabOrder(search_, rows_);
  setTabOrder(rows_, kinds_);

  form_ = std::make_unique<FormConventions>(this, status_, s.FunctionKeyTable);
  form_->Focus().Colour(kinds_);
  // Only search and close act here; the other slots' keys go on to the control, so no
  // second dialog opens from one.
  for (int slot : {kFnDelete, kFnList, kFnPrint, kFnNew, kFnRegister}) form_->Keys().Pass(slot);
  form_->Keys().Bind(kFnSearch, [this] { Search(); });
  form_->Keys().Pass(kFnPrevious);
  form_->Keys().Pass(kFnNext);
  form_->Keys().Bind(kFnClose, [this] { reject(); });

  // The kinds are filled in before the signal is connected: adding the first item to an empty
  // combo box makes it current, and a connected OnKindChosen(0) would overwrite the remembered
  // kind before the next line reads it.
  for (const std::string& name : list_.KindNames()) kinds_->addItem(Q(name));
  kinds_->setCurrentIndex(list_.CurrentKind());
  ShowColumns();
  connect(kinds_, &QComboBox::currentIndexChanged, this, &LookupDialog::OnKindChosen);
  connect(search_, &QPushButton::clicked, this, &LookupDialog::Search);
  connect(rows_, &QTreeWidget::itemDoubleClicked, this, [this] { ChooseSelected(); });
  kinds_->installEventFilter(this);
  text_->installEventFilter(this);
  rows_->installEventFilter(this);
}

// Defined here because the header only forward-declares FormConventions, and unique_ptr needs the
// complete type to delete it.
LookupDialog::~LookupDialog() = default;

void LookupDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Middle over middle: with the owner's window centred at (500, 400) and a dialog of 400 by 200,
  // whose own centre is (199, 99), the dialog moves to (301, 301).
  if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
  text_->setFocus(Qt::OtherFocusReason);
}

void LookupDialog::OnKindChosen(int position) {
  // A refused position, such as the -1 of an empty combo box, leaves the shown rows and columns
  // alone. Otherwise the list has dropped its rows, and the tree must follow.
  if (!list_.ChooseKind(position)) return;
  rows_->clear();
  ShowColumns();
}

void LookupDialog::ShowColumns() {
  const auto& columns = list_.Columns();
  QStringList titles;
  for (const LookupColumn& c : columns) titles << Q(c.title);
  rows_->setHeaderLabels(titles);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    rows_->setColumnWidth(i, Px(columns[static_cast<std::size_t>(i)].widthTwips));
  // Qt has no input-method mode hints; the mode is kept for the day it has.
  text_->setProperty("imeMode", list_.ImeMode());
}

void LookupDialog::StepKind(int step) {
  const int next = kinds_->currentIndex() + step;
  // Stops at both ends instead of wrapping. The change of index emits the signal that runs
  // OnKindChosen, so nothing more is needed here.
  if (next >= 0 && next < kinds_->count()) kinds_->setCurrentIndex(next);
}

void LookupDialog::Search() {
  const bool found = list_.Search(U8(text_->text()));
  rows_->clear();
  std::string caption = list_.MessageCaption();
  if (caption.empty()) caption = U8(QCoreApplication::applicationName());
  // The rows found before a file error are still shown, after the operator is told.
  if (!list_.Complete()) s_.Op().Tell(caption, kLookupReadFailedMessage, MsgIcon::kCritical);
  // An incomplete search without rows has already been reported as a read failure, so the no-data
  // message is kept for a complete one. The text is selected so that typing replaces it.
  if (!found) {
    if (list_.Complete()) s_.Op().Tell(caption, kLookupNoDataMessage, MsgIcon::kWarning);
    text_->setFocus(Qt::OtherFocusReason);
    text_->selectAll();
    return;
  }
  QList<QTreeWidgetItem*> items;
  for (const LookupRow& row : list_.Rows()) {
    QStringList cells;
    for (const std::string& c : row.cells) cells << Q(c);
    auto* item = new QTreeWidgetItem(cells);
    // The key ties the item to its record: "A123" leads SelectRow to record 123, whatever the
    // cells show.
    item->setData(0, Qt::UserRole, Q(row.key));
    items << item;
  }
  rows_->addTopLevelItems(items);
  rows_->setFocus(Qt::OtherFocusReason);
  // There is a first item, since `found` means at least one row; making it current lets Enter
  // choose it at once.
  rows_->setCurrentItem(rows_->topLevelItem(0));
}

bool LookupDialog::ChooseSelected() {
  const QList<QTreeWidgetItem*> selected = rows_->selectedItems();
  if (selected.isEmpty()) return false;
  // A key whose number is 0 or not numeric is no choice, and the dialog stays open.
  if (!list_.SelectRow(U8(selected.front()->data(0, Qt::UserRole).toString()))) return false;
  accept();
  return true;
}

bool LookupDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const int k = key->key();
  if (watched == kinds_) {
    if (IsEnter(k)) {
      text_->setFocus(Qt::TabFocusReason);
      return true;
    }
  } else if (watched == text_) {
    if (IsEnter(k)) {
      Search();
      return true;
    }
    if (k == Qt::Key_Down) {
      // The key is swallowed here, so the focus stays in the text; the other kinds move even to an
      // empty list.
      if (list_.DownNeedsRows() && rows_->topLevelItemCount() == 0) return true;
      rows_->setFocus(Qt::TabFocusReason);
      return true;
    }
    // Left leaves the field only when the cursor has nowhere to go; with a selection or at a later
    // position it keeps its editing meaning.
    if (k == Qt::Key_Left && !text_->hasSelectedText() && text_->cursorPosition() == 0) {
      kinds_->setFocus(Qt::BacktabFocusReason);
      return true;
    }
    if (k == Qt::Key_PageUp || k == Qt::Key_PageDown) {
      StepKind(k == Qt::Key_PageUp ? -1 : 1);
      return true;
    }
  } else if (watched == rows_) {
    if (k == Qt::Key_Up) {
      QTreeWidgetItem* current = rows_->currentItem();
      const bool none = rows_->selectedItems().isEmpty();
      // Up leaves the list from the first row or when nothing is selected, which includes an empty
      // list; from a lower row it falls through and the tree moves up.
      if (none || current == rows_->topLevelItem(0)) {
        text_->setFocus(Qt::BacktabFocusReason);
        return true;
      }
    } else if (IsEnter(k)) {
      ChooseSelected();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace krt::ui
