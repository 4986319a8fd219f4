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
#include <QStandardPaths>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "PdfSupport.h"
#include "printing/CupsCatalog.h"
#include "printing/PrintFixture.h"
#include "printing/Waybills.h"
#include "printing/ui/WaybillPrinting.h"

namespace krt::test {
namespace {

namespace fs = std::filesystem;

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
  std::string Log() const { return ReadFileBytes(root_ + "/error_log"); }

  // A raw queue (the job arrives as the program made it) that writes into Out().
  bool AddRawQueue(const std::string& name) {
    QProcess lpadmin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", QString::fromStdString(Socket()));
    lpadmin.setProcessEnvironment(env);
    lpadmin.start("lpadmin", {"-p", QString::fromStdString(name), "-E", "-v", QString::fromStdString("capture:" + Out()),
                              "-m", "raw"});
    if (!lpadmin.waitForFinished(20000) || lpadmin.exitCode() != 0) {
      why_ = "lpadmin failed: " + lpadmin.readAllStandardError().toStdString();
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
  ASSERT_TRUE(cups.AddRawQueue("Waybill-Raw")) << cups.Why();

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
}

}  // namespace
}  // namespace krt::test
