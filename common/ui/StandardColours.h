#pragma once
// The back colours of entry fields: light yellow while a field has the focus, the
// system's text-field background otherwise, grey for fields that take no input.

#include <QColor>

namespace krt::ui {

QColor FocusBackColour();     // red 255, green 255, blue 192
QColor DisabledBackColour();  // red, green and blue 192
QColor NormalBackColour();    // the application palette's text-field background

}  // namespace krt::ui
