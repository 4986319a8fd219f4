/*
 * Translates between stored key codes and Qt keys and runs the actions bound to key slots. A
 * filter on the whole application picks out key events for widgets in its form's window and
 * searches the bindings in the order they were made, reading each slot's code from the record at
 * that moment. A key is claimed at the shortcut stage first, and the key press that follows runs
 * the action. The record is held by reference and has to outlive the dispatcher.
 */
#include "common/ui/FunctionKeys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

namespace krt::ui {

const VirtualKeyMapping kVirtualKeyTable[17] = {
    {kVirtualKeyEsc, Qt::Key_Escape},
    {112, Qt::Key_F1},  {113, Qt::Key_F2},  {114, Qt::Key_F3},  {115, Qt::Key_F4},
    {116, Qt::Key_F5},  {117, Qt::Key_F6},  {118, Qt::Key_F7},  {119, Qt::Key_F8},
    {120, Qt::Key_F9},  {121, Qt::Key_F10}, {122, Qt::Key_F11}, {123, Qt::Key_F12},
    {124, Qt::Key_F13}, {125, Qt::Key_F14}, {126, Qt::Key_F15}, {127, Qt::Key_F16},
};

int QtKeyOfVirtualKey(int virtualKey) {
  for (const auto& m : kVirtualKeyTable)
    if (m.virtualKey == virtualKey) return m.qtKey;
  return 0;
}

int VirtualKeyOfQtKey(int qtKey) {
  for (const auto& m : kVirtualKeyTable)
    if (m.qtKey == qtKey) return m.virtualKey;
  return 0;
}

int SlotOfKey(const FunctionKeyRecord& table, int qtKey, std::initializer_list<int> order) {
  const int code = VirtualKeyOfQtKey(qtKey);
  // A key without a code must stop here, or its 0 would match a slot that holds 0 for no key.
  if (code == 0) return -1;
  // The caller's order settles duplicates: if slots 3 and 5 both hold 112, the order {5, 3} gives
  // 5 for F1.
  for (int s : order)
    if (s >= 0 && s < static_cast<int>(FunctionKeyRecord::kSlots) && table.Get(FunctionKeyRecord::KeyCode(s)) == code)
      return s;
  return -1;
}

FunctionKeyDispatcher::FunctionKeyDispatcher(QWidget* form, const FunctionKeyRecord& table)
    : QObject(form), form_(form), table_(table) {
  // Installed on the application so the form sees a key before the focused control
  // does, as the forms' key preview did; only keys bound for this form's widgets count.
  qApp->installEventFilter(this);
}

FunctionKeyDispatcher::~FunctionKeyDispatcher() {
  // qApp is null once the application object is gone, which can happen before the form is
  // destroyed.
  if (qApp) qApp->removeEventFilter(this);
}

void FunctionKeyDispatcher::Bind(int slot, std::function<void()> action) { bindings_.push_back({slot, std::move(action)}); }

// The empty action still makes Find() stop at this slot, so a later binding with the same key is
// not reached.
void FunctionKeyDispatcher::Pass(int slot) { bindings_.push_back({slot, {}}); }

const FunctionKeyDispatcher::Binding* FunctionKeyDispatcher::Find(int qtKey) const {
  const int code = VirtualKeyOfQtKey(qtKey);
  if (code == 0) return nullptr;
  for (const Binding& b : bindings_)
    if (b.slot >= 0 && b.slot < static_cast<int>(FunctionKeyRecord::kSlots) &&
        table_.Get(FunctionKeyRecord::KeyCode(static_cast<std::size_t>(b.slot))) == code)
      return &b;
  return nullptr;
}

bool FunctionKeyDispatcher::Dispatch(int qtKey) {
  const Binding* b = Find(qtKey);
  if (!b || !b->action) return false;
  auto action = b->action;  // the action may rebind
  action();
  return true;
}

bool FunctionKeyDispatcher::Ours(QObject* watched) const {
  auto* w = qobject_cast<QWidget*>(watched);
  // A dialog opened from the form is a window of its own, so its keys are not taken here.
  return w && form_ && w->window() == form_ && form_->isEnabled();
}

bool FunctionKeyDispatcher::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  if (!Ours(watched)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const Binding* b = Find(key->key());
  // A slot bound with Pass() that holds Esc counts as a match, so Esc then goes on to the dialog.
  const bool swallowEsc = !b && key->key() == Qt::Key_Escape && qobject_cast<QDialog*>(form_.data());
  if (type == QEvent::ShortcutOverride) {
    // Claim the key before any shortcut does, so the press reaches this filter.
    if ((b && b->action) || swallowEsc) {
      // Accepting the override makes Qt deliver the key as an ordinary press instead of triggering
      // a shortcut.
      key->accept();
      return true;
    }
    return false;
  }
  if (swallowEsc) return true;
  if (!b || !b->action) return false;
  // Copied because a Bind() inside the action can reallocate the bindings and leave `b` dangling.
  auto action = b->action;
  action();
  return true;
}

}  // namespace krt::ui
