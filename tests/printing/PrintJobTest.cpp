// The print job on a recording device: printer lookup and its messages, the page set
// up, one page per waybill with no empty page after the last, and what a failure in
// the middle leaves.

#include <gtest/gtest.h>

#include "FakePrinters.h"
#include "PrintFixture.h"
#include "Waybills.h"
#include "printing/PrintJob.h"

namespace krt::test {
namespace {

using print::WaybillPrintJob;

// Each test starts from three stored waybills: record 1 of kind 0 with one line, record 2 of kind
// 1 and record 3 of kind 3. The sender is in mode 1, so the sender defaults are what prints, not
// the requester.
struct JobTest : ::testing::Test {
  void SetUp() override {
    fx.s.SetOperator(&op);
    catalog.printers["Office-Laser"] = {{Paper("iso_a4_210x297mm", 8.27, 11.69, 423)}, {{"auto", "Auto"}, {"manual", "Manual"}}, true};
    catalog.printers["Label"] = {};
    // Stored with trailing blanks on purpose of the lookup: the job still has to open
    // "Office-Laser", the name the catalogue knows.
    fx.SetPrinter(0, "Office-Laser  ");
    fx.SetPrinter(1, "Office-Laser");
    fx.Store(1, FullHead(0), {FixtureLine("りんご", "")});
    fx.Store(2, FullHead(1));
    fx.Store(3, FullHead(3));
    fx.SetSender(FixtureSender(1), FixtureShops());
  }
  // Keeps the text operations only, in drawing order, so two pages can be compared without their
  // marks.
  std::vector<std::string> Texts(const print::PageOps& ops) {
    std::vector<std::string> out;
    for (const auto& op : ops)
      if (op.kind == print::PageOp::kText) out.push_back(op.text);
    return out;
  }

  PrintFixture fx;
  ScriptedOperator op;
  FakeCatalog catalog;
  RecordingDevice device;
};

// The stored name is trimmed before the lookup and then compared with case: "Office-Laser   " is
// found, "office-laser" is not. The message quotes the trimmed name, so "  Gone  " is reported as
// Gone. An empty name has a message of its own but the same failure code.
TEST_F(JobTest, PrinterNamesAndTheirMessages) {
  struct Case {
    const char* stored;
    bool found;
    const char* message;
  } cases[] = {
      {"Office-Laser   ", true, ""},
      {"office-laser", false,
       "現在選択されているプリンタ office-laser の情報がこのPCに存在しません。\r\n印刷設定画面を開きプリンタを登録しなおしてください。"},
      {"  Gone  ", false,
       "現在選択されているプリンタ Gone の情報がこのPCに存在しません。\r\n印刷設定画面を開きプリンタを登録しなおしてください。"},
      {"", false, "印刷に使用するプリンタが選択されていません。\r\n印刷設定画面を開きプリンタを登録してください。"},
  };
  for (const Case& c : cases) {
    op.Clear();
    fx.SetPrinter(0, c.stored);
    // The printer record is written before Load, which reads the settings, so each case needs its
    // own job.
    WaybillPrintJob job(fx.s, device, &catalog);
    ASSERT_TRUE(job.Load(0));
    int failure = 0;
    EXPECT_EQ(job.Begin(failure), c.found) << c.stored;
    EXPECT_EQ(failure, c.found ? 0 : print::kPrinterMissing) << c.stored;
    EXPECT_EQ(op.Texts(), c.found ? std::vector<std::string>{} : std::vector<std::string>{c.message}) << c.stored;
  }
}

TEST_F(JobTest, ARefusingPrinterFailsWithoutAMessage) {
  // The catalogue knows the printer, so the lookup succeeds and the failure can only come from the
  // device. That is what separates kPrinterRefused from kPrinterMissing.
  device.refuse = true;
  WaybillPrintJob job(fx.s, device, &catalog);
  ASSERT_TRUE(job.Load(0));
  int failure = 0;
  EXPECT_FALSE(job.Begin(failure));
  EXPECT_EQ(failure, print::kPrinterRefused);
  EXPECT_TRUE(op.Shown().empty());
  EXPECT_FALSE(job.PrintRecord(1)) << "nothing prints on a job that did not begin";
}

TEST_F(JobTest, TwoWaybillsMakeTwoPagesOfOneDocumentAndNoEmptyThird) {
  WaybillPrintJob job(fx.s, device, &catalog);
  ASSERT_TRUE(job.Load(0));
  int failure = 0;
  ASSERT_TRUE(job.Begin(failure));
  EXPECT_TRUE(device.docs.empty()) << "nothing reaches the spooler before something is drawn";
  // The same record is printed twice, so both pages must carry equal texts. A difference would
  // mean that state of the first page leaked into the second.
  ASSERT_TRUE(job.PrintRecord(1));
  ASSERT_TRUE(job.PrintRecord(1));
  ASSERT_TRUE(job.End());
  ASSERT_EQ(device.docs.size(), 1u);
  ASSERT_EQ(device.docs[0].pages.size(), 2u);
  EXPECT_TRUE(device.docs[0].sent);
  EXPECT_EQ(Texts(device.docs[0].pages[0]), Texts(device.docs[0].pages[1]));
  const auto texts = Texts(device.docs[0].pages[0]);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "発"), texts.end()) << "the sender defaults of KANRI record 40";
  // The page: the waybill's 8 x 4.5 inches, grown twip by twip (at most 21) until the
  // printable area reaches it.
  EXPECT_DOUBLE_EQ(device.opened[0].width, 8.0);
  EXPECT_DOUBLE_EQ(device.opened[0].height, 4.5);
  EXPECT_EQ(device.opened[0].printer, "Office-Laser");
}

// Sizes are in twips, 1440 to the inch: 8 x 4.5 inches is 11520 x 6480. With 15 twips lost, one
// first try, 15 steps of width and 15 of height make 31 tries and end at 11535 x 6495. With 40
// lost, both directions stop after 21 steps, at 11541 x 6501 after 43 tries.
TEST_F(JobTest, CustomPaperGrowsAtMost21Twips) {
  struct Case {
    double lost;
    std::pair<int, int> last;
    std::size_t tries;
  } cases[] = {
      {0, {11520, 6480}, 1},
      {15, {11535, 6495}, 1 + 15 + 15},
      {40, {11541, 6501}, 1 + 21 + 21},  // the area never reaches the form: the last size stays
  };
  for (const Case& c : cases) {
    RecordingDevice d;
    d.lostTwips = c.lost;
    print::FitCustomPaper(d, 8.0, 4.5);
    EXPECT_EQ(d.sizes.back(), c.last) << c.lost;
    EXPECT_EQ(d.sizes.size(), c.tries) << c.lost;
  }
}

TEST_F(JobTest, ResetPerWaybillSendsADocumentPerWaybill) {
  // Must come before Load. With the flag set, each PrintRecord closes its own document, so the two
  // waybills become two documents of one page instead of one document of two.
  fx.SetMainFont(0, 1);
  WaybillPrintJob job(fx.s, device, &catalog);
  ASSERT_TRUE(job.Load(0));
  int failure = 0;
  ASSERT_TRUE(job.Begin(failure));
  ASSERT_TRUE(job.PrintRecord(1));
  ASSERT_TRUE(job.PrintRecord(1));
  ASSERT_TRUE(job.End());
  ASSERT_EQ(device.docs.size(), 2u);
  for (const auto& d : device.docs) {
    EXPECT_EQ(d.pages.size(), 1u);
    EXPECT_TRUE(d.sent);
  }
}

TEST_F(JobTest, AnUnknownKindOrAMissingRecordPrintsNoPage) {
  WaybillPrintJob job(fx.s, device, &catalog);
  ASSERT_TRUE(job.Load(0));
  int failure = 0;
  ASSERT_TRUE(job.Begin(failure));
  // Record 3 exists but its kind has no layout to print, while record 99 was never stored. Both
  // fail without starting a document, so End has nothing to send and still succeeds.
  EXPECT_FALSE(job.PrintRecord(3)) << "kind 3";
  EXPECT_FALSE(job.PrintRecord(99)) << "no such record";
  EXPECT_TRUE(job.End());
  EXPECT_TRUE(device.docs.empty()) << "no blank page";
  // A job can begin again after End without another Load. This time a good page comes first, and
  // the failed record after it must not add a second page.
  ASSERT_TRUE(job.Begin(failure));
  EXPECT_TRUE(job.PrintRecord(1));
  EXPECT_FALSE(job.PrintRecord(3));
  EXPECT_TRUE(job.End());
  ASSERT_EQ(device.docs.size(), 1u);
  EXPECT_EQ(device.docs[0].pages.size(), 1u);
}

TEST_F(JobTest, AFailureWhileDrawingLeavesItsPageBehind) {
  WaybillPrintJob job(fx.s, device, &catalog);
  ASSERT_TRUE(job.Load(0));
  int failure = 0;
  ASSERT_TRUE(job.Begin(failure));
  // The device takes five operations and fails on the next, so the broken page holds exactly five.
  // Setting the value back to -1 lets the following waybill draw in full.
  device.failDrawAfter = 5;
  EXPECT_FALSE(job.PrintRecord(1));
  device.failDrawAfter = -1;
  EXPECT_TRUE(job.PrintRecord(1));
  EXPECT_TRUE(job.End());
  ASSERT_EQ(device.docs.size(), 1u);
  ASSERT_EQ(device.docs[0].pages.size(), 2u) << "the next waybill never prints over the broken one";
  EXPECT_EQ(device.docs[0].pages[0].size(), 5u);
}

TEST_F(JobTest, ASenderThatCannotBeReadPrintsNoPage) {
  WaybillPrintJob job(fx.s, device, &catalog);
  ASSERT_TRUE(job.Load(0));
  int failure = 0;
  ASSERT_TRUE(job.Begin(failure));
  // Closed after Begin has succeeded, so the failure shows that the sender is read while a record
  // prints and not kept from Load.
  CloseSlot(fx.s, slot::kKanri);  // the management file is gone from under the job
  EXPECT_FALSE(job.PrintRecord(1)) << "a waybill without its sender is no printed waybill";
  EXPECT_TRUE(job.End());
  EXPECT_TRUE(device.docs.empty());
}

TEST_F(JobTest, ADocumentTheSpoolerRefusesIsAFailure) {
  WaybillPrintJob job(fx.s, device, &catalog);
  ASSERT_TRUE(job.Load(0));
  int failure = 0;
  ASSERT_TRUE(job.Begin(failure));
  ASSERT_TRUE(job.PrintRecord(1));
  // Drawing has already succeeded here. The refusal shows only in the result of End, so a caller
  // may not count a waybill as printed before End returns true.
  device.failEnd = true;
  EXPECT_FALSE(job.End());
}

TEST_F(JobTest, AJobDroppedUnfinishedIsAborted) {
  {
    // The inner block destroys the job without End, and the destructor has to abort the open
    // document before the checks below.
    WaybillPrintJob job(fx.s, device, &catalog);
    ASSERT_TRUE(job.Load(0));
    int failure = 0;
    ASSERT_TRUE(job.Begin(failure));
    ASSERT_TRUE(job.PrintRecord(1));
  }
  ASSERT_EQ(device.docs.size(), 1u);
  EXPECT_TRUE(device.docs[0].aborted);
  EXPECT_FALSE(device.docs[0].sent);
}

TEST_F(JobTest, ImposedBinAndPaperByTheirStoredNumbers) {
  PaperBinRecord bins;
  bins.Set(PaperBinRecord::paperBin, 4);  // manual feed
  bins.Set(PaperBinRecord::setPaperBin, 1);
  bins.Set(PaperBinRecord::paperSize, 9);  // A4
  bins.Set(PaperBinRecord::setPaperSize, 1);
  // Record 42 holds the bin and paper of kind 0. The numbers count only while their flags are 1:
  // bin 4 becomes "manual" and paper 9 becomes the A4 sheet.
  fx.Kanri2(42, bins);
  WaybillPrintJob job(fx.s, device, &catalog);
  ASSERT_TRUE(job.Load(0));
  int failure = 0;
  ASSERT_TRUE(job.Begin(failure));
  EXPECT_EQ(device.opened.back().mediaSource, "manual");
  EXPECT_EQ(device.opened.back().media, "iso_a4_210x297mm");
  EXPECT_NEAR(device.opened.back().height, 11.69, 0.001);
  EXPECT_TRUE(device.sizes.empty()) << "an imposed paper keeps its own size";
  // Bin number 4 stays in the record, but with its flag off no media source is asked for. The
  // paper flag is still on, yet the waybill's own paper number leads back to the 4.5 inch form.
  // Load has to run again to see the change.
  bins.Set(PaperBinRecord::setPaperBin, 0);
  bins.Set(PaperBinRecord::paperSize, print::kWaybillPaperNumber);
  fx.Kanri2(42, bins);
  ASSERT_TRUE(job.Load(0));
  ASSERT_TRUE(job.Begin(failure));
  EXPECT_EQ(device.opened.back().mediaSource, "");
  EXPECT_DOUBLE_EQ(device.opened.back().height, 4.5);
}

TEST_F(JobTest, APdfFileNeedsNoPrinter) {
  fx.SetPrinter(0, "");
  // With a PDF path Begin skips the printer lookup, so neither the empty printer name nor the null
  // catalogue causes a message.
  WaybillPrintJob job(fx.s, device, nullptr);
  ASSERT_TRUE(job.Load(0));
  int failure = 0;
  ASSERT_TRUE(job.Begin(failure, "/tmp/out.pdf"));
  EXPECT_TRUE(op.Shown().empty());
  EXPECT_EQ(device.opened.back().pdfPath, "/tmp/out.pdf");
}

TEST_F(JobTest, SettingsOfAKindThatCannotBeReadAreKept) {
  WaybillPrintJob job(fx.s, device, &catalog);
  ASSERT_TRUE(job.Load(1));
  // A failed Load may not leave the settings half replaced: kind 1, loaded just before, stays in
  // force.
  EXPECT_FALSE(job.Load(3));
  EXPECT_EQ(job.Settings().kind, 1);
}

}  // namespace
}  // namespace krt::test
