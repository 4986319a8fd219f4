#pragma once
// Window geometry as the forms were laid out: in twips, 15 to a screen pixel. Controls
// carry their form's control names (`Text1(0)`, `cmdOK`) as object names, so code and
// tests find them by the names the forms use.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QListView>
#include <QWidget>
#include <type_traits>
#include <utility>

#include "common/ui/WholeRows.h"

namespace krt::ui {

constexpr int kTwipsPerPixel = 15;

// Twips to pixels, rounded to the nearest pixel (halves away from zero).
constexpr int Px(int twips) {
  return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}
inline QRect Twips(int left, int top, int width, int height) { return {Px(left), Px(top), Px(width), Px(height)}; }
inline QPoint TwipsPoint(int left, int top) { return {Px(left), Px(top)}; }
inline QSize TwipsSize(int width, int height) { return {Px(width), Px(height)}; }

// The name of a member of a control array: "Text1(0)".
inline QString IndexedName(const QString& name, int index) { return QStringLiteral("%1(%2)").arg(name).arg(index); }

// Creates a control of kind W on the parent with its control name and twip geometry.
// A width or height of 0 keeps the control's own size hint in that direction. A list
// keeps to whole rows (WholeRows.h).
template <class W, class... Args>
W* Place(QWidget* parent, const QString& name, int left, int top, int width = 0, int height = 0, Args&&... args) {
  auto* w = new W(std::forward<Args>(args)..., parent);
  w->setObjectName(name);
  QSize hint = w->sizeHint();
  w->setGeometry(Px(left), Px(top), width > 0 ? Px(width) : hint.width(), height > 0 ? Px(height) : hint.height());
  if constexpr (std::is_base_of_v<QListView, W>) KeepWholeRows(w);
  return w;
}

// Sets a fixed-size form's inner area (the size the form was laid out with), in twips.
inline void SetClientTwips(QWidget* form, int width, int height) { form->setFixedSize(TwipsSize(width, height)); }

// Moves a control by a distance in twips (an edition that drops a block moves the rest up).
inline void MoveByTwips(QWidget* w, int dx, int dy) { w->move(w->pos() + QPoint(Px(dx), Px(dy))); }

}  // namespace krt::ui
