// The batch run on a real CUPS queue of a private scheduler: a queue that rejects jobs
// gets no waybill marked and the operator is told the printer did not accept them;
// the same run on the queue taking jobs again prints and marks them.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "batchprint/BatchFixture.h"
#include "batchprint/BatchRun.h"
#include "batchprint/ui/BatchPrintWindow.h"
#include "common/RecordReaders.h"
#include "support/PrivateCups.h"

namespace krt::test {
namespace {

// One data folder with its own session, scripted operator and three unmarked waybills, so each run
// starts from the same state whatever an earlier run marked. The constructor stores printer and
// font settings first, because Run() builds its window on that session; Printed() then reads the
// marks back from the file instead of relying on the run's result.
struct QueueRun {
  explicit QueueRun(uint8_t resetEachWaybill, const std::string& queue = "Batch-Raw") {
    fx.s.SetOperator(&op);
    fx.SetPrinter(0, queue);
    fx.SetMainFont(0, resetEachWaybill);
    // The second key is the reception date, the item a new window starts on. It is the day Run()
    // types into both boxes, so all three waybills are selected.
    for (int r = 1; r <= 3; ++r) fx.Add({r, {"", "20240301", "", ""}, 0});
  }
  batch::RunResult Run() {
    ui::BatchPrintWindow w(fx.s);
    w.SetPromptHook([](const std::string&, const std::string&) { return true; });
    w.findChild<QLineEdit*>("Txt_Range(0)")->setText(QStringLiteral("2024/03/01"));
    w.findChild<QLineEdit*>("Txt_Range(1)")->setText(QStringLiteral("2024/03/01"));
    w.RunPrint();
    return w.LastRun();
  }
  std::vector<int> Printed() {
    std::vector<int> out;
    for (int r = 1; r <= 3; ++r) {
      // EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void.
      WaybillHeadRecord h;
      EXPECT_TRUE(ReadWaybillHead(fx.s, r, h));
      out.push_back(h.Get(WaybillHeadRecord::printed));
    }
    return out;
  }
  BatchFolder fx;
  ScriptedOperator op;
};

// Both cases meet the refusal on the first document. With reset 0 that document holds all three
// waybills, so the message ends by counting 3; with reset 1 it holds one, and the message ends by
// saying that the run breaks off.
TEST(BatchCups, AQueueThatRejectsJobsGetsNoWaybillMarked) {
  PrivateCups cups;
  if (!cups.Ok()) GTEST_SKIP() << "no private CUPS scheduler on this machine: " << cups.Why();
  if (!cups.AddRawQueue("Batch-Raw")) GTEST_SKIP() << "the private scheduler takes no queue: " << cups.Why();
  ASSERT_TRUE(cups.Reject("Batch-Raw")) << cups.Why();
  struct Case {
    const char* name;
    uint8_t reset;
    std::string tail;  // what the message says after the printer's refusal
  } cases[] = {
      {"one document for the kind", 0, std::string("\r\n3") + batch::kRefusedTail},
      {"a document per waybill stops at the first", 1, std::string("\r\n") + batch::kRunBreaksOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueueRun run(c.reset);
    const auto r = run.Run();
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.marked, 0);
    EXPECT_EQ(run.Printed(), (std::vector<int>{0, 0, 0}));
    ASSERT_EQ(run.op.Texts().size(), 1u) << "no 印刷が終了しました after the refusal";
    const std::string text = run.op.Texts()[0];
    // rfind with position 0 is a starts-with test. The text between this opening and the tail is
    // not compared here.
    EXPECT_EQ(text.rfind("プリンタ Batch-Raw が印刷を受け付けませんでした。\r\n", 0), 0u) << text;
    // Without this check a shorter text would make the subtraction below wrap round, and substr
    // would throw.
    ASSERT_GE(text.size(), c.tail.size());
    EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << text;
  }
  // Checked before the queue is opened again, so the three jobs counted at the end can come from
  // the last run alone.
  EXPECT_TRUE(cups.Jobs(500).empty());

  ASSERT_TRUE(cups.Accept("Batch-Raw")) << cups.Why();
  QueueRun run(1);
  const auto r = run.Run();
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(run.Printed(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(run.op.Texts(), (std::vector<std::string>{batch::kRunFinished}));
  // The jobs may show up later than Run() returns, so they are polled every 100 ms for up to 30 s;
  // the check after the loop decides.
  QElapsedTimer clock;
  clock.start();
  while (cups.Jobs(30000).size() < 3 && clock.elapsed() < 30000) QThread::msleep(100);
  EXPECT_EQ(cups.Jobs(0).size(), 3u) << "a job per waybill";
}

// A backend that jams on the scheduler's second job and copies every other one.
const char* const kSecondJobJams =
    "#!/bin/sh\n"
    "if [ $# -eq 0 ]; then echo 'direct jam2 \"Unknown\" \"Jam2\"'; exit 0; fi\n"
    "out=\"${DEVICE_URI#jam2:}\"\n"
    "if [ \"$1\" = 2 ]; then echo 'ERROR: paper jam at the second form' >&2; exit 1; fi\n"
    "cat \"${6:--}\" > \"$out/job-$1.prn\"\n";

// Here the queue accepts the job and the failure comes afterwards, so marking must wait for the
// document's outcome. In the second case waybill 1 is through and marked, waybill 2 jams, and
// waybill 3 is not sent: marks 1, 0, 0.
TEST(BatchCups, ADocumentRefusedAtItsEndLeavesItsWaybillsUnmarkedAndTheMessageCountsThem) {
  struct Case {
    const char* name;
    uint8_t reset;
    std::vector<int> printed;  // the marks of waybills 1-3 after the run
    int32_t refused;
    std::string reason, tail;
  } cases[] = {
      {"the kind's one document, refused when it is finished", 0, {0, 0, 0}, 3, "document-format",
       std::string("\r\n3") + batch::kRefusedTail},
      {"a document per waybill, the second given up by the backend", 1, {1, 0, 0}, 1, "paper jam at the second form",
       std::string("\r\n1") + batch::kRefusedTail + "\r\n" + batch::kRunBreaksOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A scheduler for each case, because the backend jams on job number 2. That is the second
    // waybill only if the numbering starts afresh.
    PrivateCups cups;
    if (!cups.Ok()) GTEST_SKIP() << "no private CUPS scheduler on this machine: " << cups.Why();
    cups.AddBackend("jam2", kSecondJobJams);
    // With abort-job CUPS gives up a failed job instead of keeping it for another try, so the jam
    // becomes a final result the run can report.
    const bool made = c.reset ? cups.AddQueue("Batch-Queue", "jam2:" + cups.Out(), "",
                                              {"-o", "printer-error-policy=abort-job"})
                              : cups.AddQueue("Batch-Queue", "capture:" + cups.Out(),
                                              // a driver that takes no PDF: refused when it is finished
                                              OneFilterPpd("*cupsFilter: \"application/vnd.cups-raster 0 -\""));
    if (!made) GTEST_SKIP() << "the private scheduler takes no queue: " << cups.Why();
    QueueRun run(c.reset, "Batch-Queue");
    const auto r = run.Run();
    EXPECT_TRUE(r.failed);
    // Counts the waybills of the refused document: 3 when they share one, 1 when each has its own.
    // Waybill 3, not sent after the jam, is not among them.
    EXPECT_EQ(r.refused, c.refused);
    EXPECT_EQ(run.Printed(), c.printed);
    ASSERT_EQ(run.op.Texts().size(), 1u) << "no 印刷が終了しました after the refusal";
    const std::string text = run.op.Texts()[0];
    EXPECT_EQ(text.rfind("プリンタ Batch-Queue が印刷を受け付けませんでした。\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    ASSERT_GE(text.size(), c.tail.size());
    EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << text;
  }
}

}  // namespace
}  // namespace krt::test
