#pragma once
// Fonts as the records and forms name them ("ＭＳ ゴシック", "ＭＳ 明朝", ...). The names stay
// as stored; on screen and on paper each maps to an installed Japanese font through the
// one table here.

#include <QFont>
#include <QString>

namespace krt::ui {

struct FontSubstitute {
  const char* stored;     // the face name as records and forms hold it
  const char* installed;  // the installed family that stands in for it
};

// The substitution table: the full-width names the forms and records use, and the
// half-width ones a record edited elsewhere may hold.
inline constexpr FontSubstitute kFontSubstitutes[] = {
    {"ＭＳ ゴシック", "IPAGothic"},   {"ＭＳ 明朝", "IPAMincho"},   {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},    {"MS Gothic", "IPAGothic"}, {"MS Mincho", "IPAMincho"},
    {"MS PGothic", "IPAPGothic"},   {"MS PMincho", "IPAPMincho"},
};

// Registers the table with Qt's font matching; called once at start-up.
void InstallFontSubstitutes();

// The installed family that stands in for a stored name; names not in the table are
// returned as they are.
QString InstalledFamilyOf(const QString& stored);

// A font by its stored name and size in points. family() keeps the stored name; the
// font drawn is the table's stand-in.
QFont RecordFont(const QString& stored, double points, bool bold = false, bool underline = false);

}  // namespace krt::ui
