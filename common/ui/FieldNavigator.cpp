/*
 * Turns key presses on registered fields into focus moves by filtering their events. A press is
 * traced to its field, checked against the keys that field answers, offered to the optional rule
 * and, if that declines, handled by a walk along the order list. Which keys a field answers and
 * where it stands are kept in separate lists, so the order can be replaced without losing the
 * keys.
 */
#include "common/ui/FieldNavigator.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace krt::ui {

void FieldNavigator::Watch(QWidget* field) {
  field->installEventFilter(this);
  // An editable combo box types into its own line edit, which sees the keys first.
  if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit()) combo->lineEdit()->installEventFilter(this);
}

void FieldNavigator::Add(QWidget* field, int keys) {
  if (!field) return;
  entries_.push_back({field, keys});
  order_.push_back(field);
  Watch(field);
}

// A field left out of the new order stays watched: its keys are still taken, but the default move
// finds no place for it and the focus stays.
void FieldNavigator::SetOrder(const std::vector<QWidget*>& fields) {
  order_.clear();
  for (QWidget* f : fields) {
    if (!f) continue;
    auto it = std::find_if(entries_.begin(), entries_.end(), [f](const Entry& e) { return e.field == f; });
    if (it == entries_.end()) {
      entries_.push_back({f, kAllKeys});
      Watch(f);
    }
    order_.push_back(f);
  }
}

// Visibility is judged relative to the window, so the test also works before the window itself is
// shown, while a field on a hidden parent fails it.
bool FieldNavigator::CanTakeFocus(const QWidget* w) {
  return w && w->isEnabled() && w->isVisibleTo(w->window()) && w->focusPolicy() != Qt::NoFocus;
}

// Events from a combo box's line edit are reported as the combo's, since keys and order are
// registered for the combo.
QWidget* FieldNavigator::FieldOf(QObject* watched) const {
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w) return nullptr;
  for (const Entry& e : entries_) {
    if (e.field == w) return w;
    if (auto* combo = qobject_cast<QComboBox*>(e.field.data()); combo && combo->lineEdit() == w) return combo;
  }
  return nullptr;
}

int FieldNavigator::KeysOf(const QWidget* field) const {
  for (const Entry& e : entries_)
    if (e.field == field) return e.keys;
  return 0;
}

// Fields that cannot take the focus are skipped: in the order A, B, C with B disabled, A leads to
// C. There is no wrap from the last field to the first.
bool FieldNavigator::MoveNext(QWidget* from) {
  auto it = std::find(order_.begin(), order_.end(), from);
  if (it == order_.end()) return false;
  for (++it; it != order_.end(); ++it) {
    if (CanTakeFocus(*it)) {
      (*it)->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return false;
}

bool FieldNavigator::MovePrevious(QWidget* from) {
  auto it = std::find(order_.begin(), order_.end(), from);
  if (it == order_.end()) return false;
  while (it != order_.begin()) {
    // Stepping back before the test leaves out `from` itself and still reaches the first field.
    --it;
    if (CanTakeFocus(*it)) {
      (*it)->setFocus(Qt::BacktabFocusReason);
      return true;
    }
  }
  return false;
}

bool FieldNavigator::Move(QWidget* from, Direction d) {
  if (rule_ && rule_(from, d)) return true;
  if (d == Direction::kNext)
    MoveNext(from);
  else
    MovePrevious(from);
  return true;  // the key is taken even when the focus stays
}

bool FieldNavigator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Shift is not in this mask, so Shift+Enter also moves forward; the keypad modifier must pass as
  // well, because the keypad's Enter carries it.
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  QWidget* field = FieldOf(watched);
  if (!field) return false;
  const int keys = KeysOf(field);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!(keys & kEnter)) return false;
      return Move(field, Direction::kNext);
    case Qt::Key_Down:
      if (!(keys & kDown)) return false;
      return Move(field, Direction::kNext);
    case Qt::Key_Up:
      if (!(keys & kUp)) return false;
      return Move(field, Direction::kPrevious);
    default:
      return false;
  }
}

}  // namespace krt::ui
