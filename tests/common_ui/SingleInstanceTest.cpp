// One running copy per program and program folder: a second copy, started as a process
// of its own, asks the first to come to the front and ends.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "InstanceChild.h"
#include "UiTestSupport.h"
#include "common/ui/SingleInstance.h"
#include "support/Planted.h"
#include "support/TempDir.h"

namespace krt::ui {
namespace {

using test::TempDir;

class SingleInstanceTest : public ::testing::Test {
 protected:
  QString Runtime() const { return QString::fromStdString(runtime.Path()); }
  QString Folder(const char* name) const {
    std::filesystem::create_directories(programs / name);
    return QString::fromStdString(programs / name);
  }
  // Starts a copy of the program "AdminSetup" from a folder in a process of its own.
  void StartCopy(QProcess& p, const char* mode, const QString& folder) {
    p.start(QCoreApplication::applicationFilePath(),
            {QString::fromLatin1(mode), Runtime(), QStringLiteral("AdminSetup"), folder});
    ASSERT_TRUE(p.waitForStarted(10000));
  }
  // Runs a second copy to its end; its exit code tells what it found.
  int SecondCopy(const QString& folder) {
    QProcess p;
    StartCopy(p, test::kSecondMode, folder);
    EXPECT_TRUE(Finished(p));
    return p.exitCode();
  }
  // The process may have ended while a signal was waited for.
  static bool Finished(QProcess& p) { return p.state() == QProcess::NotRunning || p.waitForFinished(20000); }
  std::string ReadLine(QProcess& p) {
    while (!p.canReadLine())
      if (!p.waitForReadyRead(10000)) return {};
    return p.readLine().trimmed().toStdString();
  }
  TempDir runtime, programs;
};

TEST_F(SingleInstanceTest, SecondCopyBringsTheFirstToTheFrontAndEnds) {
  SingleInstance first(QStringLiteral("AdminSetup"), Folder("bin"), Runtime());
  ASSERT_EQ(first.Claim(), SingleInstance::Start::kFirst);
  QWidget window;
  window.show();
  window.showMinimized();
  first.SetWindow(&window);
  QSignalSpy raised(&first, &SingleInstance::RaiseRequested);

  QProcess second;
  StartCopy(second, test::kSecondMode, Folder("bin"));
  ASSERT_TRUE(raised.wait(20000));
  ASSERT_TRUE(Finished(second));
  EXPECT_EQ(second.exitCode(), test::kExitOtherRuns);
  EXPECT_FALSE(window.isMinimized()) << "a minimised window is restored";
}

TEST_F(SingleInstanceTest, SameFolderThroughALinkIsTheSameProgramAndAnotherFolderIsAnother) {
  SingleInstance first(QStringLiteral("AdminSetup"), Folder("bin"), Runtime());
  ASSERT_EQ(first.Claim(), SingleInstance::Start::kFirst);
  std::filesystem::create_directory_symlink(programs / "bin", programs / "link");
  EXPECT_EQ(SecondCopy(QString::fromStdString(programs / "link")), test::kExitOtherRuns);
  EXPECT_EQ(SecondCopy(Folder("copy")), test::kExitFirst);
  // Another program of the suite in the same folder runs beside it.
  SingleInstance entry(QStringLiteral("WaybillEntry"), Folder("bin"), Runtime());
  EXPECT_EQ(entry.Claim(), SingleInstance::Start::kFirst);
}

TEST_F(SingleInstanceTest, LockOfACopyThatDiedIsTakenOver) {
  QProcess holder;
  StartCopy(holder, test::kHoldMode, Folder("bin"));
  ASSERT_EQ(ReadLine(holder), "held");
  EXPECT_EQ(SecondCopy(Folder("bin")), test::kExitOtherRuns);
  holder.kill();
  ASSERT_TRUE(Finished(holder));
  SingleInstance next(QStringLiteral("AdminSetup"), Folder("bin"), Runtime());
  ASSERT_TRUE(QFile::exists(next.LockPath())) << "the dead copy left its lock behind";
  EXPECT_EQ(next.Claim(), SingleInstance::Start::kFirst);
  QWidget window;
  next.SetWindow(&window);
  QSignalSpy raised(&next, &SingleInstance::RaiseRequested);
  QProcess second;
  StartCopy(second, test::kSecondMode, Folder("bin"));
  EXPECT_TRUE(raised.wait(20000)) << "the socket left behind was replaced";
  ASSERT_TRUE(Finished(second));
  EXPECT_EQ(second.exitCode(), test::kExitOtherRuns);
}

TEST_F(SingleInstanceTest, OfTwoCopiesStartedTogetherExactlyOneRuns) {
  QProcess one, two;
  StartCopy(one, test::kHoldMode, Folder("bin"));
  StartCopy(two, test::kHoldMode, Folder("bin"));
  std::vector<std::string> said{ReadLine(one), ReadLine(two)};
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, (std::vector<std::string>{"held", "refused"}));
  one.closeWriteChannel();
  two.closeWriteChannel();
  EXPECT_TRUE(Finished(one));
  EXPECT_TRUE(Finished(two));
}

TEST_F(SingleInstanceTest, TheRuleHoldsForTheWholeMachineNotPerUser) {
  // Two users' sessions differ in their runtime and home folders; the program folder,
  // and with it the per-PC files, is the same.
  TempDir userA, userB;
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(userA.Path()));
  SingleInstance first(QStringLiteral("AdminSetup"), Folder("bin"));
  EXPECT_TRUE(first.LockPath().startsWith(QString::fromStdString(programs / "bin/Data/."))) << first.LockPath().toStdString();
  ASSERT_EQ(first.Claim(), SingleInstance::Start::kFirst);
  QSignalSpy raised(&first, &SingleInstance::RaiseRequested);

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(userB.Path()));
  env.insert(QStringLiteral("HOME"), QString::fromStdString(userB.Path()));
  second.setProcessEnvironment(env);
  second.start(QCoreApplication::applicationFilePath(),
               {QString::fromLatin1(test::kSecondMode), QString(), QStringLiteral("AdminSetup"), Folder("bin")});
  ASSERT_TRUE(second.waitForStarted(10000));
  EXPECT_TRUE(raised.wait(20000)) << "and it asks the running copy to come to the front";
  ASSERT_TRUE(Finished(second));
  EXPECT_EQ(second.exitCode(), test::kExitOtherRuns) << "another user's copy of the same folder does not run";
  if (oldRuntime.isNull())
    qunsetenv("XDG_RUNTIME_DIR");
  else
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

// The socket's name must not be one another user of the machine can take first (and
// then listen in the program's place): it lies in a folder of the user's own.
TEST_F(SingleInstanceTest, TheSocketLiesInAFolderOfTheUsersOwnThatNobodyElseCanHaveMade) {
  TempDir tmp;
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QByteArray::fromStdString(tmp.Path()));
  const std::string own = tmp / ("krt-instance-" + std::to_string(::getuid()));
  {
    SingleInstance first(QStringLiteral("AdminSetup"), Folder("bin"));
    EXPECT_TRUE(first.SocketPath().startsWith(QString::fromStdString(own + "/"))) << first.SocketPath().toStdString();
    // A socket a copy that died left behind is cleaned away.
    std::filesystem::create_directories(own);
    test::WriteFileBytes(first.SocketPath().toStdString(), "stale");
    ASSERT_EQ(first.Claim(), SingleInstance::Start::kFirst);
    struct stat st;
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    ASSERT_EQ(::lstat(first.SocketPath().toStdString().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "listening in the stale one's place";
    QSignalSpy raised(&first, &SingleInstance::RaiseRequested);
    QProcess second;
    second.start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(test::kSecondMode), QString(), QStringLiteral("AdminSetup"), Folder("bin")});
    ASSERT_TRUE(second.waitForStarted(10000));
    EXPECT_TRUE(raised.wait(20000)) << "a later copy of the user reaches it";
    ASSERT_TRUE(Finished(second));
    EXPECT_EQ(second.exitCode(), test::kExitOtherRuns);
  }
  // The folder made first by someone else (here: open to all, or a link) is not used:
  // the program runs without a socket rather than listen where others could.
  for (int kind = 0; kind < 2; ++kind) {
    std::filesystem::remove_all(own);
    if (kind == 0) {
      std::filesystem::create_directories(own);
      ::chmod(own.c_str(), 0777);
    } else {
      std::filesystem::create_directories(tmp / "elsewhere");
      ::chmod((tmp / "elsewhere").c_str(), 0700);
      std::filesystem::create_directory_symlink(tmp / "elsewhere", own);
    }
    SingleInstance first(QStringLiteral("AdminSetup"), Folder("bin"));
    EXPECT_TRUE(first.SocketPath().isEmpty()) << kind;
    EXPECT_EQ(first.Claim(), SingleInstance::Start::kFirst) << kind;
    EXPECT_TRUE(std::filesystem::is_empty(kind == 0 ? own : tmp / "elsewhere")) << kind;
  }
  if (oldTmp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", oldTmp);
}

TEST_F(SingleInstanceTest, EndedCopyFreesTheProgram) {
  {
    SingleInstance first(QStringLiteral("AdminSetup"), Folder("bin"), Runtime());
    ASSERT_EQ(first.Claim(), SingleInstance::Start::kFirst);
  }
  EXPECT_EQ(SecondCopy(Folder("bin")), test::kExitFirst);
}

// Another user of the program folder puts something in the lock file's place: the copy
// is told its name and starts, without waiting on it, and nothing it leads to changes.
TEST_F(SingleInstanceTest, ALinkPipeOrDeviceInTheLockFilesPlaceIsToldAndNothingWaits) {
  TempDir outside;
  for (test::Plant plant : test::AllPlants()) {
    SCOPED_TRACE(test::PlantName(plant));
    SingleInstance copy(QStringLiteral("AdminSetup"), Folder("bin"), Runtime());
    const std::string lock = copy.LockPath().toStdString();
    const std::string victim = outside / "victim", inside = runtime / "inside";
    test::WriteFileBytes(victim, "private\n");
    test::WriteFileBytes(inside, "inside\n");
    if (!test::PlantAt(plant, lock, victim, inside)) continue;
    const auto before = test::StateOf(victim);
    test::RefusalLog log;
    test::TimeLimit limit(60);
    EXPECT_EQ(copy.Claim(), SingleInstance::Start::kFirst);
    EXPECT_TRUE(log.Told(lock, test::PlantWord(plant))) << (log.told.empty() ? "nothing told" : log.told[0].second);
    EXPECT_TRUE(test::StateOf(victim) == before);
    std::filesystem::remove_all(lock);
  }
}

TEST(BringToFrontTest, MinimisedIsRestoredOtherSizesAreKept) {
  QWidget minimised, maximised;
  minimised.showMinimized();
  maximised.showMaximized();
  SingleInstance::BringToFront(&minimised);
  SingleInstance::BringToFront(&maximised);
  EXPECT_FALSE(minimised.isMinimized());
  EXPECT_TRUE(minimised.isVisible());
  EXPECT_TRUE(maximised.isMaximized());
}

TEST(InstanceKeyTest, NameAndFolderHash) {
  const QString key = InstanceKey(QStringLiteral("Admin Setup/x"), QStringLiteral("/no/such/folder/"));
  EXPECT_TRUE(key.startsWith(QStringLiteral("AdminSetupx-"))) << key.toStdString();
  EXPECT_EQ(key.size(), QStringLiteral("AdminSetupx-").size() + 16);
  EXPECT_EQ(key, InstanceKey(QStringLiteral("Admin Setup/x"), QStringLiteral("/no/such//folder")));
  EXPECT_NE(key, InstanceKey(QStringLiteral("Admin Setup/x"), QStringLiteral("/no/such/other")));
}

}  // namespace
}  // namespace krt::ui
