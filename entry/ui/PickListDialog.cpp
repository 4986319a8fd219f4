/*
 * Shows a prepared list of records in a modal dialog and returns the number of the chosen one. The
 * constructor fills the view and stores the record number with each row; Choose reads it back from
 * the current row into chosen_ and accepts. Keys take two ways: the event filter sees those meant
 * for the view, and keyPressEvent gets those that reach the dialog. Leaving without a choice keeps
 * chosen_ empty.
 */
#include "entry/ui/PickListDialog.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/ui/FunctionKeys.h"
#include "common/ui/QtText.h"
#include "common/ui/Twips.h"

namespace krt::ui {

PickListDialog::PickListDialog(const krt::entry::PickList& list, int closeVirtualKey, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      closeKey_(closeVirtualKey) {
  setObjectName(list.caption == "顧客リスト" ? QStringLiteral("SFrm_KokyakuList") : QStringLiteral("SFrm_SyouhinList"));
  setWindowTitle(Q(list.caption));
  QFont f = font();
  f.setFamily(QStringLiteral("ＭＳ ゴシック"));
  f.setPointSize(9);
  setFont(f);
  auto* v = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("ListView1"));
  list_->setToolTip(Q(list.tip));
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setColumnCount(static_cast<int>(list.columns.size()));
  QStringList headings;
  for (const auto& c : list.columns) headings << Q(c.heading);
  list_->setHeaderLabels(headings);
  // A column whose width is 0 or less keeps the width the view gives it.
  for (std::size_t i = 0; i < list.columns.size(); ++i)
    if (list.columns[i].widthTwips > 0) list_->setColumnWidth(static_cast<int>(i), Px(list.columns[i].widthTwips));
  for (const auto& r : list.rows) {
    auto* item = new QTreeWidgetItem(list_);
    for (std::size_t i = 0; i < r.texts.size(); ++i) item->setText(static_cast<int>(i), Q(r.texts[i]));
    // The record number travels with the row as text, so record 12 is stored as "A12" and Choose
    // need not know the row's position.
    item->setData(0, Qt::UserRole, QStringLiteral("A%1").arg(r.recordNo));
  }
  // Making the first row current also selects it in this selection mode, so Enter or OK works at
  // once.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  list_->installEventFilter(this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("Cmd_Ret(0)"));
  ok_->setToolTip(QStringLiteral("選択している顧客を選びます。"));
  ok_->setEnabled(!list.rows.empty());
  ok_->setAutoDefault(false);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
  cancel->setObjectName(QStringLiteral("Cmd_Ret(1)"));
  cancel->setToolTip(QStringLiteral("顧客を指定せずに戻ります。"));
  cancel->setAutoDefault(false);
  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar1"));
  status->setSizeGripEnabled(false);
  status->showMessage(list_->toolTip());
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  v->addWidget(list_);
  v->addLayout(buttons);
  v->addWidget(status);
  resize(Px(9000), Px(4200));
  connect(ok_, &QPushButton::clicked, this, [this] { Choose(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(); });
}

// Shared end of OK, double click and Enter. Without a selected row it does nothing and the dialog
// stays open.
void PickListDialog::Choose() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item || !item->isSelected()) return;
  const QString key = item->data(0, Qt::UserRole).toString();  // "A" + record number
  bool ok = false;
  // Dropping the first character turns "A12" into 12; a key that gives no positive number is
  // ignored.
  const int r = key.mid(1).toInt(&ok);
  if (!ok || r <= 0) return;
  chosen_ = r;
  accept();
}

bool PickListDialog::eventFilter(QObject* o, QEvent* e) {
  if (o == list_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      Choose();
      return true;
    }
    // A close key of 0 means that none is set; the test keeps it from matching a key without a
    // virtual code.
    if (closeKey_ != 0 && VirtualKeyOfQtKey(k->key()) == closeKey_) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// Esc is swallowed here because QDialog would reject on it by itself.
void PickListDialog::keyPressEvent(QKeyEvent* e) {
  if (closeKey_ != 0 && VirtualKeyOfQtKey(e->key()) == closeKey_) {
    reject();
    return;
  }
  // Enter moves on, Esc closes only as the close key; the other keys do nothing here.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(e);
}

std::optional<int32_t> ShowPickList(const krt::entry::PickList& list, int closeVirtualKey, QWidget* owner) {
  PickListDialog d(list, closeVirtualKey, owner);
  d.exec();
  return d.Chosen();
}

}  // namespace krt::ui
