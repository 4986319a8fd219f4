// The start-up every program shares: session on the program folder, message boxes,
// the main window's caption as MessageTitle and the single-instance check.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <QWidget>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ui/Program.h"
#include "support/Planted.h"
#include "support/TempDir.h"

namespace krt::ui {
namespace {

// Several Program objects in one process stand in for several copies of a program. The first two
// live in the inner block, so both have ended before the third one asks whether it may run.
TEST(ProgramTest, StartUpWiresSessionOperatorFontsAndTheSingleInstanceRule) {
  test::TempDir folder;
  const QString oldName = QCoreApplication::applicationName();
  // The process id keeps two test runs on one machine from using the same program name.
  const QString name = QStringLiteral("KrtProgramTest%1").arg(::getpid());
  {
    Program program(name, QString::fromStdString(folder.Path()));
    EXPECT_EQ(program.Session().ProgramFolder(), folder.Path());
    EXPECT_EQ(&program.Session().Op(), &program.Operator());
    EXPECT_EQ(QCoreApplication::applicationName(), name);
    EXPECT_TRUE(QFont::substitutes(QStringLiteral("ＭＳ ゴシック")).contains(QStringLiteral("IPAGothic"), Qt::CaseInsensitive));

    // This call must come before the second Program is asked: the copy that asks first is the one
    // that may run, and it keeps that right as long as the object lives.
    ASSERT_FALSE(program.AnotherCopyRuns());
    QWidget window;
    window.setWindowTitle(QStringLiteral("AdminSetup"));
    // The caption is set first, because MessageTitle is expected to hold it as soon as the window
    // is handed over.
    program.SetMainWindow(&window);
    EXPECT_EQ(program.Session().MessageTitle, "AdminSetup");

    Program second(name, QString::fromStdString(folder.Path()));
    EXPECT_TRUE(second.AnotherCopyRuns());
  }
  Program again(name, QString::fromStdString(folder.Path()));
  EXPECT_FALSE(again.AnotherCopyRuns()) << "the first copy's end freed the program";
  QCoreApplication::setApplicationName(oldName);
}

// A pipe another user put in place of this PC's management file stopped every program
// before its first window; now the start goes on and the operator is told which file it
// is and why.
TEST(ProgramTest, APipeInPlaceOfThisPcsManagementFileIsToldAndNeverWaitedOn) {
  test::TempDir folder;
  std::filesystem::create_directories(folder / "Data");
  const std::string perPc = folder / "Data/KANRI2.KRT";
  // Opening a pipe for reading normally blocks until somebody opens it for writing, and nobody
  // does here, so a plain open during the start would hang.
  ASSERT_EQ(::mkfifo(perPc.c_str(), 0666), 0);
  QStringList shown;
  QTimer closer;
  // A message box runs its own event loop and holds up the start until it is answered, so the test
  // cannot close it from the next statement. The timer still fires inside that loop, notes the
  // text and presses Enter.
  QObject::connect(&closer, &QTimer::timeout, [&shown] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown << box->text();
      QTest::keyClick(box, Qt::Key_Return);
    }
  });
  closer.start(10);
  test::TimeLimit limit(60);
  Program program(QStringLiteral("KrtPipeTest%1").arg(::getpid()), QString::fromStdString(folder.Path()));
  EXPECT_FALSE(program.AnotherCopyRuns());
  // Exactly one box: the pipe is reported, and not a second time by a later step of the start.
  ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
  EXPECT_TRUE(shown[0].contains(QString::fromStdString(perPc))) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(QStringLiteral("名前付きパイプ"))) << shown[0].toStdString();
}

TEST(ProgramTest, QtsOwnDialogsAndButtonsSpeakJapanese) {
  test::TempDir folder;
  Program program(QStringLiteral("KrtProgramTest%1").arg(::getpid()), QString::fromStdString(folder.Path()));
  // translate gives the source text back when no translation is loaded, so a missing Japanese file
  // would show up here as "Cancel".
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "キャンセル");
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  // Only the start is compared, as a label may end in a shortcut such as (&N).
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
    // Records are 256 bytes long and counted from 1, so record n starts at (n - 1) * 256: record 3
    // at 512 and record 30 at 7424. The least size, 10340, reaches 100 bytes into record 41.
    ASSERT_GE(bytes.size(), 40u * 256 + 100) << "up to record 41";
    EXPECT_EQ(bytes.substr(2 * 256, 9), "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9") << "record 3: the main print font";
    EXPECT_EQ(static_cast<uint8_t>(bytes[29 * 256]), 127) << "record 30: no shift";
  }
  // A later start leaves what this PC chose since.
  {
    // Opening for both reading and writing keeps the file's content, where writing alone would
    // empty it. The block closes the stream, so the nine bytes are on disk before the next start.
    std::fstream io(perPc, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(2 * 256);
    io.write("IPAMincho", 9);
  }
  Program again(QStringLiteral("KrtPerPcTest%1").arg(::getpid()), QString::fromStdString(folder.Path()));
  // The file is made during this call on a first start, so without it the unchanged bytes below
  // would prove nothing.
  ASSERT_FALSE(again.AnotherCopyRuns());
  std::ifstream in(perPc, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(2 * 256, 9), "IPAMincho");
}

}  // namespace
}  // namespace krt::ui
