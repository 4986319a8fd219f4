#include "common/ui/ScreenFonts.h"

#include <QStringList>

namespace krt::ui {

void InstallFontSubstitutes() {
  for (const FontSubstitute& f : kFontSubstitutes) {
    const QString stored = QString::fromUtf8(f.stored);
    const QString installed = QString::fromUtf8(f.installed);
    if (!QFont::substitutes(stored).contains(installed)) QFont::insertSubstitution(stored, installed);
  }
}

QString InstalledFamilyOf(const QString& stored) {
  for (const FontSubstitute& f : kFontSubstitutes)
    if (stored == QString::fromUtf8(f.stored)) return QString::fromUtf8(f.installed);
  return stored;
}

QFont RecordFont(const QString& stored, double points, bool bold, bool underline) {
  QFont font(stored);
  font.setPointSizeF(points > 0 ? points : 9.0);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

}  // namespace krt::ui
