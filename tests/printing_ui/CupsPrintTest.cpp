// A waybill printed on a real CUPS queue: the test starts a private scheduler (its own
// configuration folder and socket), makes a raw queue whose backend copies every job
// into a folder, prints a stored waybill to that queue by name and reads the job back.
// Where the scheduler cannot run on the machine the test is skipped and says why; the
// PDF tests still cover the Qt print path.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QStandardPaths>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <map>

#include "PdfSupport.h"
#include "support/PrivateCups.h"
#include "printing/CupsCatalog.h"
#include "printing/Spooler.h"
#include "printing/PrintFixture.h"
#include "printing/Waybills.h"
#include "printing/QueueProperties.h"
#include "printing/ui/PrintCheckDialog.h"
#include "printing/ui/PrintOptionsDialog.h"
#include "printing/ui/WaybillPrinting.h"

namespace krt::test {
namespace {

namespace fs = std::filesystem;

// The scheduler has to be up and the queue made before the catalogue is asked, as the printer is
// found by name among the queues CUPS reports. Missing tools or a scheduler that cannot start skip
// the test, while anything that goes wrong after that is a failure.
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
  // Mode 1 is stored here, so the sender defaults print. The mode 3 sender inside FixtureWaybill
  // is not used, since only its head and lines are stored below.
  fx.SetSender(FixtureSender(1), FixtureShops());
  const auto w = FixtureWaybill(0);
  fx.Store(1, w.head, {w.lines[0], w.lines[1]});
  // Prints and, if the queue took the document, sets the printed mark in the stored head. On
  // failure the last operator message explains why.
  ASSERT_TRUE(ui::PrintAndMarkWaybill(fx.s, 1)) << (op.Texts().empty() ? "" : op.Texts().back());

  const auto jobs = cups.Jobs(30000);
  ASSERT_EQ(jobs.size(), 1u) << cups.Log();
  EXPECT_EQ(PdfPages(jobs[0]), 1);
  // PDF sizes are in points, 72 to the inch: 8 x 72 = 576 and 4.5 x 72 = 324.
  EXPECT_EQ(PdfPageSize(jobs[0]), "576 x 324");
  // The words are joined with blanks and none of the wanted texts contains one, so each must lie
  // within a single word of the PDF. A text that is drawn character by character and not joined
  // again by the extraction would not be found.
  std::string all;
  for (const auto& word : PdfWords(jobs[0])) all += word.text + " ";
  for (const char* text : {"2024", "東京都千代田区", "山田太郎", "りんご", "10kg", "発送商店"})
    EXPECT_NE(all.find(text), std::string::npos) << text << " in " << all;
  // Read back from the file, because w.head is only the copy made before printing and never
  // receives the mark.
  WaybillHeadRecord h;
  ASSERT_TRUE(ReadWaybillHead(fx.s, 1, h));
  EXPECT_EQ(h.Get(WaybillHeadRecord::printed), 1);

  // The print check on the same queue measures the page Qt sets up and sends nothing.
  op.Clear();
  // Choices of the print check can outlast a dialog, so they are cleared to make the result
  // independent of tests that ran earlier.
  ui::PrintCheckDialog::ForgetChoices();
  {
    ui::PrintCheckDialog check(fx.s, 0, nullptr);
    QTest::mouseClick(check.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
  }
  EXPECT_EQ(op.Texts(), std::vector<std::string>{"設定項目は印刷範囲内に収まります。"});
  // Gives a wrongly sent job time to arrive. The count afterwards includes the first waybill, so 1
  // means nothing was added.
  QThread::msleep(500);
  EXPECT_EQ(cups.Jobs(0).size(), 1u) << "no second job";
}

// A one-page PDF made with Qt, as every print document is.
std::string SmallPdf(const std::string& path) {
  QPdfWriter writer(QString::fromStdString(path));
  QPainter painter(&writer);
  painter.drawText(100, 100, QStringLiteral("spooler test"));
  // Finishes the PDF while the path is still in this function's hands. The caller submits the file
  // at once and needs it complete.
  painter.end();
  return path;
}

// Counts the jobs of all users that are pending, held or printing on the queue. It asks the
// default CUPS connection, so the private scheduler must be running. An error comes back from CUPS
// as -1, which no expected count matches.
int ActiveJobs(const std::string& queue) {
  cups_job_t* jobs = nullptr;
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
  cupsFreeJobs(n, jobs);
  return n;
}

// Three documents must be turned away, each for a different cause, before one is accepted. Running
// them against the same scheduler lets the end of the test show that the failures left nothing
// behind.
TEST(CupsSpooler, EveryDocumentGetsTheQueuesAnswer) {
  PrivateCups cups;
  if (!cups.Ok()) GTEST_SKIP() << "no private CUPS scheduler on this machine: " << cups.Why();
  if (!cups.AddRawQueue("Open-Queue") || !cups.AddRawQueue("Closed-Queue"))
    GTEST_SKIP() << "the private scheduler takes no queue: " << cups.Why();
  // A rejecting queue still exists and is listed, so this case differs from the unknown queue name
  // below.
  ASSERT_TRUE(cups.Reject("Closed-Queue")) << cups.Why();
  TempDir dir;
  const std::string pdf = SmallPdf(dir / "doc.pdf");
  struct Case {
    const char* name;
    const char* queue;
    std::string path;
    bool accepted;
  } cases[] = {
      {"a queue that rejects jobs makes none", "Closed-Queue", pdf, false},
      {"a queue that does not exist", "No-Such-Queue", pdf, false},
      {"a document that cannot be read leaves no job behind", "Open-Queue", dir / "missing.pdf", false},
      {"an accepting queue takes the job", "Open-Queue", pdf, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer carries either a job number and no reason, or a reason and no acceptance. Both
    // halves are checked, because the operator's message is built from the reason.
    const print::SpoolAnswer a = print::SubmitDocument(c.queue, c.path, "spooler test", {});
    EXPECT_EQ(a.accepted, c.accepted) << a.reason;
    if (c.accepted) {
      EXPECT_GT(a.jobId, 0);
      EXPECT_TRUE(a.reason.empty()) << a.reason;
      continue;
    }
    EXPECT_FALSE(a.reason.empty());
    const std::string message = print::NotAcceptedMessage(c.queue, a);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // beginning of the text. The reason may follow anywhere after it.
    EXPECT_EQ(message.rfind(std::string("プリンタ ") + c.queue + " が印刷を受け付けませんでした。", 0), 0u) << message;
    EXPECT_NE(message.find(a.reason), std::string::npos) << message;
  }
  const auto jobs = cups.Jobs(30000);
  ASSERT_EQ(jobs.size(), 1u) << "only the accepted document arrives";
  EXPECT_EQ(PdfPages(jobs[0]), 1);
  // For the unreadable file the queue was willing, so a job could be created before the document
  // was found missing. Such a job would stay active and wait for data that never comes.
  EXPECT_EQ(ActiveJobs("Open-Queue"), 0) << "the half-made job was cancelled";
}

// A backend that fails every job, saying why as a backend does.
const char* const kJammedBackend =
    "#!/bin/sh\n"
    "if [ $# -eq 0 ]; then echo 'direct jammed \"Unknown\" \"Jammed\"'; exit 0; fi\n"
    "cat \"${6:--}\" > /dev/null\n"
    "echo 'ERROR: paper jam in the tractor' >&2\n"
    "exit 1\n";

// Creating a job and sending its data can both succeed and the print still fail, so SubmitDocument
// has to follow the job beyond that point. The cases fail at different moments: at the end of the
// document, in the filter, in the backend, and before any job exists. The stopped queue is the
// counterexample, where waiting is no failure.
TEST(CupsSpooler, AJobTheSchedulerGivesUpAfterTakingItIsNotAcceptedAndTheReasonIsTold) {
  PrivateCups cups;
  if (!cups.Ok()) GTEST_SKIP() << "no private CUPS scheduler on this machine: " << cups.Why();
  cups.AddBackend("jammed", kJammedBackend);
  // Scripts run by the scheduler report through standard error, where a line starting with ERROR:
  // becomes the state message of the printer. That text is what the operator must finally read.
  cups.AddFilter("failing-filter", "#!/bin/sh\necho 'ERROR: the form cannot be converted' >&2\nexit 1\n");
  const std::string capture = "capture:" + cups.Out();
  // Raster-Only declares a filter for CUPS raster data alone and is sent a PDF. Jammed-Queue needs
  // the abort-job policy, since other error policies keep a failed job for a retry or stop the
  // queue, and then a job would remain. Broken-Filter accepts PDF and passes it to the failing
  // script.
  if (!cups.AddQueue("Raster-Only", capture, OneFilterPpd("*cupsFilter: \"application/vnd.cups-raster 0 -\"")) ||
      !cups.AddQueue("Jammed-Queue", "jammed:/tractor", "", {"-o", "printer-error-policy=abort-job"}) ||
      !cups.AddQueue("Broken-Filter", capture, OneFilterPpd("*cupsFilter: \"application/pdf 0 failing-filter\"")) ||
      !cups.AddRawQueue("Closed-Queue") || !cups.AddRawQueue("Stopped-Queue"))
    GTEST_SKIP() << "the private scheduler takes no queue: " << cups.Why();
  // The reason given here is the text the operator has to see, and its Japanese characters must
  // survive the way through CUPS.
  ASSERT_TRUE(cups.Reject("Closed-Queue", "用紙交換中です")) << cups.Why();
  // Disabling stops the printing but not the accepting of jobs, the opposite of Reject.
  ASSERT_TRUE(cups.Tool("cupsdisable", {"Stopped-Queue"})) << cups.Why();
  TempDir dir;
  const std::string pdf = SmallPdf(dir / "doc.pdf");
  struct Case {
    const char* name;
    const char* queue;
    const char* told;  // what the operator is told beside the queue's name ("" accepted)
  } cases[] = {
      {"a document the scheduler refuses when it is finished", "Raster-Only", "document-format"},
      {"a backend that fails and the queue aborts the job", "Jammed-Queue", "paper jam in the tractor"},
      {"a filter that fails stops the job", "Broken-Filter", "the form cannot be converted"},
      {"a queue rejected with a reason", "Closed-Queue", "用紙交換中です"},
      {"a stopped queue keeps the job for later", "Stopped-Queue", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const print::SpoolAnswer a = print::SubmitDocument(c.queue, pdf, "spooler test", {});
    // Only the stopped queue comes this way. Its job is accepted and must still be there, waiting
    // for the queue to be enabled.
    if (!*c.told) {
      EXPECT_TRUE(a.accepted) << a.reason;
      EXPECT_EQ(ActiveJobs(c.queue), 1);
      continue;
    }
    EXPECT_FALSE(a.accepted);
    const std::string message = print::NotAcceptedMessage(c.queue, a);
    EXPECT_EQ(message.rfind(std::string("プリンタ ") + c.queue + " が印刷を受け付けませんでした。", 0), 0u) << message;
    EXPECT_NE(message.find(c.told), std::string::npos) << message << "\n" << cups.Log();
    // A job left behind would print once the fault is cleared, although the operator was told that
    // it was not accepted and may have printed the waybill again.
    EXPECT_EQ(ActiveJobs(c.queue), 0) << "no job is left to print later";
  }
}

// The printed mark may be set only when the queue has taken the document. Both ways of ending a
// document are tried, since with the reset flag it closes after each waybill and without it at the
// end of the job.
TEST(CupsPrint, AWaybillOnAQueueThatRejectsJobsStaysUnprintedAndTheMessageSaysSo) {
  PrivateCups cups;
  if (!cups.Ok()) GTEST_SKIP() << "no private CUPS scheduler on this machine: " << cups.Why();
  if (!cups.AddRawQueue("Waybill-Raw")) GTEST_SKIP() << "the private scheduler takes no queue: " << cups.Why();
  ASSERT_TRUE(cups.Reject("Waybill-Raw")) << cups.Why();
  // One document for the job, and one per waybill (the printer reset for each).
  for (uint8_t reset : {0, 1}) {
    SCOPED_TRACE(reset ? "reset per waybill" : "one document");
    // A new fixture for each turn gives an unprinted waybill and an operator without earlier
    // messages.
    PrintFixture fx;
    ScriptedOperator op;
    fx.s.SetOperator(&op);
    fx.SetPrinter(0, "Waybill-Raw");
    fx.SetMainFont(0, reset);
    fx.Store(1, FullHead(0));
    EXPECT_FALSE(ui::PrintAndMarkWaybill(fx.s, 1));
    // The queue's refusal and the remark that the waybill was not printed arrive together in one
    // message, not in two boxes one after the other.
    ASSERT_EQ(op.Texts().size(), 1u);
    const std::string text = op.Texts()[0];
    EXPECT_EQ(text.rfind("プリンタ Waybill-Raw が印刷を受け付けませんでした。\r\n", 0), 0u) << text;
    // The message has to be longer than its fixed closing text, and its last bytes have to equal
    // that text. Together with the check of the beginning this leaves room for the queue's reason
    // in between.
    EXPECT_GT(text.size(), std::string(ui::kWaybillNotPrinted).size());
    EXPECT_EQ(text.substr(text.size() - std::string(ui::kWaybillNotPrinted).size()), ui::kWaybillNotPrinted);
    WaybillHeadRecord h;
    ASSERT_TRUE(ReadWaybillHead(fx.s, 1, h));
    EXPECT_EQ(h.Get(WaybillHeadRecord::printed), 0);
  }
  // Covers both turns of the loop, as they share one scheduler.
  EXPECT_TRUE(cups.Jobs(500).empty());

  // Once the queue takes jobs again the same waybill prints and is marked.
  ASSERT_TRUE(cups.Accept("Waybill-Raw")) << cups.Why();
  // The data folder is new while the scheduler and its queue stay the same, so the only change
  // that matters is that the queue accepts again.
  PrintFixture fx;
  ScriptedOperator op;
  fx.s.SetOperator(&op);
  fx.SetPrinter(0, "Waybill-Raw");
  fx.Store(1, FullHead(0));
  EXPECT_TRUE(ui::PrintAndMarkWaybill(fx.s, 1)) << (op.Texts().empty() ? "" : op.Texts().back());
  WaybillHeadRecord h;
  ASSERT_TRUE(ReadWaybillHead(fx.s, 1, h));
  EXPECT_EQ(h.Get(WaybillHeadRecord::printed), 1);
  EXPECT_EQ(cups.Jobs(30000).size(), 1u);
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
    "*cupsFilter: \"application/pdf 0 -\"\n"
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

// A sheet printer that leaves a quarter inch at every edge: its papers, custom sizes
// within 15 x 22 inches, two resolutions, duplex and three paper sources.
const char* const kMarginPrinterPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"MARGINS.PPD\"\n"
    "*Manufacturer: \"Test\"\n"
    "*Product: \"(Test Margin Printer)\"\n"
    "*ModelName: \"Test Margin Printer\"\n"
    "*ShortNickName: \"Test Margin Printer\"\n"
    "*NickName: \"Test Margin Printer\"\n"
    "*PSVersion: \"(3010.000) 0\"\n"
    "*LanguageLevel: \"3\"\n"
    "*ColorDevice: False\n"
    "*DefaultColorSpace: Gray\n"
    "*FileSystem: False\n"
    "*Throughput: \"1\"\n"
    "*LandscapeOrientation: Plus90\n"
    "*TTRasterizer: Type42\n"
    "*cupsFilter: \"application/pdf 0 -\"\n"
    "*HWMargins: 18 18 18 18\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: Letter\n"
    "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
    "*PageSize Waybill/Waybill 8x4.5: \"<</PageSize[576 324]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageRegion\n"
    "*DefaultPageRegion: Letter\n"
    "*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
    "*PageRegion Waybill/Waybill 8x4.5: \"<</PageSize[576 324]>>setpagedevice\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: Letter\n"
    "*ImageableArea Letter/US Letter: \"18 18 594 774\"\n"
    "*ImageableArea Waybill/Waybill 8x4.5: \"18 18 558 306\"\n"
    "*DefaultPaperDimension: Letter\n"
    "*PaperDimension Letter/US Letter: \"612 792\"\n"
    "*PaperDimension Waybill/Waybill 8x4.5: \"576 324\"\n"
    "*VariablePaperSize: True\n"
    "*MaxMediaWidth: \"1080\"\n"
    "*MaxMediaHeight: \"1584\"\n"
    "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]>>setpagedevice\"\n"
    "*ParamCustomPageSize Width: 1 points 72 1080\n"
    "*ParamCustomPageSize Height: 2 points 72 1584\n"
    "*ParamCustomPageSize WidthOffset: 3 points 0 0\n"
    "*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
    "*ParamCustomPageSize Orientation: 5 int 0 0\n"
    "*OpenUI *Resolution/Resolution: PickOne\n"
    "*OrderDependency: 10 AnySetup *Resolution\n"
    "*DefaultResolution: 180dpi\n"
    "*Resolution 180dpi/180 DPI: \"<</HWResolution[180 180]>>setpagedevice\"\n"
    "*Resolution 360dpi/360 DPI: \"<</HWResolution[360 360]>>setpagedevice\"\n"
    "*CloseUI: *Resolution\n"
    "*OpenUI *Duplex/2-Sided Printing: PickOne\n"
    "*OrderDependency: 10 AnySetup *Duplex\n"
    "*DefaultDuplex: None\n"
    "*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
    "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true/Tumble false>>setpagedevice\"\n"
    "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>setpagedevice\"\n"
    "*CloseUI: *Duplex\n"
    "*OpenUI *InputSlot/Media Source: PickOne\n"
    "*OrderDependency: 10 AnySetup *InputSlot\n"
    "*DefaultInputSlot: Auto\n"
    "*InputSlot Auto/Automatic: \"<</ManualFeed false>>setpagedevice\"\n"
    "*InputSlot Manual/Manual Feed: \"<</ManualFeed true>>setpagedevice\"\n"
    "*InputSlot Tractor/Tractor Feed: \"<</ManualFeed false>>setpagedevice\"\n"
    "*CloseUI: *InputSlot\n"
    "*DefaultFont: Courier\n"
    "*Font Courier: Standard \"(002.004S)\" Standard ROM\n";

// Printing and choosing a paper treat the margins differently. The waybill is sent at full page
// size whatever the queue cannot reach, while the options accept a paper only if its margins allow
// the form.
TEST(CupsPrint, AQueueWithMarginsPrintsTheFullPageButOffersNoFittingPaper) {
  if (!ToolsThere()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) are not installed";
  PrivateCups cups;
  if (!cups.Ok()) GTEST_SKIP() << "no private CUPS scheduler on this machine: " << cups.Why();
  if (!cups.AddPpdQueue("Margin-Printer", kMarginPrinterPpd))
    GTEST_SKIP() << "the private scheduler takes no queue: " << cups.Why();
  PrintFixture fx;
  ScriptedOperator op;
  fx.s.SetOperator(&op);
  fx.SetPrinter(0, "Margin-Printer");
  fx.Store(1, FullHead(0));
  ASSERT_TRUE(ui::PrintStoredWaybill(fx.s, 1)) << (op.Texts().empty() ? "" : op.Texts().back());
  const auto jobs = cups.Jobs(30000);
  ASSERT_EQ(jobs.size(), 1u) << cups.Log();
  // With a quarter inch lost at each edge the printable area is 540 x 288 points. The page must
  // still measure 576 x 324, or the form would be shrunk or shifted.
  EXPECT_EQ(PdfPageSize(jobs[0]), "576 x 324");

  // The options see the margins the queue prints with: neither its own 8 x 4.5 inch
  // paper nor the custom waybill page fits, and the search leaves the number alone.
  print::CupsCatalog catalog;
  // The number stands for the custom waybill page, which this queue offers because its PPD allows
  // custom sizes from 72 to 1080 by 1584 points.
  const auto page = print::PaperOfNumber(catalog, "Margin-Printer", print::kWaybillPaperNumber);
  ASSERT_TRUE(page) << "the queue takes custom sizes";
  // Margins are in hundredths of a millimetre: 18 points are a quarter inch, 6.35 mm, so 635.
  EXPECT_EQ(page->left, 635);
  EXPECT_EQ(page->bottom, 635);
  std::string reason;
  // The left margin is 635 and not 0, and it is the one named in the reason although the other
  // edges have margins too.
  EXPECT_FALSE(print::CheckWaybillPaperForm(&*page, reason));
  EXPECT_EQ(reason, "設定用紙の左余白が「0」でありません。");
  EXPECT_EQ(print::FindWaybillPaper(catalog, "Margin-Printer", 0), 0);
  EXPECT_EQ(catalog.Resolution("Margin-Printer"), 180) << "the queue's default resolution";
}

// Works the printer properties window once it is shown: records what each box offers
// and shows, picks the given values and presses OK or キャンセル.
struct PropertiesHand {
  // Has to be called before the click that opens the window. The dialog then runs its own event
  // loop inside the click, and the timer fires there. The choices are captured by value because
  // the arguments are gone by then, but this object must still be alive.
  void Arm(std::map<QString, QString> pick, bool ok) {
    QTimer::singleShot(0, [this, pick, ok] {
      // If another window or none is open, the function leaves and seen stays false, which the
      // tests check first.
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d || d->objectName() != QStringLiteral("SFrm_PrinterProperties")) return;
      seen = true;
      // Offers and current values are recorded before anything is picked, so shown tells how the
      // window opened and not what the hand changed.
      for (auto* box : d->findChildren<QComboBox*>()) {
        QStringList values;
        for (int i = 0; i < box->count(); ++i) values << box->itemData(i).toString();
        offered[box->objectName()] = values;
        shown[box->objectName()] = box->currentData().toString();
      }
      // A box that does not exist is passed over. A value the box does not offer gives index -1,
      // which clears the selection.
      for (const auto& [name, value] : pick)
        if (auto* box = d->findChild<QComboBox*>(name)) box->setCurrentIndex(box->findData(value));
      // Closes the window, so that its event loop ends and the click that opened it returns to the
      // test.
      QTest::mouseClick(d->findChild<QPushButton*>(ok ? QStringLiteral("Cmd_OK") : QStringLiteral("Cmd_Cancel")),
                        Qt::LeftButton);
    });
  }
  bool seen = false;
  std::map<QString, QStringList> offered;
  std::map<QString, QString> shown;
};

// Reads the queue afresh on each call and so sees what was stored, not what a dialog holds. An
// option the queue does not have gives "?", which differs from all values expected here.
std::string CurrentProperty(const std::string& queue, const std::string& option) {
  std::vector<print::QueueProperty> properties;
  EXPECT_TRUE(print::ReadQueueProperties(queue, properties));
  for (const auto& p : properties)
    if (p.option == option) return p.current;
  return "?";
}

// Follows a choice the whole way: from the PPD to the window, from the window to the user's stored
// CUPS options, and from there to a job. The steps build on each other, so their order matters.
TEST(CupsPrint, ThePrinterPropertiesShowTheQueuesChoicesAndStoreThemForThisUser) {
  PrivateCups cups;
  if (!cups.Ok()) GTEST_SKIP() << "no private CUPS scheduler on this machine: " << cups.Why();
  if (!cups.AddPpdQueue("Margin-Printer", kMarginPrinterPpd))
    GTEST_SKIP() << "the private scheduler takes no queue: " << cups.Why();
  PrintFixture fx;
  ScriptedOperator op;
  fx.s.SetOperator(&op);
  fx.SetPrinter(0, "Margin-Printer");
  ui::PrintOptionsDialog options(fx.s, 0, nullptr);
  ASSERT_TRUE(options.CanOpen());
  auto* properties = options.findChild<QPushButton*>("Cmd_PPropaty");
  ASSERT_NE(properties, nullptr);

  PropertiesHand hand;
  // Only resolution and sides are changed. The paper source stays as the window showed it.
  hand.Arm({{"Cmb_Resolution", "360dpi"}, {"Cmb_Sides", "two-sided-long-edge"}}, true);
  QTest::mouseClick(properties, Qt::LeftButton);
  ASSERT_TRUE(hand.seen) << "a properties window of the printer opened";
  EXPECT_EQ(hand.offered["Cmb_Resolution"], QStringList({"180dpi", "360dpi"}));
  EXPECT_EQ(hand.shown["Cmb_Resolution"], QStringLiteral("180dpi"));
  EXPECT_EQ(hand.offered["Cmb_Sides"], QStringList({"one-sided", "two-sided-long-edge", "two-sided-short-edge"}));
  EXPECT_EQ(hand.shown["Cmb_Sides"], QStringLiteral("one-sided"));
  EXPECT_EQ(hand.offered["Cmb_MediaSource"], QStringList({"auto", "manual", "tractor"}));
  EXPECT_EQ(hand.shown["Cmb_MediaSource"], QStringLiteral("auto")) << "the driver's default bin";
  // A driver whose default is another of its bins shows that one.
  std::string tractorPpd = kMarginPrinterPpd;
  // The 23 characters replaced are exactly "*DefaultInputSlot: Auto". Only the default line
  // changes, and the list of bins stays the same, so the answer must come from that line.
  tractorPpd.replace(tractorPpd.find("*DefaultInputSlot: Auto"), 23, "*DefaultInputSlot: Tractor");
  ASSERT_TRUE(cups.AddPpdQueue("Tractor-Printer", tractorPpd)) << cups.Why();
  EXPECT_EQ(CurrentProperty("Tractor-Printer", "media-source"), "tractor");
  EXPECT_TRUE(hand.offered["Cmb_Media"].contains(QStringLiteral("na_letter_8.5x11in")));
  EXPECT_TRUE(op.Texts().empty());

  // Stored as this user's choices, where CUPS keeps them for every program.
  EXPECT_EQ(CurrentProperty("Margin-Printer", "sides"), "two-sided-long-edge");
  EXPECT_EQ(CurrentProperty("Margin-Printer", "printer-resolution"), "360dpi");
  // The PPD's default is 180, so 360 shows that the user's choice takes precedence over the
  // driver's.
  EXPECT_EQ(print::CupsCatalog().Resolution("Margin-Printer"), 360) << "marks are drawn at the chosen resolution";
  std::string stored;
  // CUPS keeps these options in the server folder for root and in the home folder for other users,
  // so both files are read and joined. Both variables must be set at this point, as a std::string
  // cannot be built from a null pointer.
  for (const std::string& file : {std::string(getenv("CUPS_SERVERROOT")) + "/lpoptions",
                                 std::string(getenv("HOME")) + "/.cups/lpoptions"})
    stored += ReadFileBytes(file);
  EXPECT_NE(stored.find("Margin-Printer"), std::string::npos) << stored;
  EXPECT_NE(stored.find("sides=two-sided-long-edge"), std::string::npos) << stored;

  // A cancelled window stores nothing.
  PropertiesHand again;
  // A second hand starts with seen false and empty records, so nothing from the first window can
  // satisfy the checks. It picks one-sided and then cancels.
  again.Arm({{"Cmb_Sides", "one-sided"}}, false);
  QTest::mouseClick(properties, Qt::LeftButton);
  ASSERT_TRUE(again.seen);
  EXPECT_EQ(again.shown["Cmb_Sides"], QStringLiteral("two-sided-long-edge")) << "the window shows the user's choice";
  EXPECT_EQ(CurrentProperty("Margin-Printer", "sides"), "two-sided-long-edge");

  // The next job to the queue carries the choice.
  fx.Store(1, FullHead(0));
  ASSERT_TRUE(ui::PrintStoredWaybill(fx.s, 1)) << (op.Texts().empty() ? "" : op.Texts().back());
  // This is the first job on the private scheduler, hence number 1. The attribute is read from the
  // job and not from the stored options, which proves that the choice was sent along.
  EXPECT_EQ(IppTextValue(cups.JobAttributes(1, "sides", 20000), "sides"), "two-sided-long-edge");
}

// Waybill settings store papers and bins as numbers while CUPS knows them by name. The test checks
// the numbering in one direction and then, through a print, the way back from number to name.
TEST(CupsPrint, APrintersPapersAndBinsKeepTheirStoredNumbersAndReachTheJob) {
  PrivateCups cups;
  if (!cups.Ok()) GTEST_SKIP() << "no private CUPS scheduler on this machine: " << cups.Why();
  if (!cups.AddPpdQueue("Form-Printer", kFormPrinterPpd))
    GTEST_SKIP() << "the private scheduler takes no queue: " << cups.Why();
  print::CupsCatalog catalog;
  std::vector<print::MediaInfo> papers;
  ASSERT_TRUE(catalog.Papers("Form-Printer", papers));
  // A map by number, so two papers given the same number would overwrite each other and the size
  // of 4 below would fail.
  std::map<int, std::string> numbered;
  for (const auto& p : print::NumberPapers(papers, std::nullopt)) numbered[p.number] = p.media.name;
  EXPECT_EQ(numbered[1], "na_letter_8.5x11in");
  EXPECT_EQ(numbered[9], "iso_a4_210x297mm");
  EXPECT_EQ(numbered.size(), 4u);
  // The 15-inch tractor paper is the widest that fits the waybill: 4.5 inches, no margins.
  const int found = print::FindWaybillPaper(catalog, "Form-Printer", 0);
  // Papers without a fixed number are counted from 257. Letter and A4 cannot be the answer,
  // because their left margin is 18 points. The 8 inch waybill paper would fit as well, but the
  // wider one is preferred.
  ASSERT_GE(found, 257);
  // Fifteen inches at 2540 hundredths of a millimetre each.
  EXPECT_EQ(print::PaperOfNumber(catalog, "Form-Printer", found)->width, 38100);
  std::vector<print::BinInfo> bins;
  ASSERT_TRUE(catalog.Bins("Form-Printer", bins));
  std::map<int, std::string> binNumbers;
  for (const auto& b : print::NumberBins(bins)) binNumbers[b.number] = b.bin.keyword;
  // Compared as a whole, so an additional or missing bin fails too. Auto and manual have fixed
  // numbers, and the tractor, which has none, gets 257.
  EXPECT_EQ(binNumbers, (std::map<int, std::string>{{7, "auto"}, {4, "manual"}, {257, "tractor"}}));

  // A job with the tractor bin and the tractor paper imposed by their stored numbers
  // asks the queue for both (the job's attributes as the scheduler keeps them).
  PrintFixture fx;
  ScriptedOperator op;
  fx.s.SetOperator(&op);
  fx.SetPrinter(0, "Form-Printer");
  PaperBinRecord imposed;
  // The tractor's number from the list above. Papers and bins are numbered separately, so the same
  // number may also belong to a paper.
  imposed.Set(PaperBinRecord::paperBin, 257);
  imposed.Set(PaperBinRecord::setPaperBin, 1);
  imposed.Set(PaperBinRecord::paperSize, found);
  imposed.Set(PaperBinRecord::setPaperSize, 1);
  fx.Kanri2(42, imposed);
  fx.Store(1, FullHead(0));
  ASSERT_TRUE(ui::PrintStoredWaybill(fx.s, 1)) << (op.Texts().empty() ? "" : op.Texts().back());
  const std::string attributes = cups.JobAttributes(1, "media-source", 20000);
  EXPECT_EQ(IppTextValue(attributes, "media-source"), "tractor");
  // The name is looked up again by its number, so the job has to ask for the very paper the search
  // found and not for a custom page of equal height.
  EXPECT_EQ(IppTextValue(attributes, "media"), print::PaperOfNumber(catalog, "Form-Printer", found)->name)
      << "the queue's name of the 15 x 4.5 inch paper";
}

}  // namespace
}  // namespace krt::test
