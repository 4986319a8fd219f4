// The start-up every program shares: session on the program folder, message boxes,
// the main window's caption as MessageTitle and the single-instance check.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>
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

TEST(ProgramTest, QtsOwnDialogsAndButtonsSpeakJapanese) {
  test::TempDir folder;
  Program program(QStringLiteral("KrtProgramTest%1").arg(::getpid()), QString::fromStdString(folder.Path()));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "キャンセル");
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("いいえ")))
      << box.button(QMessageBox::No)->text().toStdString();
  // The folder chooser's own words.
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

TEST(ProgramTest, TheFirstStartOfAnyProgramMakesThisPcsManagementFileWithItsDefaults) {
  test::TempDir folder;
  const std::string perPc = folder / "Data/KANRI2.KRT";
  {
    Program program(QStringLiteral("KrtPerPcTest%1").arg(::getpid()), QString::fromStdString(folder.Path()));
    EXPECT_FALSE(std::filesystem::exists(perPc)) << "not before the single-instance rule";
    ASSERT_FALSE(program.AnotherCopyRuns());
    ASSERT_TRUE(std::filesystem::exists(perPc));
    std::ifstream in(perPc, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 40u * 256 + 100) << "up to record 41";
    EXPECT_EQ(bytes.substr(2 * 256, 9), "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9") << "record 3: the main print font";
    EXPECT_EQ(static_cast<uint8_t>(bytes[29 * 256]), 127) << "record 30: no shift";
  }
  // A later start leaves what this PC chose since.
  {
    std::fstream io(perPc, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(2 * 256);
    io.write("IPAMincho", 9);
  }
  Program again(QStringLiteral("KrtPerPcTest%1").arg(::getpid()), QString::fromStdString(folder.Path()));
  ASSERT_FALSE(again.AnotherCopyRuns());
  std::ifstream in(perPc, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(2 * 256, 9), "IPAMincho");
}

}  // namespace
}  // namespace krt::ui
