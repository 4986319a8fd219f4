// Every program's Help menu shows the help page beside the programs in the suite's own
// help window, with its styles and pictures, and hands nothing to the desktop (a PC
// without a graphical browser would show nothing): each program starts on a
// demonstration data set in a program folder that holds the built help pages, its main
// window is made as the program makes it, and Help -> ヘルプ is chosen. The desktop is
// replaced by a recorder of the addresses.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QImage>
#include <QProcess>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>

#include "batchprint/ui/BatchPrintWindow.h"
#include "common/FileSets.h"
#include "common/IniFile.h"
#include "common/Operator.h"
#include "common/Session.h"
#include "common/ui/HelpWindow.h"
#include "support/Planted.h"
#include "entry/EntryProgram.h"
#include "entry/ui/WaybillEntryWindow.h"
#include "export/ExportProgram.h"
#include "export/ui/ExportWindow.h"
#include "handprint/ui/HandWaybillWindow.h"
#include "management/ui/AdminMainWindow.h"
#include "registration/ui/PartyWindow.h"
#include "tests/support/TempDir.h"

namespace krt::test {

class DesktopRecorder : public QObject {
  Q_OBJECT
 public:
  DesktopRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  ~DesktopRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QStringList opened;
 public slots:
  void Open(const QUrl& url) { opened << url.toString(); }
};

namespace {

namespace fs = std::filesystem;

// A program folder with the demonstration data set and the built help pages.
void MakeProgramFolder(const std::string& prog, int edition) {
  fs::create_directories(prog);
  ASSERT_TRUE(WriteIniString(prog + "/SysCommon.INI", "商品情報", "種類", std::to_string(edition)));
  ASSERT_TRUE(WriteIniString(prog + "/SysCommon.INI", "商品情報", "名称", "農園"));
  QProcess demo;
  demo.start(QStringLiteral(WS_HELP_DEMO_TOOL), {QString::fromStdString(prog)});
  ASSERT_TRUE(demo.waitForFinished(60000));
  ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
  fs::copy(std::string(WS_PROGRAM_DIR) + "/HELP", prog + "/HELP", fs::copy_options::recursive);
}

QAction* HelpPageItem(QMainWindow& w) {
  for (QAction* top : w.menuBar()->actions()) {
    if (!top->menu() || top->text() != QStringLiteral("ヘルプ(&H)")) continue;
    for (QAction* item : top->menu()->actions())
      if (item->text() == QStringLiteral("ヘルプ(&H)")) return item;
  }
  return nullptr;
}

struct Program {
  const char* name;
  int edition;
  std::function<std::unique_ptr<QMainWindow>(Session&)> start;
};

std::unique_ptr<QMainWindow> Export(Session& s, ExportLedger ledger) {
  if (!StartExportProgram(s, ledger)) return nullptr;
  return std::make_unique<ui::ExportWindow>(s, ledger);
}

std::unique_ptr<QMainWindow> Registration(Session& s, LedgerKind kind) {
  if (!ui::StartRegistrationProgram(s, kind)) return nullptr;
  return std::make_unique<ui::PartyWindow>(s, kind);
}

const Program kPrograms[] = {
    {"AdminSetup", 0, [](Session& s) { return std::make_unique<ui::AdminMainWindow>(s); }},
    {"WaybillEntry", 0,
     [](Session& s) -> std::unique_ptr<QMainWindow> {
       static entry::EntrySettings settings;
       static std::unique_ptr<entry::SuiteReadings> readings;
       if (!entry::StartEntryProgram(s, settings)) return nullptr;
       readings = std::make_unique<entry::SuiteReadings>(s.ProgramFolder(), settings.pcEntryOptions);
       return std::make_unique<ui::WaybillEntryWindow>(s, settings, *readings);
     }},
    {"WaybillPrint", 0,
     [](Session& s) -> std::unique_ptr<QMainWindow> {
       if (!ui::StartBatchPrintProgram(s)) return nullptr;
       return std::make_unique<ui::BatchPrintWindow>(s);
     }},
    {"HandWaybillPrint", 0,
     [](Session& s) -> std::unique_ptr<QMainWindow> {
       static entry::EntrySettings settings;
       static std::unique_ptr<entry::SuiteReadings> readings;
       if (!entry::StartEntryProgram(s, settings)) return nullptr;
       readings = std::make_unique<entry::SuiteReadings>(s.ProgramFolder(), settings.pcEntryOptions);
       return std::make_unique<ui::HandWaybillWindow>(s, settings, *readings);
     }},
    {"CustomerExport", 0, [](Session& s) { return Export(s, ExportLedger::kCustomer); }},
    {"SenderExport", 0, [](Session& s) { return Export(s, ExportLedger::kRequester); }},
    {"FarmExport", 1, [](Session& s) { return Export(s, ExportLedger::kFarm); }},
    {"GoodsExport", 0, [](Session& s) { return Export(s, ExportLedger::kGoods); }},
    {"WaybillExport", 0, [](Session& s) { return Export(s, ExportLedger::kWaybill); }},
    {"CustomerBook", 0, [](Session& s) { return Registration(s, LedgerKind::kCustomer); }},
    {"SenderBook", 0, [](Session& s) { return Registration(s, LedgerKind::kRequester); }},
    {"FarmBook", 1, [](Session& s) { return Registration(s, LedgerKind::kFarm); }},
    {"GoodsBook", 0, [](Session& s) { return Registration(s, LedgerKind::kGoods); }},
};

TEST(HelpMenu, EveryProgramsHelpMenuOpensTheHelpPageBesideThePrograms) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    const std::string prog = dir / p.name;
    MakeProgramFolder(prog, p.edition);
    Session s(prog);
    s.MessageTitle = p.name;
    ScriptedOperator op;
    s.SetOperator(&op);
    DesktopRecorder desktop;
    {
      std::unique_ptr<QMainWindow> window = p.start(s);
      ASSERT_NE(window, nullptr) << (op.Texts().empty() ? "" : op.Texts().back());
      QAction* help = HelpPageItem(*window);
      ASSERT_NE(help, nullptr) << "no ヘルプ -> ヘルプ menu item";
      help->trigger();
      EXPECT_TRUE(desktop.opened.isEmpty()) << desktop.opened.join(' ').toStdString();
      EXPECT_EQ(op.Texts(), std::vector<std::string>{});
      ui::HelpWindow* shown = ui::ShownHelpWindow();
      ASSERT_NE(shown, nullptr);
      EXPECT_TRUE(shown->isVisible());
      QTextBrowser* page = shown->Browser();
      EXPECT_EQ(page->source(), QUrl::fromLocalFile(QString::fromStdString(prog + "/HELP/HELP.HTM")));
      EXPECT_EQ(shown->windowTitle(), QStringLiteral("宅急便送り状 ヘルプ"));
      EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("はじめての日")));
      // Its pictures and styles, from the help folder beside the programs.
      const QVariant picture = page->document()->resource(QTextDocument::ImageResource, QUrl("images/AdminSetup.png"));
      EXPECT_TRUE(picture.isValid() && !picture.value<QImage>().isNull()) << "the page's picture";
      EXPECT_TRUE(page->document()->resource(QTextDocument::StyleSheetResource, QUrl("help.css")).isValid());
      // A second choice brings the same window to the front.
      help->trigger();
      EXPECT_EQ(ui::ShownHelpWindow(), shown);
      shown->close();
    }
    CloseAllSlots(s);
    s.SetOperator(nullptr);
  }
}

// What the page names is read by the one file rule: a picture that is a link to a file
// outside, or a style sheet that is a pipe, is neither followed nor waited on.
TEST(HelpMenu, ThePagesPicturesAndStylesAreNoLinksOrPipes) {
  TempDir dir;
  const std::string prog = dir / "AdminSetup";
  MakeProgramFolder(prog, 0);
  const std::string picture = prog + "/HELP/images/AdminSetup.png", css = prog + "/HELP/help.css";
  const std::string outside = dir / "outside.png";
  std::filesystem::copy_file(picture, outside);
  std::filesystem::remove(picture);
  std::filesystem::remove(css);
  ASSERT_EQ(::symlink(outside.c_str(), picture.c_str()), 0);
  ASSERT_EQ(::mkfifo(css.c_str(), 0666), 0);
  test::TimeLimit limit(60);
  ui::HelpWindow* shown = ui::ShowHelpWindow(QString::fromStdString(prog + "/HELP/HELP.HTM"));
  QTextBrowser* page = shown->Browser();
  EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("はじめての日")));
  const QVariant image = page->document()->resource(QTextDocument::ImageResource, QUrl("images/AdminSetup.png"));
  EXPECT_TRUE(!image.isValid() || image.value<QImage>().isNull()) << "the picture was read through a link";
  shown->close();
}

}  // namespace
}  // namespace krt::test

#include "HelpMenuTest.moc"
