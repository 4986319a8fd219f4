// Copies printed from the window onto a real CUPS queue of the test's own scheduler:
// the jobs arrive with their page count and the waybill page size, one job for all
// copies or one per copy by the reset setting, and a queue that refuses the job is
// told to the operator as a print that did not happen.

#include "HandWindowFixture.h"
#include "handprint/HandPrint.h"
#include "printing_ui/PdfSupport.h"
#include "support/PrivateCups.h"

namespace krt::test {
namespace {

struct HandCupsTest : HandWindowTest {
  void SetUp() override {
    if (!ToolsThere()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) are not installed";
    cups = std::make_unique<PrivateCups>();
    if (!cups->Ok()) GTEST_SKIP() << "no private CUPS scheduler on this machine: " << cups->Why();
    if (!cups->AddRawQueue("Hand-Raw")) GTEST_SKIP() << "the private scheduler takes no queue: " << cups->Why();
    PrinterRecord p;
    p.Set(PrinterRecord::deviceName, "Hand-Raw");
    ASSERT_EQ(PutSlotRecord(h.folder.s, slot::kKanri2, 2, p.Bytes()), kErrNone);
  }
  void TypeAndPrint(int n) {
    TypeInto(Edit("Txt_Kokyaku", 1), QStringLiteral("山田太郎"));
    TypeInto(Edit("MText01", 1), QStringLiteral("りんご"));
    copies = n;
    window->RunCommand(ui::WaybillEntryWindow::kPrint);
  }
  void ResetEachWaybill() {
    FontPaperRecord f;
    ASSERT_TRUE(ReadFontPaperRecord(h.folder.s, 3, f, kKanri2File));
    f.Set(FontPaperRecord::initialiseEachWaybill, 1);
    ASSERT_EQ(PutSlotRecord(h.folder.s, slot::kKanri2, 3, f.Bytes()), kErrNone);
  }
  std::vector<std::string> JobsArrived(std::size_t wanted) {
    std::vector<std::string> jobs = cups->Jobs(30000);
    for (int i = 0; i < 100 && jobs.size() < wanted; ++i) {
      QThread::msleep(100);
      jobs = cups->Jobs(0);
    }
    return jobs;
  }
  std::unique_ptr<PrivateCups> cups;
};

TEST_F(HandCupsTest, TwoCopiesArriveAsOneJobOfTwoWaybillPages) {
  Open();
  TypeAndPrint(2);
  EXPECT_EQ(h.folder.op.Texts(), std::vector<std::string>{hand::ConfirmPrintText(0, 2)});
  const auto jobs = JobsArrived(1);
  ASSERT_EQ(jobs.size(), 1u) << cups->Log();
  EXPECT_EQ(PdfPages(jobs[0]), 2);
  EXPECT_EQ(PdfPageSize(jobs[0]), "576 x 324");
  std::string all;
  for (const auto& word : PdfWords(jobs[0])) all += word.text;
  EXPECT_NE(all.find("山田太郎"), std::string::npos) << all;
}

TEST_F(HandCupsTest, WithResetPerWaybillEveryCopyIsAJobOfItsOwn) {
  ResetEachWaybill();
  Open();
  TypeAndPrint(2);
  const auto jobs = JobsArrived(2);
  ASSERT_EQ(jobs.size(), 2u) << cups->Log();
  for (const auto& job : jobs) {
    EXPECT_EQ(PdfPages(job), 1);
    EXPECT_EQ(PdfPageSize(job), "576 x 324");
  }
}

TEST_F(HandCupsTest, AQueueThatRefusesTheJobIsToldAndNothingArrives) {
  ASSERT_TRUE(cups->Reject("Hand-Raw")) << cups->Why();
  Open();
  TypeAndPrint(1);
  const auto texts = h.folder.op.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts.back().find(hand::kMsgNotPrinted), std::string::npos) << texts.back();
  EXPECT_NE(texts.back().find("Hand-Raw"), std::string::npos) << "the queue is named: " << texts.back();
  QThread::msleep(500);
  EXPECT_TRUE(cups->Jobs(0).empty());
}

}  // namespace
}  // namespace krt::test
