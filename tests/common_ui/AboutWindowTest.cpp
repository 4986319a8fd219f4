// The About window and the Help links: texts from "Version.INI" and the program's own
// version, the contact line, and the links handed to the desktop, never to a shell.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "UiTestSupport.h"
#include "common/IniFile.h"
#include "common/Settings.h"
#include "common/ui/AboutWindow.h"
#include "common/ui/HelpLinks.h"
#include "common/ui/HelpWindow.h"
#include "support/Planted.h"
#include "support/TempDir.h"

namespace krt::ui {

// Stands for the desktop: remembers the addresses it was asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  // Hooks the four schemes so that QDesktopServices::openUrl ends in Open instead of starting a
  // program. Qt finds the receiver by its name as text, so Q_OBJECT and the slots section are
  // needed for it to be called at all.
  UrlRecorder() {
    for (const char* scheme : {"file", "mailto", "http", "https"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
  }
  // Handlers hold for the whole process, not for one test, so they are given back here. The test
  // of a mail program that cannot start relies on no handler being left.
  ~UrlRecorder() override {
    for (const char* scheme : {"file", "mailto", "http", "https"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  QStringList opened;
 public slots:
  // The name must stay equal to the text "Open" given to setUrlHandler; the compiler does not
  // check the two against each other.
  void Open(const QUrl& url) { opened << url.toString(); }
};

namespace {

using test::TempDir;
using test::WriteFileBytes;

// Each test gets a new fixture and so its own folder: an ini file written by one test is not there
// for the next. The folder is declared before the session because the session's constructor takes
// its path.
class AboutWindowTest : public ::testing::Test {
 protected:
  // The three version numbers differ from each other, so an expected text shows which parts came
  // from the program and which from the ini file.
  AboutWindowTest() : session(dir.Path()) {
    session.Version = {7, 8, 9, "Copyright (C) 2026 Test Shop"};
    session.SetOperator(&op);
  }
  // Matches the whole object name, brackets and index included: "lblDisclaimer(1)" is one name,
  // not an element of an array.
  QLabel* LabelNamed(QWidget& w, const char* name) { return w.findChild<QLabel*>(QString::fromUtf8(name)); }
  TempDir dir;
  Session session;
  ScriptedOperator op;
};

// Each part falls back by itself. With Major=5, no Minor and Revision=abc, the first comes from
// the file and the other two from the session, giving 5.8.9.
TEST_F(AboutWindowTest, VersionPartsComeFromVersionIniOrFromTheProgram) {
  struct Case {
    const char* ini;  // nullptr: no file
    const char* expected;
  };
  // The third row holds the number rules: blanks after 12 are dropped, a Minor of 0 counts as
  // given and does not fall back to 8, and 2.5 is read as 2.
  const Case cases[] = {
      {nullptr, "バージョン 7.8.9"},
      {"[Version]\r\nMajor=5\r\nRevision=abc\r\n", "バージョン 5.8.9"},
      {"[Version]\r\nMajor=12  \r\nMinor=0\r\nRevision=2.5\r\n", "バージョン 12.0.2"},
      {"[Title]\r\nMajor=3\r\n", "バージョン 7.8.9"},  // another section's keys do not count
  };
  for (const Case& c : cases) {
    // Takes away the file of the case before, so that a row with nullptr really runs without one.
    // Removing a file that does not exist is no error here.
    std::filesystem::remove(dir / kVersionIni);
    if (c.ini) WriteFileBytes(dir / kVersionIni, c.ini);
    EXPECT_EQ(AboutVersionText(session), c.expected) << (c.ini ? c.ini : "(none)");
  }
}

// Builds one window without a support address and a second after the address is written, to
// compare the two states of the contact line. Major is the only usable part of the version file,
// hence 5.8.9.
TEST_F(AboutWindowTest, WindowShowsTitleVersionCopyrightAndContact) {
  WriteFileBytes(dir / kVersionIni, "[Version]\r\nMajor=5\r\nRevision=abc\r\n");
  session.MessageTitle = "AdminSetup";
  AboutWindow about(session, nullptr);
  EXPECT_EQ(about.objectName(), QStringLiteral("SFrm_About"));
  EXPECT_EQ(about.windowTitle(), QStringLiteral("AdminSetup のバージョン情報"));
  EXPECT_EQ(LabelNamed(about, "lblTitle")->text(), QStringLiteral("AdminSetup"));
  EXPECT_EQ(LabelNamed(about, "lblVersion")->text(), QStringLiteral("バージョン 5.8.9"));
  EXPECT_EQ(LabelNamed(about, "lblCopyright")->text(), QStringLiteral("Copyright (C) 2026 Test Shop"));
  // No support address is set up here: no made-up one stands in its place, and the
  // sentence that would lead to it is left out with it.
  EXPECT_EQ(LabelNamed(about, "lblDisclaimer(0)")->text(), QStringLiteral("ご利用ありがとうございます。"));
  // The window is never shown in this test, so isVisible would be false for every label.
  // isVisibleTo tells whether the label would appear once the window does.
  for (const char* name : {"lblDisclaimer(1)", "lblDisclaimer(2)", "lblDisclaimer(3)"})
    EXPECT_FALSE(LabelNamed(about, name)->isVisibleTo(&about)) << name;
  EXPECT_EQ(LabelNamed(about, "lblDisclaimer(2)")->text(), QString());
  WriteFileBytes(dir / kSysCommonIni, "[Support]\r\nMail=help@shop.example.jp\r\n");
  // A new window is needed, as the contact texts are checked as they stand right after
  // construction.
  AboutWindow withMail(session, nullptr);
  // With an address, the first label gains a second line that leads into the labels below it;
  // without one it ends after the thanks.
  EXPECT_EQ(LabelNamed(withMail, "lblDisclaimer(0)")->text(),
            QStringLiteral("ご利用ありがとうございます。\nご不明な点、ご要望がございましたら"));
  EXPECT_EQ(LabelNamed(withMail, "lblDisclaimer(1)")->text(), QStringLiteral("メールで "));
  EXPECT_EQ(LabelNamed(withMail, "lblDisclaimer(2)")->text(), QStringLiteral("help@shop.example.jp"));
  EXPECT_EQ(LabelNamed(withMail, "lblDisclaimer(3)")->text(), QStringLiteral(" までご連絡ください。"));
  for (const char* name : {"lblDisclaimer(1)", "lblDisclaimer(2)", "lblDisclaimer(3)"})
    EXPECT_TRUE(LabelNamed(withMail, name)->isVisibleTo(&withMail)) << name;
  EXPECT_EQ(about.findChild<QPushButton*>(QStringLiteral("cmdOK"))->text(), QStringLiteral("OK"));
  EXPECT_EQ(about.findChild<QWidget*>(QStringLiteral("cmdSysInfo")), nullptr);
  // At 15 twips to a pixel, 9120 / 15 = 608 and 2760 / 15 = 184.
  EXPECT_EQ(about.size(), QSize(608, 184));  // 9120 x 2760 twips
}

// A title of blanks only counts as no title; otherwise the caption would begin with two spaces.
TEST_F(AboutWindowTest, BlankMessageTitleGivesTheProgramName) {
  session.MessageTitle = "  ";
  AboutWindow about(session, nullptr);
  EXPECT_EQ(about.windowTitle(), QCoreApplication::applicationName() + QStringLiteral(" のバージョン情報"));
}

// A short and a long address are laid out in turn. The label after the address must start where
// the address ends, so a fixed position would fail for at least one of them.
TEST_F(AboutWindowTest, ContactLabelsFollowEachOtherWhateverTheAddressWidth) {
  for (const char* mail : {"a@b.jp", "customer.support.for.every.shop@mail.example.co.jp"}) {
    WriteFileBytes(dir / kSysCommonIni, std::string("[Support]\r\nMail=") + mail + "\r\n");
    AboutWindow about(session, nullptr);
    const QRect thanks = LabelNamed(about, "lblDisclaimer(0)")->geometry();
    const QRect byMail = LabelNamed(about, "lblDisclaimer(1)")->geometry();
    const QRect link = LabelNamed(about, "lblDisclaimer(2)")->geometry();
    const QRect contact = LabelNamed(about, "lblDisclaimer(3)")->geometry();
    EXPECT_EQ(LabelNamed(about, "lblDisclaimer(2)")->text(), QString::fromUtf8(mail));
    EXPECT_EQ(thanks.topLeft(), QPoint(8, 132));  // 120, 1980 twips
    EXPECT_EQ(byMail.left(), thanks.left());
    // Top plus height is used because QRect::bottom() gives the last row inside the rectangle, one
    // less than where the next label starts. The same holds for left plus width against right()
    // below.
    EXPECT_EQ(byMail.top(), thanks.top() + thanks.height());
    EXPECT_EQ(link.left(), byMail.left() + byMail.width()) << mail;
    EXPECT_EQ(contact.left(), link.left() + link.width()) << mail;
    EXPECT_EQ(link.top(), byMail.top());
    EXPECT_EQ(contact.top(), byMail.top());
    const QFont font = LabelNamed(about, "lblDisclaimer(1)")->font();
    // The label's text ends in a blank, which is measured here without it. A label no wider than
    // this would let the address touch the words before it.
    EXPECT_GT(byMail.width(), QFontMetrics(font).horizontalAdvance(QStringLiteral("メールで"))) << "the blank counts";
  }
}

// A window is built for each key because the first key closes it. open() returns at once, where
// exec() would wait and the key could never be sent.
TEST_F(AboutWindowTest, EnterAndEscCloseTheWindow) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    AboutWindow about(session, nullptr);
    about.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QTest::keyClick(&about, key);
    EXPECT_FALSE(about.isVisible()) << key;
  }
}

// In a mailto link, what follows a question mark is read as header fields. The second row is
// therefore refused whole, not cut at the mark: the label stays empty and hidden, and nothing is
// opened.
TEST_F(AboutWindowTest, MailLinkOpensAMailtoAddressOnlyForAPlainAddress) {
  UrlRecorder desktop;
  struct Case {
    const char* setting;
    const char* shown;
  };
  const Case cases[] = {
      {"help@shop.example.jp", "help@shop.example.jp"},
      {"help@shop.example.jp?attach=/etc/passwd", ""},  // a link must not carry fields
      {"", ""},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir / kSysCommonIni, std::string("[Support]\r\nMail=") + c.setting + "\r\n");
    // The recorder serves all rows, so what an earlier row opened must be forgotten before
    // counting.
    desktop.opened.clear();
    AboutWindow about(session, nullptr);
    QLabel* link = LabelNamed(about, "lblDisclaimer(2)");
    EXPECT_EQ(link->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    if (!*c.shown) {
      EXPECT_FALSE(link->isVisibleTo(&about));
      // Calls the opening function directly with the refused setting, since a hidden label cannot
      // be clicked by the operator. The check thus does not rest on the label alone.
      EXPECT_FALSE(OpenSupportMail(session, c.setting));
      EXPECT_TRUE(desktop.opened.isEmpty());
      continue;
    }
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(desktop.opened, QStringList{QStringLiteral("mailto:") + QString::fromUtf8(c.shown)});
    QTest::mouseClick(LabelNamed(about, "lblDisclaimer(3)"), Qt::LeftButton);  // the other labels do nothing
    EXPECT_EQ(desktop.opened.size(), 1);
  }
  // Refused addresses are passed over without a message, unlike a refused maker page, which shows
  // one.
  EXPECT_TRUE(op.Shown().empty());
}

// No UrlRecorder is made here, so the link goes to the platform's own way of opening it. The
// failure is expected to leave the operator without a message.
TEST_F(AboutWindowTest, AMailProgramThatCannotStartShowsNothing) {
  WriteFileBytes(dir / kSysCommonIni, "[Support]\r\nMail=help@shop.example.jp\r\n");
  AboutWindow about(session, nullptr);
  // No handler and no desktop tool to hand the link to.
  const QByteArray path = qgetenv("PATH");
  // With an empty search path no opener tool can be found by name, so the test does not start a
  // real mail program on the machine it runs on.
  qputenv("PATH", "");
  QTest::mouseClick(LabelNamed(about, "lblDisclaimer(2)"), Qt::LeftButton);
  // Put back before the check, as the environment belongs to the whole process and later tests use
  // it too.
  qputenv("PATH", path);
  EXPECT_EQ(op.Texts(), std::vector<std::string>{});
}

// First the page is absent: the call returns false and the message carries the full path. Then a
// second session with an odd folder name has the page, and it opens in the suite's own window.
TEST_F(AboutWindowTest, HelpPageOpensAsAFileOrTellsThatItIsMissing) {
  UrlRecorder desktop;
  session.MessageTitle = "AdminSetup";
  EXPECT_FALSE(OpenHelpPage(session));
  ASSERT_EQ(op.Shown().size(), 1u);
  EXPECT_EQ(op.Shown()[0].text, "ヘルプファイルが見つかりません。\r\n" + dir.Path() + "/HELP/HELP.HTM");
  EXPECT_EQ(op.Shown()[0].caption, "AdminSetup");
  EXPECT_TRUE(desktop.opened.isEmpty());

  // A folder name a shell would read as commands is only a file name here.
  Session odd(dir / "a b;$(touch x)");
  // Shares the operator with the first session, so the count of one message checked further down
  // also proves that the successful opening added none.
  odd.SetOperator(&op);
  std::filesystem::create_directories(dir / "a b;$(touch x)/HELP");
  WriteFileBytes(dir / "a b;$(touch x)/HELP/HELP.HTM", "<html></html>");
  EXPECT_TRUE(OpenHelpPage(odd));
  ASSERT_NE(ShownHelpWindow(), nullptr);
  // Compared as a URL built from a local path, which takes care of the blank, the semicolon and
  // the other special characters in the folder name.
  EXPECT_EQ(ShownHelpWindow()->Browser()->source(),
            QUrl::fromLocalFile(QString::fromStdString(dir / "a b;$(touch x)/HELP/HELP.HTM")));
  EXPECT_TRUE(desktop.opened.isEmpty()) << "shown by the suite, not handed to the desktop";
  EXPECT_EQ(op.Shown().size(), 1u);
  ShownHelpWindow()->close();
}

// Puts each kind of plant in the page's place and expects a refusal that names both the path and
// the kind. At the end a regular file at the same path opens, so the refusals were not due to the
// path.
TEST_F(AboutWindowTest, HelpPageIsHandedOnOnlyAsARegularFile) {
  UrlRecorder desktop;
  const std::string page = dir / "HELP/HELP.HTM";
  std::filesystem::create_directories(dir / "HELP");
  WriteFileBytes(dir / "outside.html", "<html>another user's page</html>");
  // Together with the file outside, this gives the plants one target beyond the help folder and
  // one within it.
  WriteFileBytes(dir / "HELP/inside.html", "<html></html>");
  for (test::Plant plant : test::AllPlants()) {
    SCOPED_TRACE(test::PlantName(plant));
    op.Clear();
    // A kind that cannot be made on this system is passed over instead of failing the test.
    if (!test::PlantAt(plant, page, dir / "outside.html", dir / "HELP/inside.html")) continue;
    // Opening something that is not a regular file can block, so the time is bounded.
    test::TimeLimit limit(20);
    EXPECT_FALSE(OpenHelpPage(session));
    ASSERT_EQ(op.Shown().size(), 1u);
    EXPECT_NE(op.Shown()[0].text.find(page), std::string::npos) << op.Shown()[0].text;
    EXPECT_NE(op.Shown()[0].text.find(test::PlantWord(plant)), std::string::npos) << op.Shown()[0].text;
    EXPECT_TRUE(desktop.opened.isEmpty());
  }
  // The last plant may still be there and may be a folder with content, which a plain remove would
  // not delete.
  std::filesystem::remove_all(page);
  WriteFileBytes(page, "<html></html>");
  op.Clear();
  EXPECT_TRUE(OpenHelpPage(session));
  EXPECT_TRUE(op.Shown().empty());
  ASSERT_NE(ShownHelpWindow(), nullptr);
  EXPECT_TRUE(ShownHelpWindow()->isVisible());
  ShownHelpWindow()->close();
}

// The address is handed on only for the two web schemes. A refused or empty setting shows one
// message, opens nothing and reads back as an empty address, so each row checks four results that
// must agree.
TEST_F(AboutWindowTest, MakerPageIsASettingOfHttpOrHttpsOnly) {
  UrlRecorder desktop;
  struct Case {
    const char* setting;
    bool opens;
  };
  const Case cases[] = {
      {"https://shop.example.jp/", true},
      {"http://shop.example.jp/help", true},
      {"file:///usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir / kSysCommonIni, std::string("[Support]\r\nWebPage=") + c.setting + "\r\n");
    desktop.opened.clear();
    op.Clear();
    EXPECT_EQ(OpenMakerPage(session), c.opens) << c.setting;
    EXPECT_EQ(desktop.opened.size(), c.opens ? 1 : 0) << c.setting;
    EXPECT_EQ(op.Shown().size(), c.opens ? 0u : 1u) << c.setting;
    EXPECT_EQ(MakerPageAddress(session), c.opens ? c.setting : "");
  }
}

}  // namespace
}  // namespace krt::ui

#include "AboutWindowTest.moc"
