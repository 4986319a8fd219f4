// A name typed into the entry window through a real input method: IBus with Mozc under
// a virtual display, the keys sent as X key events. The test starts the display, a
// session bus and IBus of its own (with a home folder of its own), then runs this test
// program once more as the child that shows the window on that display and types; the
// child checks the reading filled and stored, the parent what the child reported.
//
// Mozc refuses to run as root, so under root the test is skipped; the suite's second
// test pass, as an ordinary user, runs it.

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../entry/EntryFixture.h"
#include "common/FileSets.h"
#include "common/ui/QtText.h"
#include "common/ui/Twips.h"
#include "entry/ui/WaybillEntryWindow.h"

namespace krt::test {

// Set by the parent for the child (main() looks at it).
constexpr const char* kChildVariable = "WS_REAL_IME_CHILD";

namespace {

constexpr const char* kFallback = "ｼﾞｼｮ";

// Runs a command to its end, the event loop going meanwhile; false on a failure.
bool RunTool(const QString& program, const QStringList& args, int timeoutMs = 10000) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(timeoutMs)) return false;
  QElapsedTimer clock;
  clock.start();
  while (p.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    p.waitForFinished(20);
  }
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Keys as the keyboard sends them. The input method takes them in order, so what
// follows waits only for the effect the test looks at.
bool Keys(const QStringList& args) {
  const bool ok = RunTool(QStringLiteral("xdotool"), args);
  QTest::qWait(300);
  return ok;
}

// Waits (the event loop going) until the field's text is no longer `before`.
bool Changed(QLineEdit* e, const QString& before, int timeoutMs = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (e->text() == before && clock.elapsed() < timeoutMs) QTest::qWait(50);
  return e->text() != before;
}

}  // namespace

// The child's part: the window on the real display, the name typed in two parts
// ("yamada", "nippon", each converted with Space and committed with Enter), Enter once
// more to leave the name, then the waybill registered. Prints what it found; 0 when
// the reading filled and stored is the typed one.
int RunRealInputMethodChild() {
  EntryHarness h;
  h.SetOption(0, 0);
  h.SetOption(55, 0);
  h.readings.readingAnswer = kFallback;
  Session& s = h.folder.s;
  s.files.SetPauseFunction([](int) {});
  CloseKanriFile2(s);
  CloseGoodsFileSet2(s);
  CloseCustomerFileSet2(s);
  CloseRequesterFileSet2(s);
  CloseWaybillFileSet2(s);
  ui::WaybillEntryWindow window(s, h.settings, h.readings, &h.dialogs);
  window.show();
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window, 10000)) {
    std::printf("the window did not become active\n");
    return 2;
  }
  auto* name = window.findChild<QLineEdit*>(ui::IndexedName(QStringLiteral("Txt_Kokyaku"), 1));
  auto* reading = window.findChild<QLineEdit*>(ui::IndexedName(QStringLiteral("Txt_Kokyaku"), 2));
  auto* goods = window.findChild<QLineEdit*>(ui::IndexedName(QStringLiteral("MText01"), 1));
  if (!name || !reading || !goods) return 2;
  name->setFocus(Qt::OtherFocusReason);
  QTest::qWait(500);
  bool ok = Keys({"type", "--delay", "80", "yamada"}) && Keys({"key", "space"}) && Keys({"key", "Return"});
  const QString first = Changed(name, QString()) ? name->text() : QString();
  ok = ok && Keys({"type", "--delay", "80", "nippon"}) && Keys({"key", "space"}) && Keys({"key", "Return"});
  Changed(name, first);
  const QString typed = name->text();
  ok = ok && Keys({"key", "Return"});
  Changed(reading, QString());
  const std::string filled = ui::U8(reading->text());
  std::printf("name [%s] reading [%s]\n", typed.toUtf8().constData(), filled.c_str());
  if (!ok) {
    std::printf("xdotool failed\n");
    return 2;
  }
  if (typed.isEmpty() || typed == QStringLiteral("yamadanippon")) {
    std::printf("the input method did not compose\n");
    return 3;
  }
  goods->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(goods, QStringLiteral("goods"));
  h.folder.op.Script(MsgAnswer::kYes);
  window.findChild<QPushButton*>(QStringLiteral("Cmd_Action(0)"))->click();
  WaybillHeadRecord head;
  if (!ReadSlotRecord(s, slot::kWaybillHead, 1, head)) {
    std::printf("nothing stored\n");
    return 1;
  }
  const std::string stored = head.Trimmed(WaybillHeadRecord::consigneeReading);
  std::printf("stored [%s]\n", stored.c_str());
  return filled == "ﾔﾏﾀﾞﾆｯﾎﾟﾝ" && stored == filled ? 0 : 1;
}

namespace {

// The processes of the parent's environment, ended by their ids at the end.
class ImeEnvironment {
 public:
  ~ImeEnvironment() { Stop(); }

  // Empty when everything runs; else why not.
  std::string Start() {
    home_ = std::filesystem::temp_directory_path() / ("ws-ime-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_ / ".config/mozc");
    std::filesystem::create_directories(home_ / "run");
    std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
    {
      // Mozc starts in its kana mode, not in direct input.
      std::ofstream config(home_ / ".config/mozc/ibus_config.textproto");
      config << "engines {\n  name : \"mozc-jp\"\n  longname : \"Mozc\"\n  layout : \"default\"\n"
                "  layout_variant : \"\"\n  layout_option : \"\"\n  rank : 80\n}\nactive_on_launch: True\n";
    }
    env_ = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString(home_.string());
    env_.insert("HOME", home);
    env_.insert("XDG_CONFIG_HOME", home + "/.config");
    env_.insert("XDG_CACHE_HOME", home + "/.cache");
    env_.insert("XDG_RUNTIME_DIR", home + "/run");
    env_.remove("QT_QPA_PLATFORM");

    xvfb_.setProcessEnvironment(env_);
    xvfb_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    const QString display = FirstLine(xvfb_);
    if (display.isEmpty()) return "Xvfb did not start";
    env_.insert("DISPLAY", ":" + display);

    bus_.setProcessEnvironment(env_);
    bus_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    const QString address = FirstLine(bus_);
    if (address.isEmpty()) return "the session bus did not start";
    env_.insert("DBUS_SESSION_BUS_ADDRESS", address);

    ibus_.setProcessEnvironment(env_);
    ibus_.start(QStringLiteral("ibus-daemon"),
                {"--replace", "--panel=disable", "--emoji-extension=disable", "--config=disable"});
    if (!ibus_.waitForStarted(5000)) return "ibus-daemon did not start";
    // The daemon answers once it is up; then Mozc becomes the engine (the command that
    // sets it fails in its exit code also when it did, so the engine is asked back). On
    // a loaded machine that takes tens of seconds.
    QElapsedTimer clock;
    clock.start();
    QString engine;
    while (Ibus({"engine", "mozc-jp"}), !Ibus({"engine"}, &engine) || engine != QLatin1String("mozc-jp")) {
      if (clock.elapsed() > 90000) return "IBus did not take Mozc as its engine";
      QThread::msleep(200);
    }
    return {};
  }

  QProcessEnvironment Env() const { return env_; }

  void Stop() {
    if (ibus_.state() != QProcess::NotRunning) {
      Ibus({"exit"});
      ibus_.waitForFinished(3000);
    }
    // The Mozc server its engine started lives on by itself: ended by its id, known by
    // the home folder it was given.
    EndMozcServers();
    for (QProcess* p : {&ibus_, &bus_, &xvfb_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished();
      }
    }
    if (!home_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(home_, ec);
      home_.clear();
    }
  }

 private:
  static QString FirstLine(QProcess& p) {
    if (!p.waitForStarted(5000)) return {};
    QElapsedTimer clock;
    clock.start();
    while (!p.canReadLine() && clock.elapsed() < 10000 && p.state() == QProcess::Running) p.waitForReadyRead(200);
    return QString::fromUtf8(p.readLine()).trimmed();
  }
  bool Ibus(const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(QStringLiteral("ibus"), args);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return ok;
  }
  void EndMozcServers() {
    if (home_.empty()) return;
    const std::string mark = "HOME=" + home_.string();
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      const std::string pid = e.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream environ(e.path() / "environ", std::ios::binary);
      std::string entry;
      bool ours = false;
      while (std::getline(environ, entry, '\0'))
        if (entry == mark) ours = true;
      if (ours) ::kill(std::stoi(pid), SIGTERM);
    }
  }

  std::filesystem::path home_;
  QProcessEnvironment env_;
  QProcess xvfb_, bus_, ibus_;
};

TEST(RealInputMethod, ANameTypedThroughMozcReadsAsItWasComposed) {
  if (::geteuid() == 0) GTEST_SKIP() << "Mozc does not run as root; the test pass as an ordinary user types the name";
  for (const char* tool : {"Xvfb", "dbus-daemon", "ibus-daemon", "ibus", "xdotool"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      GTEST_SKIP() << tool << " is not installed (scripts/packages.txt lists it)";
  if (!std::filesystem::exists("/usr/lib/ibus-mozc/ibus-engine-mozc"))
    GTEST_SKIP() << "ibus-mozc is not installed (scripts/packages.txt lists it)";
  ImeEnvironment ime;
  const std::string why = ime.Start();
  if (!why.empty()) GTEST_SKIP() << "no input method could be started here: " << why;

  QProcess child;
  QProcessEnvironment env = ime.Env();
  env.insert(kChildVariable, "1");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("QT_IM_MODULE", "ibus");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {});
  ASSERT_TRUE(child.waitForStarted(5000));
  const bool ended = child.waitForFinished(90000);
  if (!ended) {
    child.kill();
    child.waitForFinished();
  }
  const std::string output = child.readAll().toStdString();
  std::printf("%s", output.c_str());  // what was typed, filled and stored
  ASSERT_TRUE(ended) << "the child did not end\n" << output;
  if (child.exitCode() == 3) GTEST_SKIP() << "Mozc took no keys under the virtual display\n" << output;
  EXPECT_EQ(child.exitCode(), 0) << output;
  EXPECT_NE(output.find("reading [ﾔﾏﾀﾞﾆｯﾎﾟﾝ]"), std::string::npos) << output;
}

}  // namespace
}  // namespace krt::test
