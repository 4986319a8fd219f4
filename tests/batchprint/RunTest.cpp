// The batch print run against a recording engine (prompts, skips, stops, failures and
// marks) and against the print job on a recording device (when a waybill is handed
// to the spooler, and so when it may be marked).

#include <gtest/gtest.h>

#include <set>

#include "batchprint/BatchFixture.h"
#include "batchprint/BatchRun.h"
#include "batchprint/JobEngine.h"
#include "printing/FakePrinters.h"
#include "printing/Waybills.h"
#include "support/FaultEnv.h"
#include "batchprint/WaybillSelection.h"
#include "common/FileSets.h"
#include "common/Settings.h"

namespace krt::test {
namespace {

using batch::DeliveryChoice;
using batch::PrintOutcome;
using batch::RunRequest;
using batch::WindowRequest;

// Records every call of the run as a line; answers as the test sets it up.
class RecordingEngine : public batch::RunEngine {
 public:
  // Answers are used up from the front, one a prompt, and an empty queue means OK. So {false}
  // cancels the first prompt and accepts any later one. The log gets the kind word; the full text
  // goes to prompts.
  bool PromptForPaper(const std::string& word, const std::string& text) override {
    log.push_back("prompt " + word);
    prompts.push_back(text);
    const bool ok = answers.empty() || answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return ok;
  }
  // The flag is what ServeWindow checks, and the log line shows where the run switches the window
  // over.
  void SetPrinting(bool on) override {
    log.push_back(on ? "printing" : "idle");
    printing = on;
  }
  // Calls without a status text are left out of statuses, so its first and last entries are real
  // waybill lines.
  void ShowProgress(int value, int maximum, const std::string& status) override {
    progress.push_back(std::to_string(value) + "/" + std::to_string(maximum));
    if (!status.empty()) statuses.push_back(status);
  }
  // Calls are counted from 1, and the count is raised before the comparison, so stopAtServe = 0
  // means no stop at all.
  WindowRequest ServeWindow() override {
    ++served;
    EXPECT_TRUE(printing) << "the window is served while it prints";
    if (stopAtServe == served) return quit ? WindowRequest::kQuit : WindowRequest::kStop;
    return WindowRequest::kGoOn;
  }
  // The kind is kept because BeginJob is not given one; its log line then shows which settings
  // were loaded last.
  bool LoadSettings(int kind) override {
    log.push_back("load " + std::to_string(kind));
    kind_ = kind;
    return !unloadable.count(kind);
  }
  bool BeginJob() override {
    log.push_back("begin " + std::to_string(kind_));
    return !failBegin;
  }
  // failPrintAt counts calls from 1 and is not a record number; 0 turns it off. The two good
  // outcomes differ in when the run may mark: kHandedOver at once, kInDocument after EndJob has
  // succeeded.
  PrintOutcome Print(int32_t r) override {
    ++prints;
    if (prints == failPrintAt) {
      log.push_back("print " + std::to_string(r) + " failed");
      return PrintOutcome::kFailed;
    }
    log.push_back("print " + std::to_string(r));
    return handOverEach ? PrintOutcome::kHandedOver : PrintOutcome::kInDocument;
  }
  bool EndJob() override {
    log.push_back("end");
    return !failEnd;
  }
  // Logged before the answer, so a mark that fails still appears in the log.
  bool MarkPrinted(int32_t r) override {
    log.push_back("mark " + std::to_string(r));
    return !failMark.count(r);
  }
  // While this is empty, a failed print or end is told with the general kPrintProblem text;
  // otherwise the run builds its message on this one.
  std::string RefusalMessage() override { return refusal; }

  std::vector<std::string> log, prompts, progress, statuses;
  std::string refusal;  // what the queue said when a print or an end failed
  std::vector<bool> answers;
  std::set<int> unloadable;
  std::set<int32_t> failMark;
  int served = 0, stopAtServe = 0, prints = 0, failPrintAt = 0;
  bool quit = false, failBegin = false, failEnd = false, handOverEach = false, printing = false;

 private:
  int kind_ = -1;
};

// Nine stored waybills and a recording engine. That engine writes no marks to the data, so the
// waybills stay new however often a test runs over them.
struct RunTest : ::testing::Test {
  void SetUp() override {
    fx.s.SetOperator(&op);
    // The trailing blank must be dropped: the expected prompt has a single space between the name
    // and the particle after it.
    fx.SetPrinter(0, "Office-Laser ");
    fx.SetPrinter(1, "");
    // Five normal waybills (1-5) and three collect ones (6-8) received on one day; 9 is
    // normal but received the next day, outside the range.
    for (int r = 1; r <= 9; ++r) {
      StoredWaybill w;
      w.record = r;
      // Key 1 is the reception date, the key that Run searches by.
      w.keys[1] = r == 9 ? "20240302" : "20240301";
      w.kind = r >= 6 && r <= 8 ? 1 : 0;
      fx.Add(w);
    }
  }
  // The dates are typed with slashes while the stored keys have none, so each run through here
  // also covers the conversion. Issue state 0 asks for waybills not printed yet.
  batch::RunResult Run(DeliveryChoice delivery = DeliveryChoice::kAll, int16_t issue = 0) {
    RunRequest req;
    req.keyKind = 1;
    req.fromText = "2024/03/01";
    req.toText = "2024/03/01";
    req.issueState = issue;
    req.delivery = delivery;
    return batch::RunBatchPrint(fx.s, req, engine);
  }
  std::vector<std::string> Texts() { return op.Texts(); }

  BatchFolder fx;
  ScriptedOperator op;
  RecordingEngine engine;
};

using Log = std::vector<std::string>;

TEST_F(RunTest, AllKindsOneJobEachEndedBeforeTheNextPrompt) {
  // The marks wait for "end" because the spooler can still refuse the document until then. The
  // first job is closed and marked before the collect paper is asked for, and "printing" and
  // "idle" frame the whole run, not each kind.
  const auto r = Run();
  EXPECT_EQ(engine.log, (Log{"load 0", "prompt 通常便", "printing", "begin 0", "print 1", "print 2", "print 3",
                             "print 4", "print 5", "end", "mark 1", "mark 2", "mark 3", "mark 4", "mark 5", "load 1",
                             "prompt コレクト便", "begin 1", "print 6", "print 7", "print 8", "end", "mark 6",
                             "mark 7", "mark 8", "idle"}));
  EXPECT_EQ(engine.prompts[0],
            "送り状が 5 件検索されました。\r\n\r\nプリンタ Office-Laser に通常便用紙をセットし、\r\n<OK>ボタンを押してください。");
  // A blank printer name leaves "プリンタ " directly before " に".
  EXPECT_EQ(engine.prompts[1],
            "送り状が 3 件検索されました。\r\n\r\nプリンタ  にコレクト便用紙をセットし、\r\n<OK>ボタンを押してください。");
  // The count starts again with each kind: 1/5 for the first normal waybill, 3/3 for the last
  // collect one, not 8/8.
  EXPECT_EQ(engine.statuses.front(), "印刷中 - 通常便 (1/5)...");
  EXPECT_EQ(engine.statuses.back(), "印刷中 - コレクト便 (3/3)...");
  EXPECT_EQ(Texts(), (std::vector<std::string>{"印刷が終了しました。"}));
  EXPECT_EQ(r.marked, 8);
}

TEST_F(RunTest, DeliveryChoicesAndSkippedKinds) {
  // A cancelled kind is told within the one closing message, whereas unreadable settings get a
  // message of their own before it. Neither keeps the other kind from printing.
  struct Case {
    const char* name;
    DeliveryChoice delivery;
    std::vector<bool> answers;
    std::set<int> unloadable;
    std::vector<int32_t> printed;
    std::vector<std::string> prompts;
    std::vector<std::string> messages;
  } cases[] = {
      {"normal only", DeliveryChoice::kNormalOnly, {}, {}, {1, 2, 3, 4, 5}, {"prompt 通常便"}, {batch::kRunFinished}},
      {"collect only", DeliveryChoice::kCollectOnly, {}, {}, {6, 7, 8}, {"prompt コレクト便"}, {batch::kRunFinished}},
      {"cancel on the first prompt still asks for the second, and the end says it was cancelled",
       DeliveryChoice::kAll, {false, true}, {}, {6, 7, 8}, {"prompt 通常便", "prompt コレクト便"},
       {std::string(batch::kRunFinished) + "\r\n通常便の" + batch::kKindCancelled}},
      {"both prompts cancelled: nothing printed, and no word of a finished print", DeliveryChoice::kAll,
       {false, false}, {}, {}, {"prompt 通常便", "prompt コレクト便"},
       {std::string("通常便の") + batch::kKindCancelled + "\r\nコレクト便の" + batch::kKindCancelled + "\r\n" +
        batch::kNothingPrinted}},
      {"a kind whose settings cannot be read is skipped with a message", DeliveryChoice::kAll, {}, {0},
       {6, 7, 8}, {"prompt コレクト便"},
       {std::string("通常便の") + batch::kSettingsUnreadable, batch::kRunFinished}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchFolder f;
    ScriptedOperator o;
    f.s.SetOperator(&o);
    // The braces fill record, keys and kind in that order; lines, deleted and printed keep their
    // defaults.
    for (int r = 1; r <= 8; ++r) f.Add({r, {"", "20240301", "", ""}, r >= 6 ? 1 : 0});
    RecordingEngine e;
    e.answers = c.answers;
    e.unloadable = c.unloadable;
    RunRequest req{1, "20240301", "20240301", 0, c.delivery};
    const auto r = batch::RunBatchPrint(f.s, req, e);
    EXPECT_EQ(r.printedRecords, c.printed);
    std::vector<std::string> prompts;
    // rfind with position 0 can match only at the start, so this picks the lines that begin with
    // "prompt".
    for (const auto& l : e.log)
      if (l.rfind("prompt", 0) == 0) prompts.push_back(l);
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_EQ(o.Texts(), c.messages);
    // The window must be released on every path, also when both prompts were cancelled and nothing
    // was printed.
    EXPECT_FALSE(e.printing);
  }
}

TEST_F(RunTest, FarmEditionPromptCancelledSaysNothingWasPrinted) {
  BatchFolder f(1);
  ScriptedOperator o;
  f.s.SetOperator(&o);
  // Kind 2 has no kind word, so the cancel text stands without the prefix that the normal and
  // collect kinds put before it.
  f.Add({1, {"", "20240301", "", ""}, 2});
  RecordingEngine e;
  e.answers = {false};
  const auto r = batch::RunBatchPrint(f.s, {1, "20240301", "20240301", 0, DeliveryChoice::kAll}, e);
  EXPECT_EQ(r.printed, 0);
  EXPECT_EQ(o.Texts(), (std::vector<std::string>{std::string(batch::kKindCancelled) + "\r\n" + batch::kNothingPrinted}));
}

TEST_F(RunTest, FarmEditionOnePromptWithoutAKindWord) {
  BatchFolder f(1);
  ScriptedOperator o;
  f.s.SetOperator(&o);
  for (int r = 1; r <= 2; ++r) f.Add({r, {"", "20240301", "", ""}, 2});
  RecordingEngine e;
  batch::RunBatchPrint(f.s, {1, "20240301", "20240301", 0, DeliveryChoice::kAll}, e);
  // Both waybills go into one job under kind 2, although the request asks for all deliveries.
  EXPECT_EQ(e.log, (Log{"load 2", "prompt ", "printing", "begin 2", "print 1", "print 2", "end", "mark 1", "mark 2",
                        "idle"}));
  // The two spaces before the bracket are what remains when the kind word is empty.
  EXPECT_EQ(e.statuses, (std::vector<std::string>{"印刷中 -  (1/2)...", "印刷中 -  (2/2)..."}));
  EXPECT_NE(e.prompts[0].find(" に用紙をセットし、"), std::string::npos);
}

TEST_F(RunTest, NothingOfTheChosenKind) {
  BatchFolder f;
  ScriptedOperator o;
  f.s.SetOperator(&o);
  f.Add({1, {"", "20240301", "", ""}, 1});
  RecordingEngine e;
  // The range does hold a waybill, but of the collect kind. The run must notice this before it
  // loads settings or asks for paper, so "idle" is the whole log.
  batch::RunBatchPrint(f.s, {1, "20240301", "20240301", 0, DeliveryChoice::kNormalOnly}, e);
  EXPECT_EQ(o.Texts(), (std::vector<std::string>{batch::kNothingInRange}));
  EXPECT_EQ(e.log, (Log{"idle"}));
}

TEST_F(RunTest, AbortHalfWayFinishesTheJobAndMarksOnlyWhatPrinted) {
  // Served before waybills 1, 2, 3; the stop comes before the third.
  engine.stopAtServe = 3;
  // Waybills 1 and 2 are already in the open document, so it is ended and they are marked. Leaving
  // them unmarked would print them again in the next new issue. The collect kind is not begun.
  const auto r = Run();
  EXPECT_EQ(engine.log, (Log{"load 0", "prompt 通常便", "printing", "begin 0", "print 1", "print 2", "end", "mark 1",
                             "mark 2", "idle"}));
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(Texts(), (std::vector<std::string>{batch::kRunStopped}));
}

TEST_F(RunTest, QuittingStopsWithoutTheFinalMessage) {
  // The quit comes before the second waybill. The first is still finished and marked; what falls
  // away is the closing message.
  engine.stopAtServe = 2;
  engine.quit = true;
  const auto r = Run();
  EXPECT_EQ(r.printedRecords, (std::vector<int32_t>{1}));
  EXPECT_EQ(r.marked, 1);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(RunTest, PrintFailureOnTheThirdOfFive) {
  engine.failPrintAt = 3;
  const auto r = Run();
  // Failing on the third does not undo the first two: their document is ended and they are marked,
  // while 4 and 5 are not tried.
  EXPECT_EQ(engine.log, (Log{"load 0", "prompt 通常便", "printing", "begin 0", "print 1", "print 2", "print 3 failed",
                             "end", "mark 1", "mark 2", "idle"}));
  EXPECT_TRUE(r.failed);
  // No collect prompt and no "finished".
  EXPECT_EQ(Texts(), (std::vector<std::string>{batch::kPrintProblem}));
}

TEST_F(RunTest, SpoolerRefusingTheDocumentMarksNothingOfIt) {
  // All five waybills sit in the one document that is refused, so none counts as printed even
  // though Print succeeded for each.
  engine.failEnd = true;
  const auto r = Run();
  EXPECT_EQ(r.marked, 0);
  EXPECT_EQ(r.printed, 0);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(Texts(), (std::vector<std::string>{batch::kPrintProblem}));
  // A prefix match at position 0 means a mark line; there must be none.
  for (const auto& l : engine.log) EXPECT_NE(l.rfind("mark", 0), 0u) << l;
}

TEST_F(RunTest, AQueueThatDidNotAcceptTheJobIsNamedWithWhatStaysUnprinted) {
  const std::string refusal = "プリンタ Office-Laser が印刷を受け付けませんでした。\r\n(not accepting jobs)";
  struct Case {
    const char* name;
    bool failEnd;
    int failPrintAt;
    bool handOverEach;
    int32_t marked, refused;
    // In the first case the five waybills share one document, so all five are refused. In the
    // second each has its own: 1 and 2 are already marked, only the third counts as refused, and
    // the message adds that the run breaks off before 4 and 5.
    std::string message;
  } cases[] = {
      {"the kind's one document refused", true, 0, false, 0, 5, refusal + "\r\n5" + batch::kRefusedTail},
      {"the third waybill's own document refused", false, 3, true, 2, 1,
       refusal + "\r\n1" + batch::kRefusedTail + "\r\n" + batch::kRunBreaksOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The operator is shared by the cases and its texts are compared as a whole, so the earlier
    // case's message has to go.
    op.Clear();
    RecordingEngine e;
    e.refusal = refusal;
    e.failEnd = c.failEnd;
    e.failPrintAt = c.failPrintAt;
    e.handOverEach = c.handOverEach;
    RunRequest req{1, "2024/03/01", "2024/03/01", 0, DeliveryChoice::kAll};
    const auto r = batch::RunBatchPrint(fx.s, req, e);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.marked, c.marked);
    EXPECT_EQ(r.refused, c.refused);
    EXPECT_EQ(Texts(), (std::vector<std::string>{c.message}));
  }
}

TEST_F(RunTest, PrinterThatCannotBeginStopsTheRunSilently) {
  // No document was opened, so there is no "end" in the log. The run itself says nothing; telling
  // the operator is left to the engine, as the missing printer test further down shows.
  engine.failBegin = true;
  const auto r = Run();
  EXPECT_EQ(engine.log, (Log{"load 0", "prompt 通常便", "printing", "begin 0", "idle"}));
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(RunTest, MarksThatFailAreCountedAndTold) {
  // One failure in each kind: the run goes on past both, and printed 8 splits into marked 6 and
  // unmarked 2. The number is told in a second message after the usual one.
  engine.failMark = {2, 7};
  const auto r = Run();
  EXPECT_EQ(r.printed, 8);
  EXPECT_EQ(r.marked, 6);
  EXPECT_EQ(r.unmarked, 2);
  EXPECT_EQ(Texts(), (std::vector<std::string>{batch::kRunFinished, std::string("2") + batch::kUnmarkedTail}));
}

TEST_F(RunTest, HandedOverWaybillsAreMarkedAtOnce) {
  // Each waybill is with the spooler as soon as Print returns, so its mark follows directly and
  // does not depend on "end". The stop before the third leaves two marked, and they are not marked
  // again afterwards.
  engine.handOverEach = true;
  engine.stopAtServe = 3;
  Run();
  EXPECT_EQ(engine.log, (Log{"load 0", "prompt 通常便", "printing", "begin 0", "print 1", "mark 1", "print 2", "mark 2",
                             "end", "idle"}));
}

// The printing half of the engine on a recording device, with the real marks.
struct JobEngineTest : ::testing::Test {
  // Replaces the window calls alone; settings, job, printing and marking stay those of
  // PrintJobEngine.
  class Engine : public batch::PrintJobEngine {
   public:
    using PrintJobEngine::PrintJobEngine;
    bool PromptForPaper(const std::string&, const std::string&) override { return true; }
    void SetPrinting(bool) override {}
    void ShowProgress(int, int, const std::string&) override {}
    WindowRequest ServeWindow() override { return WindowRequest::kGoOn; }
  };
  void SetUp() override {
    fx.s.SetOperator(&op);
    // The printer must be in the catalog under the name set for the kind, with a paper to print
    // on; the size is A4 in inches.
    catalog.printers["Office-Laser"] = {{Paper("iso_a4_210x297mm", 8.27, 11.69, 0)}, {}, true};
    fx.SetPrinter(0, "Office-Laser");
    for (int r = 1; r <= 4; ++r) {
      WaybillHeadRecord h = FullHead(0);
      h.Set(WaybillHeadRecord::receptionDate, "20240301");
      fx.Store(r, h);
    }
  }
  // Reads the flag from the stored records instead of trusting the counts in RunResult, so it
  // shows what was really written.
  std::vector<int> Printed() {
    std::vector<int> out;
    for (int r = 1; r <= 4; ++r) {
      WaybillHeadRecord h;
      EXPECT_TRUE(ReadWaybillHead(fx.s, r, h));
      out.push_back(h.Get(WaybillHeadRecord::printed));
    }
    return out;
  }
  batch::RunResult Run() {
    // The engine is new for each run but the device is shared, so documents of several runs in one
    // test would add up in device.docs.
    Engine e(fx.s, device, &catalog);
    return batch::RunBatchPrint(fx.s, {1, "20240301", "20240301", 0, DeliveryChoice::kAll}, e);
  }
  BatchFolder fx;
  ScriptedOperator op;
  FakeCatalog catalog;
  RecordingDevice device;
};

TEST_F(JobEngineTest, OneDocumentOfFourPagesThenFourMarks) {
  const auto r = Run();
  // ASSERT, because docs[0] is read next and must exist.
  ASSERT_EQ(device.docs.size(), 1u);
  EXPECT_EQ(device.docs[0].pages.size(), 4u);
  EXPECT_TRUE(device.docs[0].sent);
  EXPECT_EQ(r.marked, 4);
  EXPECT_EQ(Printed(), (std::vector<int>{1, 1, 1, 1}));
  // A new issue over the same range again finds nothing: every one was marked.
  op.Clear();
  Run();
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{batch::kNothingInRange}));
}

TEST_F(JobEngineTest, ResetPerWaybillGivesOneDocumentPerWaybill) {
  // With this font setting the job is reset between waybills, so four documents are sent where the
  // default gives one of four pages. The marks come out the same.
  fx.SetMainFont(0, 1);
  Run();
  ASSERT_EQ(device.docs.size(), 4u);
  for (const auto& d : device.docs) EXPECT_TRUE(d.sent);
  EXPECT_EQ(Printed(), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(JobEngineTest, AWaybillWhoseKindChangedAfterTheCountIsPassedOverAndCounted) {
  // Waybill 2 becomes a collect waybill while the run prints waybill 1.
  class Changing : public Engine {
   public:
    Changing(BatchFolder& fx, print::PrintDevice& d, print::PrinterCatalog* c) : Engine(fx.s, d, c), fx_(fx) {}
    WindowRequest ServeWindow() override {
      // The window is served before each waybill, so the second call falls after waybill 1 was
      // printed and before waybill 2 is read. By then the selection has already counted 2 as
      // normal.
      if (++served_ == 2) {
        WaybillHeadRecord h;
        EXPECT_TRUE(ReadWaybillHead(fx_.s, 2, h));
        h.Set(WaybillHeadRecord::waybillKind, 1);
        EXPECT_EQ(PutSlotRecord(fx_.s, slot::kWaybillHead, 2, h.Bytes()), 0);
      }
      return WindowRequest::kGoOn;
    }
    BatchFolder& fx_;
    int served_ = 0;
  } e(fx, device, &catalog);
  const auto r = batch::RunBatchPrint(fx.s, {1, "20240301", "20240301", 0, DeliveryChoice::kAll}, e);
  EXPECT_FALSE(r.failed);
  // Waybill 2 no longer fits the paper in the printer, so it gets no page and no mark and can
  // still be found by a later run. That is not a failure; the closing message gives the number
  // passed over.
  EXPECT_EQ(r.printedRecords, (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ(r.kindChanged, 1);
  ASSERT_EQ(device.docs.size(), 1u);
  EXPECT_EQ(device.docs[0].pages.size(), 3u);
  EXPECT_EQ(Printed(), (std::vector<int>{1, 0, 1, 1}));
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{std::string(batch::kRunFinished) + "\r\n1" + batch::kKindChangedTail}));
}

TEST_F(JobEngineTest, RefusedDocumentLeavesEveryWaybillNew) {
  // The pages are drawn and the refusal comes when the document is ended, which is before any mark
  // is written.
  device.failEnd = true;
  const auto r = Run();
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(Printed(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{batch::kPrintProblem}));
}

TEST_F(JobEngineTest, MissingPrinterToldByTheJobAndNothingMarked) {
  fx.SetPrinter(0, "Gone");
  const auto r = Run();
  EXPECT_TRUE(r.failed);
  // Exactly one message: the job names the printer and the run adds none of its own.
  ASSERT_EQ(op.Texts().size(), 1u);
  EXPECT_NE(op.Texts()[0].find("Gone"), std::string::npos);
  EXPECT_EQ(Printed(), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

// Another program's session over the same data set, whose reads fail.
TEST(RunFailureTest, UnreadableTableIsASearchFailure) {
  BatchFolder fx;
  for (int r = 1; r <= 3; ++r) fx.Add({r, {"", "20240301", "", ""}, 0});
  FaultEnv env;
  // A second session on the same folder, because the fault environment is given when a session is
  // built. The waybills were stored through the fixture's own session, which does not use it.
  Session s(fx.dir.Path(), env);
  ScriptedOperator op;
  s.SetOperator(&op);
  s.MessageTitle = "WaybillPrint";
  SetDataFolderPaths(s, fx.dir.Path());
  ASSERT_TRUE(OpenKanriFiles(s));
  ASSERT_TRUE(OpenWaybillFileSet(s));
  // Switched on after both file sets are open; earlier, the ASSERTs on opening would fail instead
  // of the search.
  env.FailReads(true);
  std::vector<int32_t> list;
  int32_t count = 0;
  int64_t lines = 0;
  // A read error must come back as false and not as an empty list, or the run could not tell it
  // from a range without waybills.
  EXPECT_FALSE(SearchWaybillsForPrint(s, 1, "20240301", "20240301", list, count, 2, lines));
  RecordingEngine e;
  batch::RunBatchPrint(s, {1, "20240301", "20240301", 0, DeliveryChoice::kAll}, e);
  // The operator hears that the search failed, not kNothingInRange, and the engine is neither
  // loaded nor prompted.
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{batch::kSearchFailed}));
  EXPECT_EQ(e.log, (Log{"idle"}));
}

}  // namespace
}  // namespace krt::test
