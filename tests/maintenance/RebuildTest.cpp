// The rebuild of every kind's search tables: on random ledgers it must give the same
// bytes as the engine's insertion of one record after another into the files, keep
// every invariant, repair damaged tables, and leave whole tables after an abort, a
// held lock, a file another program has open, or a failed write.

#include <gtest/gtest.h>

#include "MaintenanceFixture.h"
#include "maintenance/KeyRebuild.h"
#include "maintenance/RebuildRun.h"
#include "common/Journal.h"
#include "support/FaultEnv.h"
#include "support/PowerCutEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

struct RebuildCase {
  const char* name;
  DataKind kind;
  int count;
  int pool;           // distinct names (goods codes): few give long runs of equal keys
  int numberingKind;  // waybills
  uint32_t seed;
};

void MakeLedger(DataFolder& f, const RebuildCase& c) {
  LedgerMaker m(c.seed);
  switch (c.kind) {
    case DataKind::kGoods: m.Goods(f, c.count, c.pool); break;
    case DataKind::kCustomer: m.Customers(f, c.count, c.pool); break;
    case DataKind::kRequester: m.Requesters(f, c.count, c.pool); break;
    case DataKind::kFarm: m.Farms(f, c.count, c.pool); break;
    case DataKind::kWaybill: m.Waybills(f, c.count, c.numberingKind); break;
  }
}

// Every table file and counter record of the kind, for comparisons.
std::string Tables(DataFolder& f, DataKind kind) {
  std::string all;
  for (const std::string& base : TableFileBases(kind)) all += base + ":" + f.File(base) + "|";
  const DataKindInfo info = KindInfo(f.s, kind);
  for (int k = 0; k < info.tableCount; ++k) {
    KanriMgmtRecord rec = f.Record(info.firstTableCounter + k);
    all += std::string(reinterpret_cast<const char*>(rec.Bytes().data()), rec.Bytes().size());
  }
  return all;
}

class RebuildEquality : public ::testing::TestWithParam<RebuildCase> {};

TEST_P(RebuildEquality, SameBytesAsOneByOneInsertionAndEveryInvariantHolds) {
  const RebuildCase c = GetParam();
  DataFolder built, reference;
  MakeLedger(built, c);
  CopyLedgers(built, reference, c.kind);
  InsertOneByOne(reference, c.kind);

  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(built.s, c.kind, quiet), RebuildStatus::kDone);
  for (const std::string& base : TableFileBases(c.kind))
    EXPECT_TRUE(SameBytes(built.File(base), reference.File(base))) << base;
  EXPECT_TRUE(SameBytes(Tables(built, c.kind), Tables(reference, c.kind)));
  std::string problem;
  EXPECT_TRUE(built.Check(c.kind, problem)) << problem;
  // More than one block: the splits were exercised.
  EXPECT_GT(built.Counter(KindInfo(built.s, c.kind).firstTableCounter + 1), 1);
  for (int sl = 100; sl < 180; ++sl) EXPECT_EQ(built.s.Handle(sl), 0) << "slot " << sl;
}

INSTANTIATE_TEST_SUITE_P(
    Ledgers, RebuildEquality,
    ::testing::Values(RebuildCase{"customers_few_names", DataKind::kCustomer, 900, 3, 0, 1},
                      // Runs of equal keys over many blocks: the empty e-mails, each name.
                      RebuildCase{"customers_long_runs", DataKind::kCustomer, 4000, 2, 0, 10},
                      RebuildCase{"customers_many_names", DataKind::kCustomer, 700, 10, 0, 2},
                      RebuildCase{"requesters", DataKind::kRequester, 800, 4, 0, 3},
                      RebuildCase{"goods", DataKind::kGoods, 900, 5, 0, 4},
                      RebuildCase{"farms", DataKind::kFarm, 700, 3, 0, 5},
                      RebuildCase{"waybills_running_numbers", DataKind::kWaybill, 900, 0, 0, 6},
                      RebuildCase{"waybills_entry_month", DataKind::kWaybill, 700, 0, 1, 7},
                      RebuildCase{"waybills_reception_month", DataKind::kWaybill, 500, 0, 2, 8},
                      RebuildCase{"waybills_delivery_month", DataKind::kWaybill, 500, 0, 3, 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rebuild, RunningNumbersOrderTheOwnNumberTableByValue) {
  DataFolder f;
  // 9, 10, 100 and 2 sort 10, 100, 2, 9 as texts, 2, 9, 10, 100 as numbers.
  int64_t numbers[] = {9, 10, 100, 2};
  for (int i = 0; i < 4; ++i) {
    WaybillHeadRecord h;
    h.Set(WaybillHeadRecord::ownNo, CurrencyFromWhole(numbers[i]));
    f.PutLedger(slot::kWaybillHead, i + 1, h);
  }
  f.SetCounter(kanri::kWaybillCounter, 0, 4);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kWaybill, quiet), RebuildStatus::kDone);
  std::string keys = f.File("DHEADS1");
  std::vector<int32_t> order;
  for (int32_t slot = 101; slot <= 104; ++slot) {
    SearchKeyEntry e;
    std::copy_n(keys.begin() + (slot - 1) * 256, 256, e.Bytes().begin());
    order.push_back(e.Get(WaybillKeyFields::recordNo));
  }
  EXPECT_EQ(order, (std::vector<int32_t>{4, 1, 2, 3}));
}

// A progress that records what it was shown and asks to stop at a given record.
struct Recorder : RunProgress {
  int minimum = -1, maximum = -1, value = 0, serves = 0, stopAt = 0;
  std::vector<std::string> captions;
  void SetCaption(const std::string& t) override { captions.push_back(t); }
  void SetRange(int lo, int hi) override {
    minimum = lo;
    maximum = hi;
  }
  void SetValue(int v) override { value = v; }
  void Serve() override { ++serves; }
  bool AbortRequested() override { return stopAt != 0 && value >= stopAt; }
};

TEST(Rebuild, ProgressShowsEachRecordsPercentAndTheBarItsRange) {
  struct Case {
    int count, maximum;
    std::vector<std::string> captions;
  };
  for (const Case& c : {Case{0, 2, {}}, Case{1, 2, {"顧客検索キー再構築中(100%)"}},
                        Case{3, 3, {"顧客検索キー再構築中(33%)", "顧客検索キー再構築中(66%)", "顧客検索キー再構築中(100%)"}}}) {
    DataFolder f;
    LedgerMaker(11).Customers(f, c.count, 3);
    Recorder r;
    ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, r), RebuildStatus::kDone);
    EXPECT_EQ(r.minimum, 1);
    EXPECT_EQ(r.maximum, c.maximum);
    EXPECT_EQ(r.captions, c.captions);
    EXPECT_EQ(r.serves, c.count);
  }
  EXPECT_EQ(RebuildCaption(DataKind::kFarm, 1, 3), "場所(農園)検索キー再構築中(33%)");
  EXPECT_EQ(RebuildCaption(DataKind::kWaybill, 2, 3), "送り状検索キー再構築中(66%)");
}

TEST(Rebuild, AnAbortLeavesTheKeysOfTheRecordsBeforeItWholeAndConsistent) {
  DataFolder aborted, shorter;
  LedgerMaker(21).Waybills(aborted, 400, 0);
  CopyLedgers(aborted, shorter, DataKind::kWaybill);
  shorter.SetCounter(kanri::kWaybillCounter, 0, 250);
  Recorder stop;
  stop.stopAt = 251;
  ASSERT_EQ(RebuildSearchKeys(aborted.s, DataKind::kWaybill, stop), RebuildStatus::kAborted);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(shorter.s, DataKind::kWaybill, quiet), RebuildStatus::kDone);
  for (const std::string& base : TableFileBases(DataKind::kWaybill))
    EXPECT_TRUE(SameBytes(aborted.File(base), shorter.File(base))) << base;
  // The lock is free again: another writer takes it at once.
  int16_t h = 0;
  int err = 0;
  ASSERT_TRUE(aborted.s.files.OpenRandomFile("", aborted.dir / "KANRI.KRT", h, kRangeHigh, kAccessReadWrite,
                                             kLockShared, 256, err));
  EXPECT_TRUE(aborted.s.files.LockRecordRetry(h, kanri::kWaybillCounter, err));
}

// The tables built side by side: the same bytes on one thread and on several, over
// ledgers whose tables differ in speed (long runs of equal names and empty e-mails
// beside numbers that only append) and longer than the records the reading may run
// ahead of the slowest table.
TEST(Rebuild, TablesBuiltOnOneThreadOrOnSeveralAreTheSameBytes) {
  for (const RebuildCase& c : {RebuildCase{"customers", DataKind::kCustomer, 3500, 2, 0, 91},
                               RebuildCase{"goods", DataKind::kGoods, 2500, 3, 0, 92},
                               RebuildCase{"waybills", DataKind::kWaybill, 2500, 0, 1, 93}}) {
    SCOPED_TRACE(c.name);
    DataFolder one;
    MakeLedger(one, c);
    NoProgress quiet;
    ASSERT_EQ(RebuildSearchKeys(one.s, c.kind, quiet, 1), RebuildStatus::kDone);
    const std::string tables = Tables(one, c.kind);
    for (unsigned threads : {2u, 3u, 5u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      DataFolder f;
      CopyLedgers(one, f, c.kind);
      ASSERT_EQ(RebuildSearchKeys(f.s, c.kind, quiet, threads), RebuildStatus::kDone);
      EXPECT_TRUE(SameBytes(Tables(f, c.kind), tables));
    }
  }
}

// Each table's thread makes its entries from the records' places in the ring, which
// are read again for later records: past the ring's length, on several threads, every
// kind's tables are still those the engine gives one record after another.
TEST(Rebuild, EntriesMadeOnTheTablesThreadsPastTheRingAreThoseOfOneByOneInsertion) {
  for (const RebuildCase& c : {RebuildCase{"requesters", DataKind::kRequester, 2300, 40, 0, 96},
                               RebuildCase{"farms", DataKind::kFarm, 2300, 40, 0, 97},
                               RebuildCase{"goods", DataKind::kGoods, 2300, 40, 0, 98},
                               RebuildCase{"waybills", DataKind::kWaybill, 2300, 0, 2, 99}}) {
    SCOPED_TRACE(c.name);
    DataFolder built, reference;
    MakeLedger(built, c);
    CopyLedgers(built, reference, c.kind);
    InsertOneByOne(reference, c.kind);
    NoProgress quiet;
    ASSERT_EQ(RebuildSearchKeys(built.s, c.kind, quiet, 5), RebuildStatus::kDone);
    EXPECT_TRUE(SameBytes(Tables(built, c.kind), Tables(reference, c.kind)));
  }
}

// A stop in the middle of tables built side by side: every table holds the records
// before it, as a rebuild of the shorter ledger on one thread gives them.
TEST(Rebuild, AnAbortOfTablesBuiltSideBySideLeavesEveryTableTheRecordsBeforeIt) {
  DataFolder shorter;
  LedgerMaker(95).Customers(shorter, 5000, 2);
  DataFolder full;
  CopyLedgers(shorter, full, DataKind::kCustomer);
  shorter.SetCounter(kanri::kCustomerCounter, 0, 3000);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(shorter.s, DataKind::kCustomer, quiet, 1), RebuildStatus::kDone);
  for (unsigned threads : {2u, 5u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    DataFolder f;
    CopyLedgers(full, f, DataKind::kCustomer);
    Recorder stop;
    stop.stopAt = 3001;
    ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, stop, threads), RebuildStatus::kAborted);
    EXPECT_EQ(stop.serves, 3001);
    for (const std::string& base : TableFileBases(DataKind::kCustomer))
      EXPECT_TRUE(SameBytes(f.File(base), shorter.File(base))) << base;
    for (int sl = 100; sl < 180; ++sl) EXPECT_EQ(f.s.Handle(sl), 0) << "slot " << sl;
  }
}

// Three kinds of damage a table can suffer, each repaired by one rebuild.
struct Damage {
  const char* name;
  void (*apply)(DataFolder& f);
};

TEST(Rebuild, DamagedTablesAreWholeAgainAfterTheRebuild) {
  const Damage damages[] = {
      {"truncated key table",
       [](DataFolder& f) { std::filesystem::resize_file(f.dir / "TOKUIS2.KRT", 150 * 256 + 17); }},
      {"wrong mirror",
       [](DataFolder& f) {
         std::string m = f.File("TOKUIS3M");
         for (std::size_t i = 0; i + 4 <= m.size(); i += 12) m[i] = static_cast<char>(m[i] + 1);
         WriteFileBytes(f.dir / "TOKUIS3M.KRT", m);
       }},
      {"blank directory",
       [](DataFolder& f) { WriteFileBytes(f.dir / "TOKUIS5S.KRT", std::string(f.File("TOKUIS5S").size(), '\0')); }},
  };
  DataFolder clean;
  LedgerMaker(31).Customers(clean, 600, 4);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(clean.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    DataFolder f;
    CopyLedgers(clean, f, DataKind::kCustomer);
    for (const std::string& base : TableFileBases(DataKind::kCustomer))
      WriteFileBytes(f.dir / (base + ".KRT"), clean.File(base));
    d.apply(f);
    std::string problem;
    EXPECT_FALSE(f.Check(DataKind::kCustomer, problem));
    ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
    EXPECT_TRUE(f.Check(DataKind::kCustomer, problem)) << problem;
    EXPECT_TRUE(SameBytes(Tables(f, DataKind::kCustomer), Tables(clean, DataKind::kCustomer)));
  }
}

TEST(Rebuild, NothingIsClearedWhileAnotherProgramHoldsTheLockOrATableFile) {
  for (bool lock : {true, false}) {
    SCOPED_TRACE(lock ? "ledger lock held" : "a table file open elsewhere");
    DataFolder f;
    LedgerMaker(41).Goods(f, 300, 5);
    NoProgress quiet;
    ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kGoods, quiet), RebuildStatus::kDone);
    f.SetCounter(kanri::kGoodsCounter, 0, 10);  // a rebuild now would change the tables
    const std::string before = Tables(f, DataKind::kGoods);
    RebuildStatus st;
    if (lock) {
      LockHolder other(f.dir / "KANRI.KRT", 256 * (kanri::kGoodsCounter - 1), 256);
      st = RebuildSearchKeys(f.s, DataKind::kGoods, quiet);
      EXPECT_EQ(st, RebuildStatus::kLockFailed);
    } else {
      LockHolder other(f.dir / "GOODSS2M.KRT", kInUseSentinelOffset, kInUseSentinelLength);
      st = RebuildSearchKeys(f.s, DataKind::kGoods, quiet);
      EXPECT_EQ(st, RebuildStatus::kFilesInUse);
    }
    EXPECT_EQ(Tables(f, DataKind::kGoods), before);
    for (int sl = 100; sl < 180; ++sl) EXPECT_EQ(f.s.Handle(sl), 0) << "slot " << sl;
  }
}

TEST(Rebuild, AFailedWriteIsReportedAndARunAfterwardsCompletes) {
  FaultEnv env;
  DataFolder f(env), clean;
  LedgerMaker(51).Requesters(f, 500, 4);
  CopyLedgers(f, clean, DataKind::kRequester);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(clean.s, DataKind::kRequester, quiet), RebuildStatus::kDone);
  env.FailWritesAfter(30);
  EXPECT_EQ(RebuildSearchKeys(f.s, DataKind::kRequester, quiet), RebuildStatus::kFailed);
  for (int sl = 100; sl < 180; ++sl) EXPECT_EQ(f.s.Handle(sl), 0) << "slot " << sl;
  env.FailWritesAfter(-1);
  EXPECT_EQ(RebuildSearchKeys(f.s, DataKind::kRequester, quiet), RebuildStatus::kDone);
  std::string problem;
  EXPECT_TRUE(f.Check(DataKind::kRequester, problem)) << problem;
  EXPECT_TRUE(SameBytes(Tables(f, DataKind::kRequester), Tables(clean, DataKind::kRequester)));
}

// Old tables of a longer ledger: the new files are shorter, and are cut to their
// length, as if the records had been inserted one by one into empty files.
TEST(Rebuild, TablesOfALongerLedgerAreReplacedByFilesOfTheNewLength) {
  for (DataKind kind : {DataKind::kWaybill, DataKind::kGoods}) {
    SCOPED_TRACE(static_cast<int>(kind));
    DataFolder built, reference;
    const RebuildCase c{"", kind, 600, 5, 1, 81};
    MakeLedger(built, c);
    CopyLedgers(built, reference, kind);
    reference.SetCounter(KindInfo(built.s, kind).counterRecord, 0, 150);
    InsertOneByOne(reference, kind);
    NoProgress quiet;
    ASSERT_EQ(RebuildSearchKeys(built.s, kind, quiet), RebuildStatus::kDone);
    const std::string longer = Tables(built, kind);
    built.SetCounter(KindInfo(built.s, kind).counterRecord, 0, 150);
    ASSERT_EQ(RebuildSearchKeys(built.s, kind, quiet), RebuildStatus::kDone);
    EXPECT_LT(Tables(built, kind).size(), longer.size());
    for (const std::string& base : TableFileBases(kind))
      EXPECT_TRUE(SameBytes(built.File(base), reference.File(base))) << base;
    EXPECT_TRUE(SameBytes(Tables(built, kind), Tables(reference, kind)));
  }
}

// A write that fails anywhere in the run: the tables are as before it, or (its journal
// whole) as after it once the next writer of the ledger has begun; never empty or half.
TEST(Rebuild, AFailedWriteLeavesTheOldTablesOrTheNewOnes) {
  FaultEnv env;
  DataFolder f(env);
  LedgerMaker(53).Customers(f, 400, 4);
  f.SetCounter(kanri::kCustomerCounter, 0, 300);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  const std::string old = Tables(f, DataKind::kCustomer);
  f.SetCounter(kanri::kCustomerCounter, 0, 400);
  DataFolder clean;
  CopyLedgers(f, clean, DataKind::kCustomer);
  ASSERT_EQ(RebuildSearchKeys(clean.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  const std::string rebuilt = Tables(clean, DataKind::kCustomer);
  // The writes of a whole run, for failures spread over it: the journal's and the
  // tables' own.
  const int before = env.Writes();
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  const int run = env.Writes() - before;
  f.SetCounter(kanri::kCustomerCounter, 0, 300);
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  f.SetCounter(kanri::kCustomerCounter, 0, 400);
  int olds = 0, news = 0;
  for (int allowed : {0, 1, 2, 5, 12, 20, run / 4, run / 2, run * 3 / 4, run - 2}) {
    SCOPED_TRACE("writes allowed: " + std::to_string(allowed));
    env.FailWritesAfter(allowed);
    EXPECT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kFailed);
    env.FailWritesAfter(-1);
    int err = 0;
    ASSERT_TRUE(f.s.files.LockRecordRetry(f.s.Handle(slot::kKanri), kanri::kCustomerCounter, err));
    EXPECT_TRUE(SettleJournal(f.s, JournalLedger::kCustomer));
    ASSERT_TRUE(f.s.files.UnlockRecord(f.s.Handle(slot::kKanri), kanri::kCustomerCounter, err));
    CloseJournals(f.s);
    const std::string now = Tables(f, DataKind::kCustomer);
    if (now == old) {
      ++olds;
    } else {
      EXPECT_TRUE(SameBytes(now, rebuilt));
      ++news;
      // Back to the old tables for the next case.
      f.SetCounter(kanri::kCustomerCounter, 0, 300);
      ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
      ASSERT_TRUE(SameBytes(Tables(f, DataKind::kCustomer), old));
      f.SetCounter(kanri::kCustomerCounter, 0, 400);
    }
  }
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
}

// Each table goes into the rebuild's unit as soon as it is built: the journal's parts
// go towards the disk table by table, before its header and before any table file is
// touched, and a power cut after any of them (the last one torn, or the header itself)
// leaves the old tables, on one thread or on several.
TEST(Rebuild, ACutWhileTheTablesJournalPartsAreWrittenLeavesTheOldTables) {
  for (unsigned threads : {1u, 5u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    PowerCutEnv env;
    DataFolder f(env);
    f.s.Journals = Session::JournalMode::kSynced;
    LedgerMaker(61).Customers(f, 300, 4);
    f.SetCounter(kanri::kCustomerCounter, 0, 200);
    NoProgress quiet;
    ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet, threads), RebuildStatus::kDone);
    f.SetCounter(kanri::kCustomerCounter, 0, 300);
    CloseJournals(f.s);
    env.Start(f.s.DataFolder);
    ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet, threads), RebuildStatus::kDone);
    env.Stop();
    CloseAllSlots(f.s);
    CloseJournals(f.s);
    const std::string journal = f.s.DataFolder + "TOKUIJ.KRT";
    const auto& events = env.Events();
    std::ptrdiff_t header = -1, synced = -1, firstData = -1;
    int sent = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const auto& e = events[i];
      const auto n = static_cast<std::ptrdiff_t>(i);
      const bool write = e.kind == PowerCutEnv::Event::kWrite || e.kind == PowerCutEnv::Event::kTruncate;
      if (e.path != journal) {
        if (write && firstData < 0) firstData = n;
        continue;
      }
      if (e.kind == PowerCutEnv::Event::kSync && synced < 0) synced = n;
      if (e.kind == PowerCutEnv::Event::kSend && header < 0) ++sent;
      if (e.kind == PowerCutEnv::Event::kWrite && header < 0 && e.offset == 0 && e.bytes.size() == 32 &&
          e.bytes.compare(0, 8, "KRTJNL01") == 0)
        header = n;
    }
    ASSERT_GT(header, 0);
    ASSERT_GT(synced, header);
    EXPECT_GT(firstData, synced) << "no table file is touched before the journal is on the disk";
    EXPECT_GE(sent, kPartyTables) << "the tables' parts go towards the disk one table at a time";
    int states = 0;
    for (std::size_t n = 1; n <= static_cast<std::size_t>(header) + 1; ++n) {
      if (events[n - 1].kind != PowerCutEnv::Event::kWrite || events[n - 1].path != journal) continue;
      for (bool torn : {false, true}) {
        if (n == static_cast<std::size_t>(header) + 1 && !torn) continue;  // the header whole: committed
        const auto kept = env.Unsynced(n)[journal];
        const auto state = env.StateAfter(
            n,
            [&](const std::string& p) {
              return torn && p == journal ? PowerCutEnv::Fate{PowerCutEnv::Fate::kPrefixTorn, kept - 1}
                                          : PowerCutEnv::Fate{PowerCutEnv::Fate::kAll};
            },
            true);
        env.Restore(state);
        ++states;
        Session next(f.dir.Path());
        SetDataFolderPaths(next, f.dir.Path());
        ASSERT_TRUE(SettleJournal(next, JournalLedger::kCustomer)) << n;
        CloseJournals(next);
        next.files.CloseAll();
        for (const auto& [path, bytes] : env.Before())
          if (path != journal)
            ASSERT_TRUE(PowerCutEnv::Read(path) == bytes) << path << " changed by a cut after event " << n;
      }
    }
    EXPECT_GT(states, 2 * kPartyTables);
  }
}

// The free slots of each block's region go into the rebuild's journal as lengths, not
// bytes: the unit carries the tables' entries, so a ledger's tables fit one journal as
// long as their entries do, however empty their regions.
TEST(Rebuild, TheJournalHoldsTheEntriesNotTheFreeSlotsOfTheRegions) {
  FaultEnv env;
  DataFolder f(env), clean;
  constexpr int kRecords = 900;
  LedgerMaker(57).Waybills(f, kRecords, 0);
  CopyLedgers(f, clean, DataKind::kWaybill);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(clean.s, DataKind::kWaybill, quiet), RebuildStatus::kDone);
  uint64_t tables = 0;
  for (const std::string& base : TableFileBases(DataKind::kWaybill)) tables += clean.File(base).size();
  const uint64_t entries = uint64_t{kRecords} * kWaybillTables * kKeyEntryLength;
  // The writes after the journal's fail: the journal stays on the disk, whole.
  uint64_t body = 0;
  for (int allowed = 0; allowed < 1000 && body == 0; ++allowed) {
    env.FailWritesAfter(allowed);
    EXPECT_EQ(RebuildSearchKeys(f.s, DataKind::kWaybill, quiet), RebuildStatus::kFailed);
    env.FailWritesAfter(-1);
    CloseJournals(f.s);
    const std::string j = f.File("DHEADJ");
    if (j.size() >= 32 && j.compare(0, 8, "KRTJNL01") == 0)
      for (int i = 0; i < 8; ++i) body |= uint64_t{static_cast<uint8_t>(j[static_cast<std::size_t>(8 + i)])} << (8 * i);
  }
  ASSERT_GT(body, 0u) << "no journal was left behind";
  // The entries, the mirrors and directories beside them, and the items' heads.
  EXPECT_LT(body, entries + entries / 8) << "tables " << tables;
  EXPECT_LT(body, tables * 3 / 4);
  // The next writer completes the unit: the new tables.
  int err = 0;
  ASSERT_TRUE(f.s.files.LockRecordRetry(f.s.Handle(slot::kKanri), kanri::kWaybillCounter, err));
  EXPECT_TRUE(SettleJournal(f.s, JournalLedger::kWaybill));
  ASSERT_TRUE(f.s.files.UnlockRecord(f.s.Handle(slot::kKanri), kanri::kWaybillCounter, err));
  CloseJournals(f.s);
  EXPECT_TRUE(SameBytes(Tables(f, DataKind::kWaybill), Tables(clean, DataKind::kWaybill)));
}

TEST(Rebuild, AUnitAWriterLeftInTheJournalReachesTheLedgerBeforeItIsRead) {
  FaultEnv env;
  DataFolder f(env);
  LedgerMaker(71).Customers(f, 120, 4);
  // A writer adds customer 121: its unit is journalled, then every write fails, as if
  // the program had stopped there.
  bool left = false;
  for (int allowed = 0; allowed < 6 && !left; ++allowed) {
    env.FailWritesAfter(-1);
    f.SetCounter(kanri::kCustomerCounter, 0, 120);
    WriteUnit unit(f.s, JournalLedger::kCustomer);
    ASSERT_TRUE(unit.Begin());
    CustomerRecord c;
    c.Set(CustomerRecord::name, "新しい顧客");
    c.Set(CustomerRecord::partyNo, "9999");
    f.PutLedger(slot::kCustomer, 121, c);
    f.SetCounter(kanri::kCustomerCounter, 0, 121);
    env.FailWritesAfter(allowed);
    left = !unit.Commit() && unit.Journalled();
  }
  env.FailWritesAfter(-1);
  ASSERT_TRUE(left) << "no journal was left behind";
  CloseJournals(f.s);
  ASSERT_EQ(f.Counter(kanri::kCustomerCounter), 120);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  EXPECT_EQ(f.Counter(kanri::kCustomerCounter), 121);
  std::string problem;
  EXPECT_TRUE(f.Check(DataKind::kCustomer, problem)) << problem;
  EXPECT_NE(f.File("TOKUIS1").find("9999"), std::string::npos);
  EXPECT_EQ(f.File("TOKUIJ").substr(0, 32), std::string(32, '\0')) << "the journal is empty again";
}

TEST(RebuildRun, TheFarmBoxCountsOnlyInTheFarmEditionAndAFailedKindIsNeverCalledComplete) {
  DataFolder f;
  LedgerMaker(61).Farms(f, 40, 3);
  std::array<bool, kDataKinds> farmOnly{};
  farmOnly[static_cast<std::size_t>(DataKind::kFarm)] = true;
  ScriptedOperator op;
  NoProgress quiet;
  f.s.Edition = 0;
  EXPECT_EQ(RunRebuild(f.s, op, farmOnly, quiet), RebuildRunResult::kNothingChosen);
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{msg::kChooseTables}));
  f.s.Edition = 1;
  op.Clear();
  op.Script(MsgAnswer::kYes);
  EXPECT_EQ(RunRebuild(f.s, op, farmOnly, quiet), RebuildRunResult::kDone);
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{msg::kRebuildQuestion, msg::kRebuildDone}));
  // A failing kind is named, the others still run, and the end says so.
  std::array<bool, kDataKinds> all{};
  all.fill(true);
  LockHolder other(f.dir / "KANRI.KRT", 256 * (kanri::kCustomerCounter - 1), 256);
  op.Clear();
  op.Script(MsgAnswer::kYes);
  EXPECT_EQ(RunRebuild(f.s, op, all, quiet), RebuildRunResult::kIncomplete);
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{msg::kRebuildQuestion, msg::kClearFailed, msg::kRebuildIncomplete}));
  std::string problem;
  EXPECT_TRUE(f.Check(DataKind::kFarm, problem)) << problem;
}

}  // namespace
}  // namespace krt::test
