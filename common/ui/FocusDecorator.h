#pragma once
// What the focus shows in a window: the focused text box turns light yellow and takes
// its normal colour back when it loses the focus, and the focused control's tool tip
// stands in the status bar; a text box that gets the focus, by key or by mouse, selects
// its whole text. Text boxes (line edits, text edits, spin boxes) of the
// window take the colour; Colour() adds others, such as a combo box, and NoColour()
// leaves one out.

#include <QHash>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QStatusBar>
#include <QWidget>

namespace krt::ui {

class FocusDecorator : public QObject {
 public:
  FocusDecorator(QWidget* form, QStatusBar* status);

  void Colour(QWidget* w) { extra_.insert(w); excluded_.remove(w); }
  void NoColour(QWidget* w) { excluded_.insert(w); extra_.remove(w); }
  void SetStatusBar(QStatusBar* status) { status_ = status; }

 private:
  void OnFocusChanged(QWidget* old, QWidget* now);
  // The control a focus widget belongs to (an editable combo's line edit: the combo).
  static QWidget* ControlOf(QWidget* w);
  bool TakesColour(QWidget* w) const;
  void Paint(QWidget* w);
  void Restore(QWidget* w);
  // A text field that gets the focus selects its whole text.
  static void SelectWholeText(QWidget* w);

  QPointer<QWidget> form_;
  QPointer<QStatusBar> status_;
  QSet<QWidget*> extra_, excluded_, watched_;
  struct Saved {
    QPalette palette;
    bool ownPalette;
  };
  QHash<QWidget*, Saved> painted_;
};

}  // namespace krt::ui
