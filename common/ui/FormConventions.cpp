/*
 * Creates a status bar along the form's bottom edge, placed once from the size the form has at the
 * call.
 */
#include "common/ui/FormConventions.h"

#include "common/ui/Twips.h"

namespace krt::ui {

QStatusBar* PlaceStatusBar(QWidget* form, int heightTwips) {
  auto* bar = new QStatusBar(form);
  bar->setObjectName(QStringLiteral("StatusBar1"));
  bar->setSizeGripEnabled(false);
  const int h = Px(heightTwips);
  bar->setGeometry(0, form->height() - h, form->width(), h);
  return bar;
}

}  // namespace krt::ui
