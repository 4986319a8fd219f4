// Twip geometry of the forms and the one substitution table of their fonts.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>

#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"

namespace krt::ui {
namespace {

// The halves are near 7.5 twips: 7 / 15 is 0.47 and gives 0, 8 / 15 is 0.53 and gives 1. Negative
// values mirror this, so -8 gives -1.
TEST(TwipsTest, FifteenTwipsToAPixelRoundedToTheNearest) {
  EXPECT_EQ(Twips(240, 240, 480, 480), QRect(16, 16, 32, 32));
  // 515 / 15 = 34.33 and 605 / 15 = 40.33 both round down, while 10035 and 1185 divide evenly.
  EXPECT_EQ(Twips(515, 605, 10035, 1185), QRect(34, 40, 669, 79));
  EXPECT_EQ(Px(7), 0);
  EXPECT_EQ(Px(8), 1);
  EXPECT_EQ(Px(-675), -45);
  EXPECT_EQ(Px(-8), -1);

  QWidget form;
  SetClientTwips(&form, 10260, 9000);
  auto* label = Place<QLabel>(&form, IndexedName(QStringLiteral("Label1"), 1), 515, 605, 1500, 240, QStringLiteral("氏名(&N):"));
  EXPECT_EQ(form.size(), QSize(684, 600));
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label1(1)")), label);
  EXPECT_EQ(label->geometry(), QRect(34, 40, 100, 16));
  EXPECT_EQ(label->text(), QStringLiteral("氏名(&N):"));
  MoveByTwips(label, 0, -675);
  // The move is relative: 40 pixels less 45 leaves -5, and the left edge stays.
  EXPECT_EQ(label->pos(), QPoint(34, -5));
}

// The font keeps the stored name, and only the drawing uses the installed family.
TEST(ScreenFontsTest, StoredNamesStayAndDrawWithTheInstalledJapaneseFonts) {
  InstallFontSubstitutes();
  struct Case {
    const char* stored;
    const char* installed;
  };
  const Case cases[] = {
      {"ＭＳ ゴシック", "IPAGothic"},
      {"ＭＳ 明朝", "IPAMincho"},
      {"ＭＳ Ｐゴシック", "IPAPGothic"},
  };
  for (const Case& c : cases) {
    const QString stored = QString::fromUtf8(c.stored);
    const QFont font = RecordFont(stored, 9.75);
    EXPECT_EQ(font.family(), stored);
    EXPECT_EQ(font.pointSizeF(), 9.75);
    EXPECT_EQ(InstalledFamilyOf(stored), QString::fromUtf8(c.installed));
    // The family drawn is the installed font's (under whichever of its names).
    EXPECT_EQ(QFontInfo(font).family(), QFontInfo(QFont(QString::fromUtf8(c.installed))).family()) << c.stored;
  }
  // Guards the loop above: were neither font installed, both sides there could fall back to the
  // same family and still agree.
  EXPECT_NE(QFontInfo(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9)).family(),
            QFontInfo(RecordFont(QStringLiteral("ＭＳ 明朝"), 9)).family());
  // A name outside the table passes unchanged.
  EXPECT_EQ(InstalledFamilyOf(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
}

}  // namespace
}  // namespace krt::ui
