// The start-up every program shares: session on the program folder, message boxes,
// the main window's caption as MessageTitle and the single-instance check.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QWidget>
#include <unistd.h>

#include "common/ui/Program.h"
#include "support/TempDir.h"

namespace krt::ui {
namespace {

TEST(ProgramTest, StartUpWiresSessionOperatorFontsAndTheSingleInstanceRule) {
  test::TempDir folder;
  const QString oldName = QCoreApplication::applicationName();
  const QString name = QStringLiteral("KrtProgramTest%1").arg(::getpid());
  {
    Program program(name, QString::fromStdString(folder.Path()));
    EXPECT_EQ(program.Session().ProgramFolder(), folder.Path());
    EXPECT_EQ(&program.Session().Op(), &program.Operator());
    EXPECT_EQ(QCoreApplication::applicationName(), name);
    EXPECT_TRUE(QFont::substitutes(QStringLiteral("ＭＳ ゴシック")).contains(QStringLiteral("IPAGothic"), Qt::CaseInsensitive));

    ASSERT_FALSE(program.AnotherCopyRuns());
    QWidget window;
    window.setWindowTitle(QStringLiteral("AdminSetup"));
    program.SetMainWindow(&window);
    EXPECT_EQ(program.Session().MessageTitle, "AdminSetup");

    Program second(name, QString::fromStdString(folder.Path()));
    EXPECT_TRUE(second.AnotherCopyRuns());
  }
  Program again(name, QString::fromStdString(folder.Path()));
  EXPECT_FALSE(again.AnotherCopyRuns()) << "the first copy's end freed the program";
  QCoreApplication::setApplicationName(oldName);
}

}  // namespace
}  // namespace krt::ui
