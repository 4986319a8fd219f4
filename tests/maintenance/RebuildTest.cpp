// The rebuild of every kind's search tables: on random ledgers it must give the same
// bytes as the engine's insertion of one record after another into the files, keep
// every invariant, repair damaged tables, and leave whole tables after an abort, a
// held lock, a file another program has open, or a failed write.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <set>

#include "MaintenanceFixture.h"
#include "maintenance/KeyRebuild.h"
#include "maintenance/RebuildRun.h"
#include "common/Journal.h"
#include "support/FaultEnv.h"
#include "support/PowerCutEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

constexpr int kKanriWriteSlot = slot::kKanri + slot::kWrite;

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
// beside numbers that only append), with a ring of the whole ledger (each table at its
// own pace) and with one shorter than the ledger (the reading runs ahead of the slowest
// table by at most that many records).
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
      for (int32_t places : {0, 700}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, ring " + std::to_string(places));
        DataFolder f;
        CopyLedgers(one, f, c.kind);
        ASSERT_EQ(RebuildSearchKeys(f.s, c.kind, quiet, threads, places), RebuildStatus::kDone);
        EXPECT_TRUE(SameBytes(Tables(f, c.kind), tables));
      }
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
    ASSERT_EQ(RebuildSearchKeys(built.s, c.kind, quiet, 5, 1000), RebuildStatus::kDone);
    EXPECT_TRUE(SameBytes(Tables(built, c.kind), Tables(reference, c.kind)));
  }
}

// Texts that fill their fields beside shorter ones in the records around them, and
// records whose keys are equal while their other texts differ: each kind's tables are
// still those of the insertion one record after another (the rebuild keeps the ledger
// packed and makes every entry again from it).
TEST(Rebuild, TextsThatFillTheirFieldsAndEqualKeysWithOtherTextsGiveTheEntriesOfOneByOneInsertion) {
  auto times = [](const std::string& t, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += t;
    return out;
  };
  // Each text full, short or empty by turns; the keys from pools of three.
  auto pick = [](int i, int step, const std::string& full, const std::string& other) {
    return i % step == 0 ? full : (i % step == 1 ? other + std::to_string(i % 7) : std::string());
  };
  const std::string fullName = times("山", 25), fullReading = times("ｱ", 49) + "ﾞ", fullPhone = times("０", 10),
                    fullMail = times("m", 45) + "@x.jp";
  constexpr int kCount = 1300;
  for (DataKind kind : {DataKind::kCustomer, DataKind::kFarm, DataKind::kGoods, DataKind::kWaybill}) {
    SCOPED_TRACE(static_cast<int>(kind));
    DataFolder built, reference;
    for (int i = 1; i <= kCount; ++i) {
      const std::string name = i % 3 == 0 ? fullName : (i % 3 == 1 ? "佐藤" : "");
      const std::string number = pick(i, 4, "87654321", "12");
      const std::string phone = pick(i, 2, fullPhone, "03-");
      const std::string mail = pick(i, 5, fullMail, "a@b");
      const std::string reading = pick(i, 3, fullReading, "ｻﾄｳ");
      switch (kind) {
        case DataKind::kCustomer: {
          CustomerRecord c;
          CustomerRecord2 c2;
          c.Set(CustomerRecord::name, name);
          c.Set(CustomerRecord::partyNo, number);
          c.Set(CustomerRecord::reading, reading);
          c2.Set(CustomerRecord2::phone[0], phone);
          c2.Set(CustomerRecord2::email, mail);
          built.PutLedger(slot::kCustomer, i, c);
          built.PutLedger(slot::kCustomer2, i, c2);
          break;
        }
        case DataKind::kFarm: {
          FarmRecord r;
          r.Set(FarmRecord::name, name);
          r.Set(FarmRecord::partyNo, number);
          r.Set(FarmRecord::reading, reading);
          r.Set(FarmRecord::phone, phone);
          r.Set(FarmRecord::email, mail);
          built.PutLedger(slot::kFarm, i, r);
          break;
        }
        case DataKind::kGoods: {
          GoodsRecord g;
          g.Set(GoodsRecord::goodsNo, number);
          g.Set(GoodsRecord::goodsCode, pick(i, 3, "ABCDEFGH", "C"));
          g.Set(GoodsRecord::goodsName, i % 3 == 0 ? times("品", 30) : name);
          built.PutLedger(slot::kGoods, i, g);
          break;
        }
        default: {
          WaybillHeadRecord h;
          h.Set(WaybillHeadRecord::ownNo, CurrencyFromWhole(i % 5));
          h.Set(WaybillHeadRecord::ownNoText, pick(i, 3, "24031234", "2403"));
          h.Set(WaybillHeadRecord::receptionDate, i % 4 == 0 ? "20240301" : "20240302");
          h.Set(WaybillHeadRecord::deliveryDate, pick(i, 2, "20240305", "2024"));
          h.Set(WaybillHeadRecord::desiredDate, pick(i, 3, "20240309", ""));
          h.Set(WaybillHeadRecord::customerRecNo, i % 3);
          h.Set(WaybillHeadRecord::consigneeName, i % 2 == 0 ? fullName : name);
          h.Set(WaybillHeadRecord::deleted, static_cast<uint8_t>(i % 7 == 0 ? 1 : 0));
          h.Set(WaybillHeadRecord::printed, static_cast<uint8_t>(i % 5 == 0 ? 1 : 0));
          for (int j = 0; j < i % 11; ++j) h.Set(WaybillHeadRecord::lineRecNo[static_cast<std::size_t>(j)], i * 20 + j);
          built.PutLedger(slot::kWaybillHead, i, h);
          break;
        }
      }
    }
    const DataKindInfo info = KindInfo(built.s, kind);
    built.SetCounter(info.counterRecord, 0, kCount);
    if (kind == DataKind::kWaybill) built.SetCounter(kanri::kWaybillCounter, 3, 1);
    CopyLedgers(built, reference, kind);
    InsertOneByOne(reference, kind);
    NoProgress quiet;
    ASSERT_EQ(RebuildSearchKeys(built.s, kind, quiet), RebuildStatus::kDone);
    for (const std::string& base : TableFileBases(kind))
      EXPECT_TRUE(SameBytes(built.File(base), reference.File(base))) << base;
    EXPECT_TRUE(SameBytes(Tables(built, kind), Tables(reference, kind)));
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

// A counter past the records the ledger file holds (a damaged or planted management
// file) is a damaged ledger: refused before anything is sized from it, tables and
// counters as they were, and the run says so; memory stays bounded however far past
// the file the counter lies.
TEST(Rebuild, ACounterPastTheLedgerFileIsADamagedLedgerForEveryKind) {
  for (DataKind kind : {DataKind::kGoods, DataKind::kCustomer, DataKind::kRequester, DataKind::kFarm,
                        DataKind::kWaybill}) {
    for (int32_t past : {1, 32'000'000}) {
      SCOPED_TRACE(KindInfo(Session("."), kind).word + " +" + std::to_string(past));
      DataFolder f;
      f.s.Edition = 1;
      MakeLedger(f, {"", kind, 30, 4, 0, 77});
      NoProgress quiet;
      ASSERT_EQ(RebuildSearchKeys(f.s, kind, quiet), RebuildStatus::kDone);
      const DataKindInfo info = KindInfo(f.s, kind);
      const int32_t count = f.Counter(info.counterRecord);
      // The records the ledger file holds, a last slot of a tenth of a record counted.
      const uint64_t size = std::filesystem::file_size(f.dir / (info.ledgerFiles.front() + ".KRT"));
      const auto L = static_cast<uint64_t>(SlotInfoOf(TestFamily(kind).mainSlot).recordLength);
      const auto held = static_cast<int32_t>(size / L + ((size % L) * 10 >= L ? 1 : 0));
      ASSERT_GE(held, count);
      f.SetCounter(info.counterRecord, 0, held + past);
      const std::string before = Tables(f, kind);
      rusage ru{};
      ::getrusage(RUSAGE_SELF, &ru);
      const long peakBefore = ru.ru_maxrss;
      EXPECT_EQ(RebuildSearchKeys(f.s, kind, quiet), RebuildStatus::kDamaged);
      ::getrusage(RUSAGE_SELF, &ru);
      EXPECT_LT(ru.ru_maxrss - peakBefore, 64 * 1024) << "KB more at the peak";
      EXPECT_EQ(Tables(f, kind), before);
      for (int sl = 100; sl < 180; ++sl) EXPECT_EQ(f.s.Handle(sl), 0) << "slot " << sl;
      // The window's run names the kind and the damaged ledger.
      std::array<bool, kDataKinds> one{};
      one[static_cast<std::size_t>(kind)] = true;
      ScriptedOperator op;
      op.Script(MsgAnswer::kYes);
      EXPECT_EQ(RunRebuild(f.s, op, one, quiet), RebuildRunResult::kIncomplete);
      EXPECT_EQ(op.Texts(), (std::vector<std::string>{msg::kRebuildQuestion, RebuildDamagedMessage(f.s, kind),
                                                      msg::kRebuildIncomplete}));
      EXPECT_NE(RebuildDamagedMessage(f.s, kind).find("台帳の件数が"), std::string::npos);
      // The counter put right, the rebuild runs again.
      f.SetCounter(info.counterRecord, 0, count);
      EXPECT_EQ(RebuildSearchKeys(f.s, kind, quiet), RebuildStatus::kDone);
    }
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

// A write that fails anywhere in the run (a full disk: every write after it fails, also
// the run's own putting back): the run reports the failure, and once the next writer of
// the ledger has begun the tables are the old ones, never empty, half or new.
TEST(Rebuild, AFailedWriteAnywhereLeavesTheOldTables) {
  FaultEnv env;
  DataFolder f(env);
  LedgerMaker(53).Customers(f, 400, 4);
  f.SetCounter(kanri::kCustomerCounter, 0, 300);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  const std::string old = Tables(f, DataKind::kCustomer);
  f.SetCounter(kanri::kCustomerCounter, 0, 400);
  // The writes of a whole run, for failures spread over it: the journal's and the
  // tables' own.
  DataFolder counted(env);
  CopyLedgers(f, counted, DataKind::kCustomer);
  for (const std::string& base : TableFileBases(DataKind::kCustomer))
    WriteFileBytes(counted.dir / (base + ".KRT"), f.File(base));
  const int before = env.Writes();
  ASSERT_EQ(RebuildSearchKeys(counted.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  const int run = env.Writes() - before;
  const std::string rebuilt = Tables(counted, DataKind::kCustomer);
  ASSERT_NE(rebuilt, old);
  int touched = 0;
  for (int allowed : {0, 1, 2, 5, 12, 20, run / 4, run / 2, run * 3 / 4, run - 2, run - 1}) {
    SCOPED_TRACE("writes allowed: " + std::to_string(allowed));
    env.FailWritesAfter(allowed);
    EXPECT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kFailed);
    env.FailWritesAfter(-1);
    touched += Tables(f, DataKind::kCustomer) != old ? 1 : 0;
    int err = 0;
    ASSERT_TRUE(f.s.files.LockRecordRetry(f.s.Handle(slot::kKanri), kanri::kCustomerCounter, err));
    EXPECT_TRUE(SettleJournal(f.s, JournalLedger::kCustomer));
    ASSERT_TRUE(f.s.files.UnlockRecord(f.s.Handle(slot::kKanri), kanri::kCustomerCounter, err));
    CloseJournals(f.s);
    ASSERT_TRUE(SameBytes(Tables(f, DataKind::kCustomer), old));
  }
  // Some failures came after table files were written: their journal put them back.
  EXPECT_GT(touched, 0);
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  EXPECT_TRUE(SameBytes(Tables(f, DataKind::kCustomer), rebuilt));
}

// The journal of a synced rebuild holds the old tables and is on the disk before any
// table file is touched; every file is on the disk before the journal is emptied, and
// its emptying before the run ends. A power cut at any point (each file's writes since
// its last sync all there, none, or the first of them with the next one torn) leaves
// the old tables once the next writer has begun, until the emptying is on the disk:
// then the new ones. On one thread and on several.
TEST(Rebuild, APowerCutAnywhereLeavesTheOldTablesUntilTheJournalIsEmptied) {
  for (unsigned threads : {1u, 5u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    PowerCutEnv env;
    DataFolder f(env);
    // The tables' files and the management file, as they lie.
    auto files = [&] {
      std::string all = f.File("KANRI");
      for (const std::string& base : TableFileBases(DataKind::kCustomer)) all += "|" + f.File(base);
      return all;
    };
    f.s.Journals = Session::JournalMode::kSynced;
    LedgerMaker(61).Customers(f, 300, 4);
    f.SetCounter(kanri::kCustomerCounter, 0, 200);
    NoProgress quiet;
    ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet, threads), RebuildStatus::kDone);
    f.SetCounter(kanri::kCustomerCounter, 0, 300);
    CloseJournals(f.s);
    const std::string old = files();
    env.Start(f.s.DataFolder);
    ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet, threads), RebuildStatus::kDone);
    env.Stop();
    const std::string rebuilt = files();
    ASSERT_NE(rebuilt, old);
    CloseAllSlots(f.s);
    CloseJournals(f.s);
    const std::string journal = f.s.DataFolder + "TOKUIJ.KRT";
    const auto& events = env.Events();
    using Event = PowerCutEnv::Event;
    std::ptrdiff_t header = -1, synced = -1, firstData = -1, emptied = -1, emptiedSynced = -1;
    std::set<std::string> written;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const Event& e = events[i];
      const auto n = static_cast<std::ptrdiff_t>(i);
      const bool write = e.kind == Event::kWrite || e.kind == Event::kTruncate;
      if (e.path != journal) {
        if (write && firstData < 0) firstData = n;
        if (write) written.insert(e.path);
        if (e.kind == Event::kSync) {
          written.erase(e.path);
        }
        continue;
      }
      if (e.kind == Event::kWrite && e.offset == 0 && e.bytes.size() == 32) {
        if (e.bytes.compare(0, 8, "KRTJNL01") == 0 && header < 0) header = n;
        if (e.bytes == std::string(32, '\0') && header >= 0) {
          emptied = n;
          EXPECT_TRUE(written.empty()) << *written.begin() << " not synced before the journal was emptied";
        }
      }
      if (e.kind == Event::kSync && header >= 0 && synced < 0) synced = n;
      if (e.kind == Event::kSync && emptied >= 0) emptiedSynced = n;
    }
    ASSERT_GE(header, 0);
    ASSERT_GT(synced, header);
    ASSERT_GT(firstData, synced) << "no table file is touched before the journal is on the disk";
    ASSERT_GT(emptied, firstData);
    ASSERT_GT(emptiedSynced, emptied) << "the emptying is on the disk before the run reports the new tables";
    int olds = 0, news = 0;
    using Fate = PowerCutEnv::Fate;
    for (std::size_t n = 0; n <= events.size(); ++n) {
      for (int fate = 0; fate < 3; ++fate) {
        const auto unsynced = env.Unsynced(n);
        const std::string last = n > 0 ? events[n - 1].path : "";
        auto it = unsynced.find(last);
        if (fate == 2 && (it == unsynced.end() || it->second == 0 || events[n - 1].kind != Event::kWrite)) continue;
        const auto state = env.StateAfter(
            n,
            [&](const std::string& p) {
              if (fate == 0) return Fate{Fate::kAll};
              if (fate == 1) return Fate{Fate::kNone};
              return p == last ? Fate{Fate::kPrefixTorn, unsynced.at(p) - 1} : Fate{Fate::kAll};
            },
            true);
        env.Restore(state);
        Session next(f.dir.Path());
        SetDataFolderPaths(next, f.dir.Path());
        ASSERT_TRUE(SettleJournal(next, JournalLedger::kCustomer)) << n;
        CloseJournals(next);
        next.files.CloseAll();
        const std::string now = files();
        const bool isNew = now == rebuilt;
        ASSERT_TRUE(isNew || now == old) << "neither the old tables nor the new after event " << n << ", fate " << fate;
        if (isNew) {
          ++news;
          ASSERT_GT(static_cast<std::ptrdiff_t>(n), emptied) << "the new tables before the journal was emptied";
        } else {
          ++olds;
          ASSERT_LT(static_cast<std::ptrdiff_t>(n), emptiedSynced + 1) << "the old tables after the emptying was synced";
        }
      }
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
  }
}

// The free slots of each block's region go into the rebuild's journal as lengths, not
// bytes: the journal carries the old tables' entries, so a ledger's tables fit one
// journal as long as their entries do, however empty their regions. Left behind (every
// write after it failing, the run's own putting back too), the next writer brings
// back the old tables from it.
TEST(Rebuild, TheJournalHoldsTheOldEntriesNotTheFreeSlotsOfTheRegions) {
  FaultEnv env;
  DataFolder f(env);
  constexpr int kRecords = 900;
  LedgerMaker(57).Waybills(f, kRecords, 0);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kWaybill, quiet), RebuildStatus::kDone);
  const std::string old = Tables(f, DataKind::kWaybill);
  uint64_t tables = 0;
  for (const std::string& base : TableFileBases(DataKind::kWaybill)) tables += f.File(base).size();
  const uint64_t entries = uint64_t{kRecords} * kWaybillTables * kKeyEntryLength;
  f.SetCounter(kanri::kWaybillCounter, 0, 600);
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
  int err = 0;
  ASSERT_TRUE(f.s.files.LockRecordRetry(f.s.Handle(slot::kKanri), kanri::kWaybillCounter, err));
  EXPECT_TRUE(SettleJournal(f.s, JournalLedger::kWaybill));
  ASSERT_TRUE(f.s.files.UnlockRecord(f.s.Handle(slot::kKanri), kanri::kWaybillCounter, err));
  CloseJournals(f.s);
  EXPECT_TRUE(SameBytes(Tables(f, DataKind::kWaybill), old));
}

// The same tables with the journal synced, not synced or off, and inside a unit of the
// ledger the caller holds open: there nothing reaches the files before that unit
// commits, and nothing at all when it is abandoned.
// Each table is written in place as its view writes it out: where the files were
// empty, the blank slots of its blocks' regions are left unwritten (the own numbers rise,
// so every region is about half blank), and where the old files were longer they are
// written as zeros; either way the bytes are those of the journals-off rebuild, which
// writes every byte.
TEST(Rebuild, BlankRunsPastAnOldFilesEndAreLeftUnwrittenAndZerosInsideIt) {
  DataFolder reference;
  MakeLedger(reference, RebuildCase{"waybills", DataKind::kWaybill, 3000, 0, 0, 81});
  reference.s.Journals = Session::JournalMode::kOff;
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(reference.s, DataKind::kWaybill, quiet), RebuildStatus::kDone);
  const std::string rebuilt = Tables(reference, DataKind::kWaybill);
  auto allocated = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
  };
  for (Session::JournalMode mode : {Session::JournalMode::kSynced, Session::JournalMode::kOn}) {
    for (bool oldLonger : {false, true}) {
      SCOPED_TRACE(std::string(mode == Session::JournalMode::kSynced ? "synced" : "not synced") +
                   (oldLonger ? ", old files longer" : ", files that were empty"));
      DataFolder f;
      CopyLedgers(reference, f, DataKind::kWaybill);
      CloseAllSlots(f.s);
      const std::string keys = f.dir / "DHEADS1.KRT";
      const std::string old = oldLonger ? std::string(reference.File("DHEADS1").size() + 4096, 'o') : "";
      for (const std::string& base : TableFileBases(DataKind::kWaybill))
        WriteFileBytes(f.dir / (base + ".KRT"), base == "DHEADS1" ? old : "");
      ASSERT_TRUE(OpenKanriFiles(f.s));
      f.s.Journals = mode;
      ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kWaybill, quiet), RebuildStatus::kDone);
      EXPECT_TRUE(SameBytes(Tables(f, DataKind::kWaybill), rebuilt));
      const uint64_t size = f.File("DHEADS1").size();
      if (oldLonger) {
        EXPECT_GE(allocated(keys), size);
      } else {
        EXPECT_LT(allocated(keys), size * 3 / 4) << "the blank slots of the regions are written";
      }
    }
  }
}

TEST(Rebuild, TheTablesAreTheSameInEveryJournalModeAndInsideAnOpenUnit) {
  DataFolder reference;
  LedgerMaker(63).Customers(reference, 500, 4);
  reference.SetCounter(kanri::kCustomerCounter, 0, 300);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(reference.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  const std::string old = Tables(reference, DataKind::kCustomer);
  std::vector<std::pair<std::string, std::string>> oldFiles{{"KANRI", reference.File("KANRI")}};
  for (const std::string& base : TableFileBases(DataKind::kCustomer)) oldFiles.emplace_back(base, reference.File(base));
  auto withOldTables = [&](DataFolder& f) {
    CopyLedgers(reference, f, DataKind::kCustomer);
    CloseAllSlots(f.s);
    for (const auto& [base, bytes] : oldFiles) WriteFileBytes(f.dir / (base + ".KRT"), bytes);
    ASSERT_TRUE(OpenKanriFiles(f.s));
    ASSERT_TRUE(SameBytes(Tables(f, DataKind::kCustomer), old));
    f.SetCounter(kanri::kCustomerCounter, 0, 500);
  };
  reference.SetCounter(kanri::kCustomerCounter, 0, 500);
  ASSERT_EQ(RebuildSearchKeys(reference.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  const std::string rebuilt = Tables(reference, DataKind::kCustomer);
  ASSERT_NE(rebuilt, old);
  for (Session::JournalMode mode : {Session::JournalMode::kOn, Session::JournalMode::kOff}) {
    SCOPED_TRACE(mode == Session::JournalMode::kOn ? "not synced" : "journals off");
    DataFolder f;
    ASSERT_NO_FATAL_FAILURE(withOldTables(f));
    f.s.Journals = mode;
    ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
    EXPECT_TRUE(SameBytes(Tables(f, DataKind::kCustomer), rebuilt));
    EXPECT_EQ(f.File("TOKUIJ").substr(0, 32).find_first_not_of('\0'), std::string::npos) << "no journal left";
  }
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "the open unit commits" : "the open unit is abandoned");
    DataFolder f;
    ASSERT_NO_FATAL_FAILURE(withOldTables(f));
    int err = 0;
    ASSERT_TRUE(OpenKanriFile2(f.s));
    ASSERT_TRUE(f.s.files.LockRecordRetry(f.s.Handle(kKanriWriteSlot), kanri::kCustomerCounter, err));
    {
      // The files as they lie (reads through the session see what the unit keeps).
      std::string before;
      for (const auto& [base, bytes] : oldFiles) before += f.File(base) + "|";
      WriteUnit outer(f.s, JournalLedger::kCustomer);
      ASSERT_TRUE(outer.Begin());
      ASSERT_EQ(RebuildSearchKeysHeld(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
      std::string now;
      for (const auto& [base, bytes] : oldFiles) now += f.File(base) + "|";
      EXPECT_TRUE(SameBytes(now, before)) << "nothing before the unit commits";
      if (commit) {
        EXPECT_TRUE(outer.Commit());
      } else {
        outer.Abandon();
      }
    }
    EXPECT_TRUE(SameBytes(Tables(f, DataKind::kCustomer), commit ? rebuilt : old));
    ASSERT_TRUE(f.s.files.UnlockRecord(f.s.Handle(kKanriWriteSlot), kanri::kCustomerCounter, err));
    CloseKanriFile2(f.s);
  }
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

// A full disk (or a failing sync) while the rebuild writes its journal, before any table
// file is touched: the operator is told that the kind's rebuild failed, as for any
// failed write, and the tables and the journal stay as they were.
TEST(RebuildRun, AFullDiskWhileTheJournalIsWrittenIsToldAndChangesNothing) {
  FaultEnv env;
  DataFolder f(env);
  LedgerMaker(65).Customers(f, 400, 4);
  f.SetCounter(kanri::kCustomerCounter, 0, 300);
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  f.SetCounter(kanri::kCustomerCounter, 0, 400);
  CloseJournals(f.s);
  auto files = [&] {
    std::string all = f.File("KANRI");
    for (const std::string& base : TableFileBases(DataKind::kCustomer)) all += "|" + f.File(base);
    return all;
  };
  const std::string before = files();
  std::array<bool, kDataKinds> customers{};
  customers[static_cast<std::size_t>(DataKind::kCustomer)] = true;
  for (int allowed : {-1, 0, 1, 2}) {
    SCOPED_TRACE(allowed < 0 ? "the sync fails" : "writes allowed: " + std::to_string(allowed));
    if (allowed < 0) {
      env.FailSyncsAfter(0);
    } else {
      env.FailWritesAfter(allowed);
    }
    ScriptedOperator op;
    op.Script(MsgAnswer::kYes);
    EXPECT_EQ(RunRebuild(f.s, op, customers, quiet), RebuildRunResult::kIncomplete);
    env.FailWritesAfter(-1);
    env.FailSyncsAfter(-1);
    EXPECT_EQ(op.Texts(), (std::vector<std::string>{msg::kRebuildQuestion, RebuildFailedMessage(f.s, DataKind::kCustomer),
                                                    msg::kRebuildIncomplete}));
    CloseJournals(f.s);
    EXPECT_TRUE(SameBytes(files(), before));
    EXPECT_EQ(f.File("TOKUIJ").substr(0, 8).find("KRTJNL01"), std::string::npos) << "no journal left to apply";
  }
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
