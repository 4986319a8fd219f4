// The data initialisation: a confirmed kind loses its files and counters, the waybill
// counter keeps or restarts its numbering, and a kind whose lock is held elsewhere or
// whose file another program has open keeps everything and is reported.

#include <gtest/gtest.h>

#include "MaintenanceFixture.h"
#include "common/Journal.h"
#include "maintenance/DataInit.h"
#include "maintenance/KeyRebuild.h"
#include "management/Outcome.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

namespace fs = std::filesystem;

// Confirms one kind by using its enum value as the index into kinds; the other entries stay as
// DataInitChoice builds them. A test that wants a second kind sets that entry itself.
DataInitChoice Only(DataKind kind, bool restart = false) {
  DataInitChoice c;
  c.kinds[static_cast<std::size_t>(kind)] = true;
  c.restartNumbering = restart;
  return c;
}

// Stands in for the numbering window in runs that ask for no restart; an empty optional means no
// choice was made.
NumberingWindow NoWindow() {
  return [](int) -> std::optional<NumberingChoice> { return std::nullopt; };
}

void Counters(DataFolder& f, int32_t record) {
  KanriMgmtRecord rec = f.Record(record);
  // The ten counters become 5 to 14, none of them zero, so a zero found after the run can only
  // come from the initialisation.
  for (std::size_t j = 0; j < 10; ++j) rec.Set(KanriMgmtRecord::a[j], static_cast<int32_t>(j + 5));
  rec.Set(KanriMgmtRecord::s[0], "kept");
  ASSERT_EQ(PutSlotRecord(f.s, slot::kKanri, record, rec.Bytes()), kErrNone);
}

TEST(DataInit, AConfirmedKindLosesItsFilesAndCountersAndNothingElse) {
  DataFolder f;
  LedgerMaker m(5);
  m.Customers(f, 300, 4);
  m.Requesters(f, 50, 4);
  NoProgress quiet;
  // The rebuild makes the key table files, so the checks on TableFileBases below have files whose
  // loss they can see.
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kRequester, quiet), RebuildStatus::kDone);
  Counters(f, kanri::kCustomerCounter);
  const std::string requester = f.File("IRAINUSHI");
  // A journal is planted beside the ledger because the run has to take it away with the customers'
  // files.
  WriteFileBytes(f.dir / "TOKUIJ.KRT", "journal");
  CloseSlot(f.s, slot::kKanri);
  ScriptedOperator op;
  op.Script(MsgAnswer::kYes);
  ASSERT_TRUE(RunDataInit(f.s, op, Only(DataKind::kCustomer), NoWindow()));
  // The whole list is compared, so one question and one closing message are all the operator may
  // see.
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{
                            "顧客データを初期化します。\r\nデータを初期化すると初期化以前のデータは削除され復元できません。"
                            "\r\nデータを初期化しますか？",
                            "顧客データを初期化しました。"}));
  for (const std::string& base : {std::string("TOKUI"), std::string("TOKUI2")}) EXPECT_FALSE(f.Exists(base)) << base;
  for (const std::string& base : TableFileBases(DataKind::kCustomer)) EXPECT_FALSE(f.Exists(base)) << base;
  EXPECT_FALSE(f.Exists("TOKUIJ"));
  int err = 0;
  OpenSlot(f.s, slot::kKanri, err);
  // Only the kCustomerCounter record was filled by this test; the further records must hold zeros
  // in all ten counters as well.
  for (int32_t r : {2, 28, 29, 30, 31, 32})
    for (int j = 0; j < 10; ++j) EXPECT_EQ(f.Counter(r, j), 0) << r;
  // The text in the same record survives, which shows that the counters are cleared in place and
  // the record is not blanked as a whole.
  EXPECT_EQ(f.Record(kanri::kCustomerCounter).Get(KanriMgmtRecord::s[0]).substr(0, 4), "kept");
  EXPECT_EQ(f.File("IRAINUSHI"), requester);
}

// A folder of 20 customers and 6 requesters whose lists name customers; the bytes
// after each list's numbers carry a mark.
void ListedCustomers(DataFolder& f) {
  LedgerMaker m(9);
  m.Customers(f, 20, 4);
  m.Requesters(f, 6, 4);
  for (int32_t r = 1; r <= 6; ++r) {
    RequesterRecord1 list;
    // Requester r names customers r and 20 - r, in entries 0 and 5: requester 1 names 1 and 19,
    // requester 6 names 6 and 14. Each number lies within the 20 customers made above, and the gap
    // between the entries shows whether the whole list is emptied.
    list.Set(RequesterRecord1::customerList[0], r);
    list.Set(RequesterRecord1::customerList[5], 20 - r);
    // The last byte lies outside the list's numbers, so it must come through the emptying
    // unchanged.
    list.Bytes()[RequesterRecord1::kSize - 1] = 0x5A;
    f.PutLedger(slot::kRequester1, r, list);
  }
}

// After the customers' initialisation no requester's list names a customer record:
// those numbers go to the next customers registered.
std::string EmptiedLists() {
  // Builds the expected bytes of the whole file, six records end to end, each with no customers
  // and the mark kept. A missing, extra or reordered record therefore fails the comparison too.
  std::string all;
  for (int32_t r = 1; r <= 6; ++r) {
    RequesterRecord1 list;
    list.Bytes()[RequesterRecord1::kSize - 1] = 0x5A;
    all += std::string(reinterpret_cast<const char*>(list.Bytes().data()), RequesterRecord1::kSize);
  }
  return all;
}

TEST(DataInit, InitialisingCustomersEmptiesEveryRequestersList) {
  DataFolder f;
  ListedCustomers(f);
  const std::string requesters = f.File("IRAINUSHI");
  CloseSlot(f.s, slot::kKanri);
  ScriptedOperator op;
  op.Script(MsgAnswer::kYes);
  ASSERT_TRUE(RunDataInit(f.s, op, Only(DataKind::kCustomer), NoWindow()));
  EXPECT_EQ(op.Texts().back(), "顧客データを初期化しました。");
  EXPECT_FALSE(f.Exists("TOKUI"));
  // Comparing inside EXPECT_TRUE keeps the raw record bytes out of the failure output.
  EXPECT_TRUE(f.File("IRAINUSHI1") == EmptiedLists()) << "the numbers gone, the bytes after them kept";
  EXPECT_EQ(f.File("IRAINUSHI"), requesters);
  EXPECT_EQ(f.File("IRAINUSHIJ").substr(0, 32), std::string(32, '\0')) << "the journal is empty";
  // A handle of 0 counts as closed, so the run must give back whatever it opened in slots 100 to
  // 199.
  for (int sl = 100; sl < 200; ++sl) EXPECT_EQ(f.s.Handle(sl), 0) << "slot " << sl << " left open";
}

// The requesters' lock held by a writer: nothing of the customers goes, no list changes.
// And at every write of the lists that fails, the run is all or nothing: the
// customers go exactly when every list is (or, its journal whole, will be) emptied.
TEST(DataInit, TheListsAndTheCustomersGoTogetherOrNotAtAll) {
  {
    DataFolder f;
    ListedCustomers(f);
    const std::string lists = f.File("IRAINUSHI1");
    CloseSlot(f.s, slot::kKanri);
    ScriptedOperator op;
    op.Script(MsgAnswer::kYes);
    {
      LockHolder writer(f.dir / "KANRI.KRT", 256 * 41, 256);  // record 42
      // The run returns true even though the kind could not be initialised; the failure shows only
      // in the last message.
      ASSERT_TRUE(RunDataInit(f.s, op, Only(DataKind::kCustomer), NoWindow()));
    }
    EXPECT_EQ(op.Texts().back(), msg::kInitFailed);
    EXPECT_TRUE(f.Exists("TOKUI"));
    EXPECT_TRUE(f.File("IRAINUSHI1") == lists);
  }
  // Both outcomes are counted because the loop would also pass if every run ended the same way;
  // the last two checks demand at least one of each.
  int both = 0, neither = 0;
  for (int writes = 0; writes < 40; ++writes) {
    SCOPED_TRACE(writes);
    FaultEnv env;
    DataFolder f(env);
    ListedCustomers(f);
    const std::string lists = f.File("IRAINUSHI1");
    CloseSlot(f.s, slot::kKanri);
    ScriptedOperator op;
    op.Script(MsgAnswer::kYes);
    // The limit is set after the folder is filled, so only the run's own writes count against it:
    // 0 stops it at once, 7 lets seven writes through.
    env.FailWritesAfter(writes);
    ASSERT_TRUE(RunDataInit(f.s, op, Only(DataKind::kCustomer), NoWindow()));
    // Writes must work again before the journal is settled, since settling may have to finish the
    // lists.
    env.FailWritesAfter(-1);
    // The next writer of the requesters settles what the run left.
    int err = 0;
    ASSERT_TRUE(OpenSlot(f.s, slot::kKanri, err));
    // The requesters' counter record is locked around the settling, as a writer of that ledger
    // would hold it.
    ASSERT_TRUE(f.s.files.LockRecordRetry(f.s.Handle(slot::kKanri), kanri::kRequesterCounter, err));
    ASSERT_TRUE(SettleJournal(f.s, JournalLedger::kRequester));
    f.s.files.UnlockRecord(f.s.Handle(slot::kKanri), kanri::kRequesterCounter, err);
    CloseJournals(f.s);
    // Whether the customers' file is still there decides which state of the lists is right; a mix
    // of the two fails in either branch.
    if (f.Exists("TOKUI")) {
      EXPECT_EQ(op.Texts().back(), msg::kInitFailed);
      EXPECT_TRUE(f.File("IRAINUSHI1") == lists) << "the lists as they were";
      ++neither;
    } else {
      EXPECT_TRUE(f.File("IRAINUSHI1") == EmptiedLists()) << "the customers went, so did every list";
      ++both;
    }
  }
  EXPECT_GT(neither, 0);
  EXPECT_GT(both, 0);
}

TEST(DataInit, AnsweringNoKeepsTheKindAndTheNextIsStillAsked) {
  DataFolder f;
  LedgerMaker m(6);
  m.Goods(f, 20, 3);
  m.Customers(f, 20, 3);
  CloseSlot(f.s, slot::kKanri);
  DataInitChoice c = Only(DataKind::kGoods);
  c.kinds[1] = true;
  ScriptedOperator op;
  op.Script(MsgAnswer::kNo);
  op.Script(MsgAnswer::kYes);
  ASSERT_TRUE(RunDataInit(f.s, op, c, NoWindow()));
  EXPECT_TRUE(f.Exists("GOODS"));
  EXPECT_FALSE(f.Exists("TOKUI"));
  // The three texts are the goods question, the customers' question and the customers' closing
  // message; a refused kind gets no closing message.
  EXPECT_EQ(op.Texts().size(), 3u);
}

TEST(DataInit, TheWaybillCounterKeepsItsNumberingOrStartsItAgain) {
  struct Case {
    bool restart;
    int32_t a1, a3;
    std::string question;
  };
  // Without a restart, number 4711 and kind 2 stay. With one, the window's 499 is stored and the
  // question shows 500, so the counter holds the number before the next one given out.
  const Case cases[] = {
      {false, 4711, 2,
       "送り状データを初期化します。\r\n送り状番号種類：受付日年月\r\n\r\n"
       "データを初期化すると初期化以前のデータは削除され復元できません。\r\nデータを初期化しますか？"},
      {true, 499, 3, "送り状データを初期化します。\r\n送り状番号種類：お届け予定年月\r\n開始送り状№：500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.restart);
    DataFolder f;
    LedgerMaker(7).Waybills(f, 30, 2);
    f.SetCounter(kanri::kWaybillCounter, 1, 4711);
    CloseSlot(f.s, slot::kKanri);
    ScriptedOperator op;
    int windows = 0;
    NumberingWindow window = [&](int current) -> std::optional<NumberingChoice> {
      // The second window must open on kind 3, the choice just made, and not on the stored 2.
      EXPECT_EQ(current, windows == 0 ? 2 : 3);
      ++windows;
      return NumberingChoice{3, 499};
    };
    if (c.restart) {
      op.Script(MsgAnswer::kNo);   // the kind is asked again with the window
      op.Script(MsgAnswer::kYes);
    }
    // This answer is for the initialisation question in both cases; the two above belong to the
    // confirmation of the numbering kind, where No brings the window back.
    op.Script(MsgAnswer::kYes);
    ASSERT_TRUE(RunDataInit(f.s, op, Only(DataKind::kWaybill, c.restart), window));
    EXPECT_EQ(windows, c.restart ? 2 : 0);
    std::vector<std::string> texts = op.Texts();
    ASSERT_GE(texts.size(), 2u);
    // Counted from the end, because a restart puts the kind confirmations in front of this
    // question.
    EXPECT_EQ(texts[texts.size() - 2], c.question);
    EXPECT_EQ(texts.back(), "送り状データを初期化しました。");
    EXPECT_FALSE(f.Exists("DHEAD"));
    int err = 0;
    OpenSlot(f.s, slot::kKanri, err);
    EXPECT_EQ(f.Counter(kanri::kWaybillCounter, 0), 0);
    EXPECT_EQ(f.Counter(kanri::kWaybillCounter, 1), c.a1);
    EXPECT_EQ(f.Counter(kanri::kWaybillCounter, 3), c.a3);
  }
  // Kind 1 appears in neither case above, so its wording is checked directly.
  EXPECT_EQ(NumberingKindConfirmation(1), "自社送り状№の自動割り振りは、入力年月で行います。\r\nよろしいですか？");
}

TEST(DataInit, AHeldLockAFileInUseOrALinkKeepEveryFileAndAreReported) {
  enum What { kLock, kInUse, kLink };
  for (What w : {kLock, kInUse, kLink}) {
    SCOPED_TRACE(w);
    DataFolder f;
    LedgerMaker(8).Goods(f, 50, 3);
    NoProgress quiet;
    ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kGoods, quiet), RebuildStatus::kDone);
    TempDir elsewhere;
    if (w == kLink) {
      WriteFileBytes(elsewhere / "real", "not ours");
      // One key table file is swapped for a link to a file outside the data folder; following it
      // would touch bytes that do not belong to the ledger.
      fs::remove(f.dir / "GOODSS2M.KRT");
      fs::create_symlink(elsewhere / "real", f.dir / "GOODSS2M.KRT");
    }
    const int32_t count = f.Counter(kanri::kGoodsCounter);
    CloseSlot(f.s, slot::kKanri);
    ScriptedOperator op;
    op.Script(MsgAnswer::kYes);
    {
      // Declared outside the conditions so that the lock lasts through the run and is released
      // before the checks read the files.
      std::unique_ptr<LockHolder> other;
      // Offset 512 is the start of record 3, since record n begins at (n - 1) * 256.
      if (w == kLock) other = std::make_unique<LockHolder>(f.dir / "KANRI.KRT", 256 * 2, 256);
      if (w == kInUse) other = std::make_unique<LockHolder>(f.dir / "GOODS.KRT", kInUseSentinelOffset, 1);
      ASSERT_TRUE(RunDataInit(f.s, op, Only(DataKind::kGoods), NoWindow()));
    }
    EXPECT_EQ(op.Texts().back(), msg::kInitFailed);
    if (w != kLink) {
      EXPECT_TRUE(f.Exists("GOODS"));
      for (const std::string& base : TableFileBases(DataKind::kGoods)) EXPECT_TRUE(f.Exists(base)) << base;
      int err = 0;
      OpenSlot(f.s, slot::kKanri, err);
      EXPECT_EQ(f.Counter(kanri::kGoodsCounter), count);
    } else {
      EXPECT_EQ(ReadFileBytes(elsewhere / "real"), "not ours");
      EXPECT_TRUE(fs::is_symlink(f.dir / "GOODSS2M.KRT"));
    }
  }
}

TEST(DataInit, AWaybillCounterThatCannotBeReadIsReportedBeforeAnyQuestion) {
  FaultEnv env;
  DataFolder f(env);
  LedgerMaker(7).Waybills(f, 10, 2);
  CloseSlot(f.s, slot::kKanri);
  ScriptedOperator op;
  // The Yes is there so that a question, if one were asked, would let the deletion go on; the
  // exact list of texts below shows that none was.
  op.Script(MsgAnswer::kYes);
  env.FailReads(true);
  ASSERT_TRUE(RunDataInit(f.s, op, Only(DataKind::kWaybill), NoWindow()));
  env.FailReads(false);
  EXPECT_EQ(op.Texts(), std::vector<std::string>{msg::kReadFailed});
  EXPECT_TRUE(f.Exists("DHEAD")) << "nothing is deleted on a numbering that could not be read";
}

}  // namespace
}  // namespace krt::test
