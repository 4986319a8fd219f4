// What a save that cannot be done tells the operator: a counter at its end, a numbering
// kind no program sets, a lock held elsewhere, a full disk, a damaged table, a write
// error, and a journal written whole whose files were not: each its own message, and
// nothing of the waybill written where the message says so.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "SaveFixture.h"
#include "index/TableView.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

using krt::entry::DeleteResult;
using krt::entry::DeleteWaybill;
using krt::entry::kMsgCounterAtEnd;
using krt::entry::kMsgCounterPastLedger;
using krt::entry::kMsgDeleteFailed;
using krt::entry::kMsgDeletedPending;
using krt::entry::kMsgDiskFull;
using krt::entry::kMsgNumberingKindDamaged;
using krt::entry::kMsgSaveFailed;
using krt::entry::kMsgSavedPending;
using krt::entry::kMsgWaybillsBusy;
using krt::entry::kMsgWaybillsDamaged;
using krt::entry::kMsgWaybillsUnwritten;

H Waybill(const std::string& reception) {
  H h;
  h.Set(H::receptionDate, reception);
  h.Set(H::deliveryDate, reception);
  return h;
}

WaybillBuffers NewBuffers(const H& h) {
  WaybillBuffers b;
  b.Edited() = h;
  b.Line(0, 1) = GoodsLine("りんご");
  return b;
}

std::string WaybillFiles(SaveFolder& f) {
  std::string all;
  for (const char* name : {"KANRI", "DHEAD", "DMEISAI", "DHEADS1", "DHEADS1M", "DHEADS1S", "DHEADS2", "DHEADS2S"})
    all += ReadFileBytes(f.dir / (std::string(name) + ".KRT")) + "|";
  return all;
}

std::string Failure(const char* why) { return std::string(kMsgSaveFailed) + "\r\n" + why; }

// Counters of management record 4 that a save adds one to, each at its end; a numbering
// kind outside 0-3. Refused with their message before anything is written.
TEST(WaybillSaveRefusal, ACounterAtItsEndOrADamagedNumberingKindWritesNothing) {
  const struct {
    const char* name;
    std::function<void(M&)> damage;
    bool changed;  // save the stored waybill again instead of a new one
    std::string message;
  } cases[] = {
      {"record numbers at their end", [](M& c) { c.Set(M::a[0], INT32_MAX); }, false, Failure(kMsgCounterAtEnd)},
      {"as many waybills as the search tables hold", [](M& c) { c.Set(M::a[0], TableView::kMaxLedgerRecords); },
       false, Failure(kMsgCounterAtEnd)},
      {"running numbers at their end", [](M& c) { c.Set(M::a[1], INT32_MAX); }, false, Failure(kMsgCounterAtEnd)},
      {"live count at its end", [](M& c) { c.Set(M::a[2], INT32_MAX); }, false, Failure(kMsgCounterAtEnd)},
      {"line records at their end", [](M& c) { c.Set(M::a[5], INT32_MAX); }, false, Failure(kMsgCounterAtEnd)},
      {"a changed waybill's new line with the line records at their end",
       [](M& c) { c.Set(M::a[5], INT32_MAX); }, true, Failure(kMsgCounterAtEnd)},
      {"numbering kind 4", [](M& c) { c.Set(M::a[3], 4); }, false, Failure(kMsgNumberingKindDamaged)},
      {"numbering kind -1", [](M& c) { c.Set(M::a[3], -1); }, false, Failure(kMsgNumberingKindDamaged)},
      {"numbering kind 255 on a changed waybill", [](M& c) { c.Set(M::a[3], 255); }, true,
       Failure(kMsgNumberingKindDamaged)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveFolder f;
    const int32_t stored = f.Stored(1, Waybill("20241201"), {GoodsLine("a")});
    f.Ready();
    M counter = f.Counter();
    c.damage(counter);
    f.Put(slot::kKanri, kanri::kWaybillCounter, counter);
    const std::string before = WaybillFiles(f);
    WaybillBuffers b = c.changed ? f.Load(stored) : NewBuffers(Waybill("20241202"));
    if (c.changed) b.Line(1, 1) = GoodsLine("追加");
    int32_t r = c.changed ? stored : 0;
    const SaveResult res = f.Save(b, r);
    EXPECT_EQ(res.outcome, SaveOutcome::kRefused);
    EXPECT_EQ(res.message, c.message);
    EXPECT_EQ(res.icon, MsgIcon::kCritical);
    EXPECT_EQ(r, c.changed ? stored : 0);
    EXPECT_TRUE(WaybillFiles(f) == before) << "nothing of the waybill written";
    EXPECT_GE(f.s.NumberingKind, 0);
    EXPECT_LE(f.s.NumberingKind, 3);
  }
}

// A counter past the records its ledger file holds is a damaged ledger (the file cut
// short, a damaged management file): the save is refused with the damaged-ledger
// message and writes nothing, never a record behind a run of blank ones.
TEST(WaybillSaveRefusal, ACounterPastTheLedgerFileIsADamagedLedger) {
  const struct {
    const char* name;
    bool changed;  // save the first stored waybill again instead of a new one
    std::function<void(SaveFolder&)> damage;
  } cases[] = {
      {"the head file cut to nothing", false,
       [](SaveFolder& f) { std::filesystem::resize_file(f.dir / "DHEAD.KRT", 0); }},
      {"the head file cut to nothing, a changed waybill", true,
       [](SaveFolder& f) { std::filesystem::resize_file(f.dir / "DHEAD.KRT", 0); }},
      {"the waybill counter 1,000 past the head file", false,
       [](SaveFolder& f) {
         M c = f.Counter();
         c.Set(M::a[0], c.Get(M::a[0]) + 1000);
         f.Put(slot::kKanri, kanri::kWaybillCounter, c);
       }},
      {"the line counter 1,000 past the line file", false,
       [](SaveFolder& f) {
         M c = f.Counter();
         c.Set(M::a[5], c.Get(M::a[5]) + 1000);
         f.Put(slot::kKanri, kanri::kWaybillCounter, c);
       }},
      {"the line file cut to nothing, a changed waybill's new line", true,
       [](SaveFolder& f) { std::filesystem::resize_file(f.dir / "DMEISAI.KRT", 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveFolder f;
    const int32_t stored = f.Stored(1, Waybill("20241201"), {GoodsLine("a")});
    for (int n = 2; n <= 5; ++n) f.Stored(n, Waybill("20241201"), {GoodsLine("b")});
    f.Ready();
    WaybillBuffers b = c.changed ? f.Load(stored) : NewBuffers(Waybill("20241202"));
    if (c.changed) b.Line(1, 1) = GoodsLine("追加");
    c.damage(f);
    const std::string before = WaybillFiles(f);
    int32_t r = c.changed ? stored : 0;
    const SaveResult res = f.Save(b, r);
    EXPECT_EQ(res.outcome, SaveOutcome::kRefused);
    EXPECT_EQ(res.message, Failure(kMsgCounterPastLedger));
    EXPECT_EQ(res.icon, MsgIcon::kCritical);
    EXPECT_EQ(r, c.changed ? stored : 0);
    EXPECT_TRUE(WaybillFiles(f) == before) << "nothing of the waybill written";
  }
}

// Each failure of the files says what happened, never a bare failure; nothing of the
// waybill is written, and the next save once the cause is gone goes through.
TEST(WaybillSaveFailure, EachCauseHasItsOwnMessage) {
  const struct {
    const char* name;
    int writeError;                      // writes fail from the first with this error
    bool lockElsewhere, damagedTable;
    std::string message;
  } cases[] = {
      {"the waybill lock held elsewhere", 0, true, false, Failure(kMsgWaybillsBusy)},
      {"a full disk", kErrDiskFull, false, false, Failure(kMsgDiskFull)},
      {"an I/O error", kErrIo, false, false, Failure(kMsgWaybillsUnwritten)},
      {"a damaged search table", 0, false, true, Failure(kMsgWaybillsDamaged)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultEnv env;
    SaveFolder f(0, 0, env);
    f.Stored(1, Waybill("20241201"), {GoodsLine("a")});
    f.Ready();
    M tables;
    if (c.damagedTable) {
      ASSERT_TRUE(ReadSlotRecord(f.s, slot::kKanri, 34, tables));
      M damaged = tables;
      damaged.Set(M::a[0], INT_MAX);
      damaged.Set(M::a[1], INT_MAX);
      f.Put(slot::kKanri, 34, damaged);
    }
    const std::string before = WaybillFiles(f);
    std::unique_ptr<LockHolder> other;
    if (c.lockElsewhere) other = std::make_unique<LockHolder>(f.dir / "KANRI.KRT", 3 * 256, 256);
    if (c.writeError != 0) env.FailWritesAfter(0, c.writeError);
    WaybillBuffers b = NewBuffers(Waybill("20241202"));
    int32_t r = 0;
    const SaveResult res = f.Save(b, r);
    EXPECT_EQ(res.outcome, SaveOutcome::kFailed);
    EXPECT_EQ(res.message, c.message);
    EXPECT_EQ(res.icon, MsgIcon::kCritical);
    EXPECT_EQ(r, 0);
    env.FailWritesAfter(-1);
    EXPECT_TRUE(WaybillFiles(f) == before) << "nothing of the waybill written";

    other.reset();
    if (c.damagedTable) f.Put(slot::kKanri, 34, tables);
    EXPECT_TRUE(f.Save(b, r).Saved());
    EXPECT_EQ(r, 2);
    f.ExpectConsistent(c.name);
  }
}

// The journal was written whole, then the disk filled before the files took it: the
// waybill is stored (the next writer applies it), and the operator is told so, with
// its own number. Saving again updates the same record.
TEST(WaybillSaveFailure, AJournalledSaveWhoseFilesFailedSaysTheWaybillIsStored) {
  for (bool saveAgain : {false, true}) {
    SCOPED_TRACE(saveAgain ? "saved again" : "another waybill next");
    FaultEnv env;
    SaveFolder f(0, 0, env);
    f.Stored(1, Waybill("20241201"), {GoodsLine("a")});
    f.Ready();
    WaybillBuffers b = NewBuffers(Waybill("20241202"));
    int32_t r = 0;
    env.FailWritesAfter(1, kErrDiskFull);  // the journal, then nothing
    const SaveResult res = f.Save(b, r);
    env.FailWritesAfter(-1);
    EXPECT_EQ(res.outcome, SaveOutcome::kFailed);
    EXPECT_EQ(res.message, std::string(kMsgSavedPending) + "\r\n自社送り状№：2\r\n" + kMsgDiskFull);
    EXPECT_EQ(res.icon, MsgIcon::kWarning);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(res.recordNo, 2);
    if (saveAgain) {
      ASSERT_TRUE(f.Save(b, r).Saved());
      EXPECT_EQ(r, 2) << "the same record, not a second waybill";
    } else {
      WaybillBuffers next = NewBuffers(Waybill("20241203"));
      int32_t r3 = 0;
      ASSERT_TRUE(f.Save(next, r3).Saved());
      EXPECT_EQ(r3, 3);
    }
    EXPECT_EQ(f.HeadAt(2).Trimmed(H::receptionDate), "20241202") << "the journalled waybill reached the files";
    f.ExpectConsistent("after the next save");
  }
}

// A deletion whose journal was written whole before the disk filled: the waybill is
// deleted once the next writer settles the journal, so the operator is told the
// deletion is recorded, not that it failed; the screen lets the waybill go. A deletion
// that did not reach a whole journal still says it failed, and nothing is flagged.
TEST(WaybillDeleteFailure, AJournalledDeletionWhoseFilesFailedSaysItIsRecorded) {
  const struct {
    const char* name;
    int writes;  // writes that go through before the disk is full
    bool recorded;
  } cases[] = {
      {"the journal whole, then nothing", 1, true},
      {"nothing at all", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultEnv env;
    SaveFolder f(0, 0, env);
    f.Stored(1, Waybill("20241201"), {GoodsLine("a")});
    const int32_t r = f.Stored(2, Waybill("20241202"), {GoodsLine("b")});
    f.Ready();
    env.FailWritesAfter(c.writes, kErrDiskFull);
    const DeleteResult d = DeleteWaybill(f.s, r, 2);
    env.FailWritesAfter(-1);
    EXPECT_EQ(d.deleted, c.recorded);
    EXPECT_EQ(d.message, std::string(c.recorded ? kMsgDeletedPending : kMsgDeleteFailed) + "\r\n" + kMsgDiskFull);
    EXPECT_EQ(d.icon, c.recorded ? MsgIcon::kWarning : MsgIcon::kCritical);

    // The next writer settles the journal: the waybill is deleted and counted so, or
    // left live where nothing was recorded.
    WaybillBuffers next = NewBuffers(Waybill("20241203"));
    int32_t r3 = 0;
    ASSERT_TRUE(f.Save(next, r3).Saved());
    EXPECT_EQ(f.HeadAt(r).Get(H::deleted), c.recorded ? 1 : 0);
    EXPECT_EQ(f.LineAt(2).Get(L::deleted), c.recorded ? 1 : 0);
    EXPECT_EQ(f.Counter().Get(M::a[2]), c.recorded ? 2 : 3);
    f.ExpectConsistent("after the next save");
  }
}

}  // namespace
}  // namespace krt::test
