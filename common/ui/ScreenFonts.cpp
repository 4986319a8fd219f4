/*
 * Applies the one substitution table in two ways: registered with Qt for drawing, and searched
 * directly by exact name.
 */
#include "common/ui/ScreenFonts.h"

namespace krt::ui {

void InstallFontSubstitutes() {
  for (const FontSubstitute& f : kFontSubstitutes) {
    // Qt keeps each substitute once, however often this runs.
    QFont::insertSubstitution(QString::fromUtf8(f.stored), QString::fromUtf8(f.installed));
  }
}

QString InstalledFamilyOf(const QString& stored) {
  for (const FontSubstitute& f : kFontSubstitutes)
    if (stored == QString::fromUtf8(f.stored)) return QString::fromUtf8(f.installed);
  return stored;
}

QFont RecordFont(const QString& stored, double points, bool bold, bool underline) {
  QFont font(stored);
  // A font size must be above zero: 0 or -1 gives 9 points, 10.5 stays.
  font.setPointSizeF(points > 0 ? points : 9.0);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

}  // namespace krt::ui
