/*
 * Supplies entry-field back colours: two are fixed values, the third is read from the application
 * palette at each call.
 */
#include "common/ui/StandardColours.h"

#include <QApplication>
#include <QPalette>

namespace krt::ui {

QColor FocusBackColour() { return QColor(255, 255, 192); }
QColor DisabledBackColour() { return QColor(192, 192, 192); }
QColor NormalBackColour() { return QApplication::palette().color(QPalette::Active, QPalette::Base); }

}  // namespace krt::ui
