#include "common/ui/FocusDecorator.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include "common/ui/StandardColours.h"

namespace krt::ui {

FocusDecorator::FocusDecorator(QWidget* form, QStatusBar* status) : QObject(form), form_(form), status_(status) {
  connect(qApp, &QApplication::focusChanged, this, &FocusDecorator::OnFocusChanged);
}

QWidget* FocusDecorator::ControlOf(QWidget* w) {
  if (!w) return nullptr;
  QWidget* p = w->parentWidget();
  if (p && (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p))) return p;
  // The viewport of a text edit takes the focus on some platforms.
  if (p && (qobject_cast<QPlainTextEdit*>(p) || qobject_cast<QTextEdit*>(p))) return p;
  return w;
}

bool FocusDecorator::TakesColour(QWidget* w) const {
  if (excluded_.contains(w)) return false;
  if (extra_.contains(w)) return true;
  if (auto* e = qobject_cast<QLineEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<QTextEdit*>(w)) return !e->isReadOnly();
  return qobject_cast<QAbstractSpinBox*>(w) != nullptr;
}

void FocusDecorator::Paint(QWidget* w) {
  if (painted_.contains(w)) return;
  painted_.insert(w, {w->palette(), w->testAttribute(Qt::WA_SetPalette)});
  QPalette p = w->palette();
  p.setColor(QPalette::Base, FocusBackColour());
  // A combo box without a line edit draws its face with the button colour.
  if (qobject_cast<QComboBox*>(w)) p.setColor(QPalette::Button, FocusBackColour());
  w->setPalette(p);
  if (!watched_.contains(w)) {
    watched_.insert(w);
    connect(w, &QObject::destroyed, this, [this, w] {
      painted_.remove(w);
      watched_.remove(w);
      extra_.remove(w);
      excluded_.remove(w);
    });
  }
}

void FocusDecorator::Restore(QWidget* w) {
  auto it = painted_.find(w);
  if (it == painted_.end()) return;
  // Back to what the window had set, which for a text box is the normal colour.
  w->setPalette(it->ownPalette ? it->palette : QPalette());
  painted_.erase(it);
}

void FocusDecorator::OnFocusChanged(QWidget* old, QWidget* now) {
  QWidget* from = ControlOf(old);
  QWidget* to = ControlOf(now);
  if (from && from != to) Restore(from);
  if (!to || !form_ || to->window() != form_) return;
  if (TakesColour(to)) Paint(to);
  if (status_) status_->showMessage(to->toolTip());
  SelectWholeText(now);
}

void FocusDecorator::SelectWholeText(QWidget* w) {
  auto* line = qobject_cast<QLineEdit*>(w);
  auto* plain = qobject_cast<QPlainTextEdit*>(w);
  auto* rich = qobject_cast<QTextEdit*>(w);
  // An editable combo box's text is no text field of its own.
  if ((!line && !plain && !rich) || qobject_cast<QComboBox*>(w->parentWidget())) return;
  // After the event that brought the focus: a mouse press places the caret once the
  // focus has arrived, and would undo a selection made now.
  QPointer<QWidget> box(w);
  QTimer::singleShot(0, w, [box, line, plain, rich] {
    if (!box || !box->hasFocus()) return;
    if (line) line->selectAll();
    if (plain) plain->selectAll();
    if (rich) rich->selectAll();
  });
}

}  // namespace krt::ui
