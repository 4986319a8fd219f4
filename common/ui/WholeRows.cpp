/*
 * Resizes a list view to a whole number of rows when it is shown, when its font or style changes
 * and when rows are inserted. KeepWholeRows attaches one keeper to a list, whose event filter
 * calls Adjust. Adjust works from the height the list had at its first adjustment, so repeated
 * runs do not drift, and then moves covered neighbours down.
 */
#include "common/ui/WholeRows.h"

#include <QEvent>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QVariant>
#include <algorithm>

namespace krt::ui {
namespace {

int RowHeight(const QListView* list) {
  // An empty list has no row to measure, so the font height serves until rows arrive.
  if (list->model() && list->model()->rowCount(list->rootIndex()) > 0) {
    const int h = list->sizeHintForRow(0);
    if (h > 0) return h;
  }
  return QFontMetrics(list->font()).height();
}

int Chrome(const QListView* list) {
  int chrome = 2 * list->frameWidth();
  if (list->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) chrome += list->horizontalScrollBar()->sizeHint().height();
  return chrome;
}

class WholeRowsKeeper : public QObject {
 public:
  explicit WholeRowsKeeper(QListView* list) : QObject(list), list_(list) {
    list->installEventFilter(this);
  }

  void Adjust() {
    // A hidden list waits for its Show event; busy_ stops a nested run caused by the resize.
    if (!list_ || !list_->isVisible() || busy_) return;
    busy_ = true;
    if (placedHeight_ < 0) placedHeight_ = list_->height();
    const int row = RowHeight(list_);
    const double fits = double(placedHeight_ - Chrome(list_)) / row;
    // With a placed height of 100, chrome 2 and rows of 18, fits is 5.44, so whole is 6 and the
    // height becomes 110. A fits of 5.2 stays at 5 rows.
    int whole = std::max(1, int(fits) + (fits - int(fits) > 0.25 ? 1 : 0));
    // A list never grows out of the frame or form that holds it: there it keeps the
    // whole rows that fit.
    if (QWidget* parent = list_->parentWidget(); parent && whole > std::max(1, int(fits)) &&
                                                 list_->y() + WholeRowsHeight(list_, whole) > parent->height())
      whole = std::max(1, int(fits));
    const int height = WholeRowsHeight(list_, whole);
    const int oldBottom = list_->y() + list_->height();
    if (height != list_->height()) {
      list_->resize(list_->width(), height);
      PushDownBelow(oldBottom);
    }
    if (!watchingRows_ && list_->model()) {
      watchingRows_ = true;
      connect(list_->model(), &QAbstractItemModel::rowsInserted, this, [this] { Adjust(); });
    }
    busy_ = false;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::FontChange:
      case QEvent::StyleChange: Adjust(); break;
      default: break;
    }
    return false;
  }

 private:
  // Controls right under the list that it now covers move down to keep clear of it.
  void PushDownBelow(int oldBottom) {
    QWidget* parent = list_->parentWidget();
    if (!parent) return;
    const int bottom = list_->y() + list_->height();
    for (QObject* o : parent->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w == list_ || w->isWindow()) continue;
      const bool across = w->x() < list_->x() + list_->width() && list_->x() < w->x() + w->width();
      // After a shrink, bottom lies above oldBottom, so nothing moves.
      if (across && w->y() >= oldBottom && w->y() <= bottom) w->move(w->x(), bottom + 1);
    }
  }

  QPointer<QListView> list_;
  int placedHeight_ = -1;
  bool busy_ = false;
  bool watchingRows_ = false;
};

}  // namespace

int WholeRowsHeight(const QListView* list, int rows) { return rows * RowHeight(list) + Chrome(list); }

void KeepWholeRows(QListView* list) {
  static const char* const kKept = "krtWholeRows";
  // The property keeps a second call from adding a second keeper.
  if (!list || list->property(kKept).toBool()) return;
  list->setProperty(kKept, true);
  new WholeRowsKeeper(list);
}

}  // namespace krt::ui
