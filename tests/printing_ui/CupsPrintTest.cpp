// A waybill printed on a real CUPS queue: the test starts a private scheduler (its own
// configuration folder and socket), makes a raw queue whose backend copies every job
// into a folder, prints a stored waybill to that queue by name and reads the job back.
// Where the scheduler cannot run on the machine the test is skipped and says why; the
// PDF tests still cover the Qt print path.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QStandardPaths>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <map>

#include "PdfSupport.h"
#include "printing/CupsCatalog.h"
#include "printing/PrintFixture.h"
#include "printing/Waybills.h"
#include "printing/ui/PrintCheckDialog.h"
#include "printing/ui/WaybillPrinting.h"

namespace krt::test {
namespace {

namespace fs = std::filesystem;

// The scheduler's tools lie in sbin, which an ordinary user's PATH often leaves out.
QString CupsTool(const char* name) {
  const QString found = QStandardPaths::findExecutable(name);
  return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/local/sbin", "/sbin"}) : found;
}

void WriteText(const std::string& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
  std::ofstream(path) << text;
  fs::permissions(path, perms);
}

// A scheduler of the test's own, stopped by its process id at the end.
class PrivateCups {
 public:
  PrivateCups() {
    root_ = dir_.Path();
    ::chmod(root_.c_str(), 0755);  // the scheduler's user must reach its folders
    for (const char* d : {"bin/backend", "spool", "cache", "state", "tmp", "out", "ppd"}) fs::create_directories(root_ + "/" + d);
    for (const char* d : {"out", "tmp", "spool"}) ::chmod((root_ + "/" + d).c_str(), 0777);
    if (!fs::is_directory("/usr/lib/cups/backend")) {
      Fail("no /usr/lib/cups (cups-daemon is not installed)");
      return;
    }
    for (const auto& e : fs::directory_iterator("/usr/lib/cups"))
      if (e.path().filename() != "backend") fs::create_symlink(e.path(), root_ + "/bin/" + e.path().filename().string());
    for (const auto& e : fs::directory_iterator("/usr/lib/cups/backend"))
      fs::create_symlink(e.path(), root_ + "/bin/backend/" + e.path().filename().string());
    WriteText(root_ + "/bin/backend/capture",
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
              "out=\"${DEVICE_URI#capture:}\"\n"
              "if [ $# -ge 6 ]; then cp \"$6\" \"$out/job-$1.prn\"; else cat > \"$out/job-$1.prn\"; fi\n"
              "chmod 644 \"$out/job-$1.prn\"\n",
              fs::perms(0755));
    const std::string allow = "  Order allow,deny\n  Allow all\n";
    WriteText(root_ + "/cupsd.conf", "Listen " + Socket() + "\nPort 0\nWebInterface No\nLogLevel warn\n<Location />\n" +
                                         allow + "</Location>\n<Location /admin>\n" + allow +
                                         "</Location>\n<Policy default>\n  <Limit All>\n" + allow +
                                         "  </Limit>\n</Policy>\n");
    WriteText(root_ + "/cups-files.conf", "ServerRoot " + root_ + "\nRequestRoot " + root_ + "/spool\nCacheDir " + root_ +
                                              "/cache\nStateDir " + root_ + "/state\nTempDir " + root_ +
                                              "/tmp\nAccessLog " + root_ + "/access_log\nErrorLog " + root_ +
                                              "/error_log\nPageLog " + root_ + "/page_log\nServerBin " + root_ +
                                              "/bin\n" + (::geteuid() == 0 ? "User lp\nGroup lp\n" : ""));
    const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/usr/local/sbin"});
    if (cupsd.isEmpty()) {
      Fail("cupsd is not installed (cups-daemon)");
      return;
    }
    daemon_.start(cupsd, {"-f", "-c", QString::fromStdString(root_ + "/cupsd.conf"), "-s",
                          QString::fromStdString(root_ + "/cups-files.conf")});
    if (!daemon_.waitForStarted(5000)) {
      Fail("cupsd did not start");
      return;
    }
    QElapsedTimer clock;
    clock.start();
    while (!fs::exists(Socket()) && daemon_.state() == QProcess::Running && clock.elapsed() < 10000) QThread::msleep(50);
    if (!fs::exists(Socket())) {
      Fail("cupsd did not open its socket: " + Log());
      return;
    }
    qputenv("CUPS_SERVER", QByteArray::fromStdString(Socket()));
    cupsSetServer(Socket().c_str());
    ok_ = true;
  }
  ~PrivateCups() {
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      if (!daemon_.waitForFinished(5000)) daemon_.kill();
      daemon_.waitForFinished(2000);
    }
  }

  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  std::string Socket() const { return root_ + "/cups.sock"; }
  std::string Out() const { return root_ + "/out"; }
  std::string Spool() const { return root_ + "/spool"; }
  std::string Log() const { return ReadFileBytes(root_ + "/error_log"); }

  // A raw queue (the job arrives as the program made it) that writes into Out().
  bool AddRawQueue(const std::string& name) {
    QProcess lpadmin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", QString::fromStdString(Socket()));
    lpadmin.setProcessEnvironment(env);
    lpadmin.start(CupsTool("lpadmin"), {"-p", QString::fromStdString(name), "-E", "-v", QString::fromStdString("capture:" + Out()),
                              "-m", "raw"});
    if (!lpadmin.waitForFinished(20000) || lpadmin.exitCode() != 0) {
      why_ = LpadminFailure(lpadmin);
      return false;
    }
    return true;
  }

  // A queue described by a PPD file of the test: its papers and bins as CUPS lists them.
  bool AddPpdQueue(const std::string& name, const std::string& ppd) {
    WriteText(root_ + "/" + name + ".ppd", ppd);
    QProcess lpadmin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", QString::fromStdString(Socket()));
    lpadmin.setProcessEnvironment(env);
    lpadmin.start(CupsTool("lpadmin"), {"-p", QString::fromStdString(name), "-E", "-v", QString::fromStdString("capture:" + Out()),
                              "-P", QString::fromStdString(root_ + "/" + name + ".ppd")});
    if (!lpadmin.waitForFinished(20000) || lpadmin.exitCode() != 0) {
      why_ = LpadminFailure(lpadmin);
      return false;
    }
    return true;
  }

  // The job files that have arrived, waiting up to the time for the first.
  std::vector<std::string> Jobs(int waitMs) const {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      std::vector<std::string> jobs;
      for (const auto& e : fs::directory_iterator(Out())) jobs.push_back(e.path().string());
      std::sort(jobs.begin(), jobs.end());
      if (!jobs.empty() || clock.elapsed() > waitMs) return jobs;
      QThread::msleep(100);
    }
  }

 private:
  void Fail(const std::string& why) { why_ = why; }
  static std::string LpadminFailure(QProcess& lpadmin) {
    if (lpadmin.error() == QProcess::FailedToStart) return "lpadmin could not be started (cups-client is not installed?)";
    return "lpadmin failed (exit " + std::to_string(lpadmin.exitCode()) + "): " + lpadmin.readAllStandardError().toStdString();
  }

  TempDir dir_;
  std::string root_;
  QProcess daemon_;
  bool ok_ = false;
  std::string why_;
};

TEST(CupsPrint, AWaybillPrintedOnARawQueueByNameArrivesAsOnePageOf8By4Point5Inches) {
  if (!ToolsThere()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) are not installed";
  PrivateCups cups;
  if (!cups.Ok()) GTEST_SKIP() << "no private CUPS scheduler on this machine: " << cups.Why();
  if (!cups.AddRawQueue("Waybill-Raw")) GTEST_SKIP() << "the private scheduler takes no queue: " << cups.Why();

  print::CupsCatalog catalog;
  const auto names = catalog.PrinterNames();
  ASSERT_NE(std::find(names.begin(), names.end(), "Waybill-Raw"), names.end());

  PrintFixture fx;
  ScriptedOperator op;
  fx.s.SetOperator(&op);
  fx.SetPrinter(0, "Waybill-Raw");
  fx.SetSender(FixtureSender(1), FixtureShops());
  const auto w = FixtureWaybill(0);
  fx.Store(1, w.head, {w.lines[0], w.lines[1]});
  ASSERT_TRUE(ui::PrintAndMarkWaybill(fx.s, 1)) << (op.Texts().empty() ? "" : op.Texts().back());

  const auto jobs = cups.Jobs(30000);
  ASSERT_EQ(jobs.size(), 1u) << cups.Log();
  EXPECT_EQ(PdfPages(jobs[0]), 1);
  EXPECT_EQ(PdfPageSize(jobs[0]), "576 x 324");
  std::string all;
  for (const auto& word : PdfWords(jobs[0])) all += word.text + " ";
  for (const char* text : {"2024", "東京都千代田区", "山田太郎", "りんご", "10kg", "発送商店"})
    EXPECT_NE(all.find(text), std::string::npos) << text << " in " << all;
  WaybillHeadRecord h;
  ASSERT_TRUE(ReadWaybillHead(fx.s, 1, h));
  EXPECT_EQ(h.Get(WaybillHeadRecord::printed), 1);

  // The print check on the same queue measures the page Qt sets up and sends nothing.
  op.Clear();
  ui::PrintCheckDialog::ForgetChoices();
  {
    ui::PrintCheckDialog check(fx.s, 0, nullptr);
    QTest::mouseClick(check.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
  }
  EXPECT_EQ(op.Texts(), std::vector<std::string>{"設定項目は印刷範囲内に収まります。"});
  QThread::msleep(500);
  EXPECT_EQ(cups.Jobs(0).size(), 1u) << "no second job";
}

// A form printer with letter, A4, the waybill paper, a 15-inch tractor paper and three
// paper sources.
const char* const kFormPrinterPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"WAYBILL.PPD\"\n"
    "*Manufacturer: \"Test\"\n"
    "*Product: \"(Test Printer)\"\n"
    "*ModelName: \"Test Form Printer\"\n"
    "*ShortNickName: \"Test Form Printer\"\n"
    "*NickName: \"Test Form Printer\"\n"
    "*PSVersion: \"(3010.000) 0\"\n"
    "*LanguageLevel: \"3\"\n"
    "*ColorDevice: False\n"
    "*DefaultColorSpace: Gray\n"
    "*FileSystem: False\n"
    "*Throughput: \"1\"\n"
    "*LandscapeOrientation: Plus90\n"
    "*TTRasterizer: Type42\n"
    "*cupsFilter: \"application/vnd.cups-postscript 0 -\"\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: Letter\n"
    "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*PageSize Waybill/Waybill 8x4.5: \"<</PageSize[576 324]>>setpagedevice\"\n"
    "*PageSize Wide/Tractor 15x4.5: \"<</PageSize[1080 324]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageRegion\n"
    "*DefaultPageRegion: Letter\n"
    "*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
    "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*PageRegion Waybill/Waybill 8x4.5: \"<</PageSize[576 324]>>setpagedevice\"\n"
    "*PageRegion Wide/Tractor 15x4.5: \"<</PageSize[1080 324]>>setpagedevice\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: Letter\n"
    "*ImageableArea Letter/US Letter: \"18 36 594 756\"\n"
    "*ImageableArea A4/A4: \"18 36 577 806\"\n"
    "*ImageableArea Waybill/Waybill 8x4.5: \"0 0 576 324\"\n"
    "*ImageableArea Wide/Tractor 15x4.5: \"0 0 1080 324\"\n"
    "*DefaultPaperDimension: Letter\n"
    "*PaperDimension Letter/US Letter: \"612 792\"\n"
    "*PaperDimension A4/A4: \"595 842\"\n"
    "*PaperDimension Waybill/Waybill 8x4.5: \"576 324\"\n"
    "*PaperDimension Wide/Tractor 15x4.5: \"1080 324\"\n"
    "*OpenUI *InputSlot/Media Source: PickOne\n"
    "*OrderDependency: 10 AnySetup *InputSlot\n"
    "*DefaultInputSlot: Auto\n"
    "*InputSlot Auto/Automatic: \"<</ManualFeed false>>setpagedevice\"\n"
    "*InputSlot Manual/Manual Feed: \"<</ManualFeed true>>setpagedevice\"\n"
    "*InputSlot Tractor/Tractor Feed: \"<</ManualFeed false>>setpagedevice\"\n"
    "*CloseUI: *InputSlot\n"
    "*DefaultFont: Courier\n"
    "*Font Courier: Standard \"(002.004S)\" Standard ROM\n";

TEST(CupsPrint, APrintersPapersAndBinsKeepTheirStoredNumbersAndReachTheJob) {
  PrivateCups cups;
  if (!cups.Ok()) GTEST_SKIP() << "no private CUPS scheduler on this machine: " << cups.Why();
  if (!cups.AddPpdQueue("Form-Printer", kFormPrinterPpd))
    GTEST_SKIP() << "the private scheduler takes no queue: " << cups.Why();
  print::CupsCatalog catalog;
  std::vector<print::MediaInfo> papers;
  ASSERT_TRUE(catalog.Papers("Form-Printer", papers));
  std::map<int, std::string> numbered;
  for (const auto& p : print::NumberPapers(papers, false)) numbered[p.number] = p.media.name;
  EXPECT_EQ(numbered[1], "na_letter_8.5x11in");
  EXPECT_EQ(numbered[9], "iso_a4_210x297mm");
  EXPECT_EQ(numbered.size(), 4u);
  // The 15-inch tractor paper is the widest that fits the waybill: 4.5 inches, no margins.
  const int found = print::FindWaybillPaper(catalog, "Form-Printer", 0);
  ASSERT_GE(found, 257);
  EXPECT_EQ(print::PaperOfNumber(catalog, "Form-Printer", found)->width, 38100);
  std::vector<print::BinInfo> bins;
  ASSERT_TRUE(catalog.Bins("Form-Printer", bins));
  std::map<int, std::string> binNumbers;
  for (const auto& b : print::NumberBins(bins)) binNumbers[b.number] = b.bin.keyword;
  EXPECT_EQ(binNumbers, (std::map<int, std::string>{{7, "auto"}, {4, "manual"}, {257, "tractor"}}));

  // A job with the tractor bin and the tractor paper imposed by their stored numbers
  // asks the queue for both (the job's attributes as the scheduler keeps them; the
  // job itself may fail for want of the queue's filters).
  PrintFixture fx;
  ScriptedOperator op;
  fx.s.SetOperator(&op);
  fx.SetPrinter(0, "Form-Printer");
  PaperBinRecord imposed;
  imposed.Set(PaperBinRecord::paperBin, 257);
  imposed.Set(PaperBinRecord::setPaperBin, 1);
  imposed.Set(PaperBinRecord::paperSize, found);
  imposed.Set(PaperBinRecord::setPaperSize, 1);
  fx.Kanri2(42, imposed);
  fx.Store(1, FullHead(0));
  ASSERT_TRUE(ui::PrintStoredWaybill(fx.s, 1)) << (op.Texts().empty() ? "" : op.Texts().back());
  std::string attributes;
  QElapsedTimer clock;
  clock.start();
  while (attributes.find("media-source") == std::string::npos && clock.elapsed() < 20000) {
    QThread::msleep(100);
    if (fs::exists(cups.Spool() + "/c00001")) attributes = ReadFileBytes(cups.Spool() + "/c00001");
  }
  // IPP attributes: a name, then a two-byte length and the value.
  auto value = [&](const std::string& name) {
    const std::size_t at = attributes.find(name);
    if (at == std::string::npos || at + name.size() + 2 > attributes.size()) return std::string();
    const std::size_t from = at + name.size();
    const std::size_t length = (static_cast<uint8_t>(attributes[from]) << 8) | static_cast<uint8_t>(attributes[from + 1]);
    return attributes.substr(from + 2, length);
  };
  EXPECT_EQ(value(std::string("\x00\x0c", 2) + "media-source"), "tractor");
  EXPECT_EQ(value(std::string("\x00\x05", 2) + "media"), "Wide") << "the PPD's name of the 15 x 4.5 inch paper";
}

}  // namespace
}  // namespace krt::test
