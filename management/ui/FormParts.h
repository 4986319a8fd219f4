#pragma once
// The pieces the administration program's forms are built from: controls placed by twips
// in the form's fonts, buttons that never act as a dialog's default, item lists whose
// rows line up at a tab stop, the filter of the number fields, and the fixed dialog
// every settings window is.

#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QString>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <functional>

#include "common/Session.h"
#include "common/ui/FormConventions.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"
#include "management/Outcome.h"

namespace krt::ui {

// The forms' fonts.
inline QFont Gothic(double points) { return RecordFont(QStringLiteral("ＭＳ ゴシック"), points); }
inline QFont PGothic(double points) { return RecordFont(QStringLiteral("ＭＳ Ｐゴシック"), points); }

// A control in its font; a width or height of 0 takes the size its text needs.
template <class W, class... Args>
W* PlaceIn(QWidget* parent, const QString& name, const QFont& font, int left, int top, int width, int height,
           Args&&... args) {
  W* w = Place<W>(parent, name, left, top, width, height, std::forward<Args>(args)...);
  w->setFont(font);
  const QSize hint = w->sizeHint();
  w->resize(width > 0 ? Px(width) : hint.width(), height > 0 ? Px(height) : hint.height());
  return w;
}

QLabel* PlaceLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font, int left, int top,
                   int width = 0, int height = 0);
// A frame with its caption on its top border, as the forms draw it, so the controls
// placed inside keep clear of the caption.
QGroupBox* PlaceFrame(QWidget* parent, const QString& name, const QString& caption, const QFont& font, int left,
                      int top, int width, int height, bool boldCaption = false);
// A button: Enter in a field of the dialog never presses it.
QPushButton* PlaceButton(QWidget* parent, const QString& name, const QString& text, const QFont& font, int left,
                         int top, int width, int height, const QString& toolTip = {});
QCheckBox* PlaceCheck(QWidget* parent, const QString& name, const QString& text, const QFont& font, int left, int top,
                      const QString& toolTip = {});

// Rows of the form "name<TAB>value" drawn with the value at a tab stop, as the forms'
// list boxes show them; the row's text keeps the tab.
class TabStopDelegate : public QStyledItemDelegate {
 public:
  // The stop in average character widths of the list's font.
  TabStopDelegate(int stopChars, QObject* parent) : QStyledItemDelegate(parent), stopChars_(stopChars) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int stopChars_;
};
// The list's tab stop as the forms set it: 40 dialog units.
void SetListTabStop(QListWidget* list);

// A tab strip whose captions do not fit its width draws its tabs closer together, and
// as a last resort shortens their captions, so that no tab hides behind scroll arrows.
void FitTabsToStrip(QTabWidget* tabs);

// Only the keys the number fields accept reach the field (the digits, and Enter,
// Backspace, Tab and Esc); pasted text is left to the field's check at Register.
void AcceptDigitKeysOnly(QWidget* field);

// Calls `onKey` with the virtual-key code of every function key pressed in the widget;
// a true result takes the key.
void WatchFunctionKeys(QWidget* w, std::function<bool(int virtualKey)> onKey);

// Enter (and the keypad's Enter) in the widget runs `action` and goes no further.
void OnEnter(QWidget* w, std::function<void()> action);

// Shows what a step has to say, through the session's operator.
void ShowOutcome(Session& s, const Outcome& outcome);

// The fixed dialog every settings window is: no minimise or maximise button, centred on
// its owner, modal, with the form's conventions and, when it has one, a status bar
// along its bottom edge.
class FixedDialog : public QDialog {
 public:
  FixedDialog(Session& s, const QString& name, const QString& caption, int widthTwips, int heightTwips,
              const QFont& font, QWidget* owner, int statusTwips = 315);

 protected:
  FormConventions& Form() { return *form_; }
  QStatusBar* Status() const { return status_; }

  Session& s_;

 private:
  QStatusBar* status_ = nullptr;
  std::unique_ptr<FormConventions> form_;
};

}  // namespace krt::ui
