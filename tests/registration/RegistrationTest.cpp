// The registration's record writes, number changes, list store and browse on real
// files: a random sequence against a plain model with the invariant checker after
// every step, another program holding the ledger's lock, one number typed on two PCs
// at once, the requester's list merged with a customer a waybill save added, and a
// new record whose write failed part-way registered again.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "../ledgers/LedgerFixture.h"
#include "index/KeyOrder.h"
#include "index/GoodsFarmKeys.h"
#include "index/LedgerLookups.h"
#include "index/WaybillLookups.h"
#include "index/TableView.h"
#include "ledgers/PartyWriteBack.h"
#include "registration/NumberChange.h"
#include "registration/RecordWrite.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

struct Party {
  std::string number, name, phone, email, reading;
};

CustomerRecord CustomerOf(const Party& p, CustomerRecord2& rec2) {
  CustomerRecord rec;
  rec2 = CustomerRecord2();
  rec.Set(CustomerRecord::partyNo, p.number);
  rec.Set(CustomerRecord::name, p.name);
  rec.Set(CustomerRecord::reading, p.reading);
  rec2.Set(CustomerRecord2::phone[0], p.phone);
  rec2.Set(CustomerRecord2::email, p.email);
  rec2.Set(CustomerRecord2::address[0], "東京都");
  return rec;
}

RequesterRecord RequesterOf(const Party& p) {
  RequesterRecord rec;
  rec.Set(RequesterRecord::partyNo, p.number);
  rec.Set(RequesterRecord::name, p.name);
  rec.Set(RequesterRecord::reading, p.reading);
  rec.Set(RequesterRecord::phone[0], p.phone);
  rec.Set(RequesterRecord::email, p.email);
  return rec;
}

PartyKeySource SourceOf(const Party& p) { return {p.number, p.name, p.phone, p.email, p.reading}; }

// Every table holds exactly the model's keys: record r's entry (through its mirror)
// carries r and the key built from the model, the table holds as many entries as the
// model records, and the invariant checker finds nothing.
void ExpectTablesMatch(LedgerFolder& f, PartyLedger ledger, const std::map<int32_t, Party>& model) {
  std::string problem;
  ASSERT_TRUE(f.Check(ledger, problem)) << problem;
  for (int k = 0; k < kPartyTables; ++k) {
    SCOPED_TRACE(k);
    RetryRule retry(f.s.files);
    TableView v(f.s, PartyTableDesc(ledger, k), false, retry);
    for (const auto& [r, p] : model) {
      int32_t slot = 0;
      ASSERT_TRUE(v.GetMirror(r, slot));
      ASSERT_GT(slot, 0) << "record " << r;
      SearchKeyEntry e;
      ASSERT_TRUE(v.GetEntry(slot, e));
      EXPECT_EQ(e.Get(PartyKeyFields::recordNo), r);
      EXPECT_EQ(StoredText(e.Bytes(), PartyKeyFields::key), PartyKeyText(k, SourceOf(p))) << "record " << r;
    }
    LedgerRows rows;
    int32_t count = 0, position = 0;
    ASSERT_TRUE(SearchLedgerTable(f.s, PartyTableDesc(ledger, k), 0, kMatchFrom, "", rows, count, position));
    EXPECT_EQ(count, static_cast<int32_t>(model.size()));
  }
}

TEST(Registration, RandomWritesAndRenumberingsMatchAPlainModel) {
  for (PartyLedger ledger : {PartyLedger::kCustomer, PartyLedger::kRequester}) {
    SCOPED_TRACE(ledger == PartyLedger::kCustomer ? "customers" : "requesters");
    LedgerFolder f;
    std::mt19937 rng(ledger == PartyLedger::kCustomer ? 7 : 11);
    auto pick = [&](std::initializer_list<const char*> pool) {
      return std::string(pool.begin()[rng() % pool.size()]);
    };
    std::map<int32_t, Party> model;
    const LedgerKind kind = ledger == PartyLedger::kCustomer ? LedgerKind::kCustomer : LedgerKind::kRequester;
    auto holder = [&](const std::string& number, int32_t except) {
      for (const auto& [r, p] : model)
        if (p.number == number && r != except) return r;
      return 0;
    };
    for (int step = 0; step < 260; ++step) {
      SCOPED_TRACE(step);
      Party p{"N" + std::to_string(rng() % 400), pick({"山田", "鈴木", "", "佐藤商店", "ﾔﾏﾀﾞ"}),
              pick({"", "03-1111-2222", "０３（１１１）２２２", "0455556666"}), pick({"", "a@b.jp", "ＡＢ＠ｃ"}),
              pick({"", "ﾔﾏﾀﾞ", "ヤマダ", "ｽｽﾞｷ"})};
      const int op = static_cast<int>(rng() % 10);
      int32_t r = 0;
      if (op >= 4 && !model.empty()) {
        auto it = model.begin();
        std::advance(it, static_cast<long>(rng() % model.size()));
        r = it->first;
      }
      if (op >= 8 && r != 0) {
        const NumberChangeResult got = ChangeLedgerNumber(f.s, kind, r, model[r].number, p.number);
        const bool taken = holder(p.number, r) != 0;
        ASSERT_EQ(got, taken ? NumberChangeResult::kNumberExists : NumberChangeResult::kChanged);
        if (!taken) model[r].number = p.number;
      } else {
        RecordWriteFailure why = RecordWriteFailure::kNone;
        const int32_t before = r;
        bool ok = false;
        if (ledger == PartyLedger::kCustomer) {
          CustomerRecord2 rec2;
          CustomerRecord rec = CustomerOf(p, rec2);
          ok = RegisterCustomer(f.s, r, rec, rec2, why);
        } else {
          RequesterRecord rec = RequesterOf(p);
          RequesterRecord1 list;
          ok = RegisterRequester(f.s, r, rec, {}, list, why);
        }
        const bool taken = holder(p.number, before) != 0;
        ASSERT_EQ(ok, !taken);
        if (taken) {
          EXPECT_EQ(why, RecordWriteFailure::kNumberTaken);
          EXPECT_EQ(r, before);
        } else {
          if (before == 0) {
            EXPECT_EQ(r, static_cast<int32_t>(model.size()) + 1);
          }
          model[r] = p;
        }
      }
      EXPECT_EQ(f.Counter(PartyLedgerRecord(ledger), 0), static_cast<int32_t>(model.size()));
      ASSERT_NO_FATAL_FAILURE(ExpectTablesMatch(f, ledger, model));
    }
  }
}

TEST(Registration, ALockHeldByAnotherProgramWritesNothing) {
  LedgerFolder f;
  CustomerRecord2 rec2;
  CustomerRecord rec = CustomerOf({"C1", "山田", "", "", ""}, rec2);
  int32_t r = 0;
  RecordWriteFailure why = RecordWriteFailure::kNone;
  ASSERT_TRUE(RegisterCustomer(f.s, r, rec, rec2, why));
  const std::string before = f.Snapshot();
  LockHolder other(f.dir / "KANRI.KRT", 1 * 256, 256);  // record 2
  LockHolder requesters(f.dir / "KANRI.KRT", 41 * 256, 256);  // record 42
  ASSERT_TRUE(other.Locked() && requesters.Locked());
  int32_t fresh = 0;
  EXPECT_FALSE(RegisterCustomer(f.s, fresh, rec, rec2, why));
  EXPECT_EQ(why, RecordWriteFailure::kLocked);
  EXPECT_EQ(fresh, 0);
  EXPECT_EQ(ChangeLedgerNumber(f.s, LedgerKind::kCustomer, r, "C1", "C2"), NumberChangeResult::kFailed);
  RequesterRecord1 list;
  EXPECT_FALSE(StoreCustomerList(f.s, 1, {{}, {1}}, list, why));
  EXPECT_TRUE(f.Snapshot() == before) << "nothing written";
  EXPECT_TRUE(f.WriteSetClosed());
}

TEST(Registration, OneNumberTypedOnTwoPcsGivesOneRecordAndOneRefusal) {
  LedgerFolder f;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  std::vector<pid_t> children;
  for (int pc = 0; pc < 2; ++pc) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[1]);
      Session other(f.dir.Path());
      SetDataFolderPaths(other, f.dir.Path());
      // The PC that meets the lock waits for the other's whole write, which on a loaded
      // machine takes longer than the program's 60 ms of tries (it would report the
      // ledger locked): the tries are half a second apart here.
      other.files.SetRetryIntervalMs(500);
      bool opened = OpenKanriFiles(other) && OpenCustomerFileSet(other);
      char go;
      (void)!::read(ready[0], &go, 1);  // both start together
      CustomerRecord2 rec2;
      CustomerRecord rec = CustomerOf({"SAME", "PC" + std::to_string(pc), "", "", ""}, rec2);
      int32_t r = 0;
      RecordWriteFailure why = RecordWriteFailure::kNone;
      const bool ok = opened && RegisterCustomer(other, r, rec, rec2, why);
      // Another failure tells its cause in the code.
      ::_exit(ok ? 0 : why == RecordWriteFailure::kNumberTaken ? 1 : !opened ? 2 : 10 + static_cast<int>(why));
    }
    children.push_back(pid);
  }
  ::close(ready[0]);
  ::close(ready[1]);  // releases both children
  std::vector<int> codes;
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int>{0, 1})) << "one written, one refused";
  EXPECT_EQ(f.Counter(2, 0), 1);
  int32_t holder = 0;
  ASSERT_TRUE(RecordHoldingNumber(f.s, LedgerKind::kCustomer, "SAME", 0, holder));
  EXPECT_EQ(holder, 1);
  std::string problem;
  EXPECT_TRUE(f.Check(PartyLedger::kCustomer, problem)) << problem;
}

TEST(Registration, TheListKeepsACustomerAWaybillSaveAddedMeanwhile) {
  LedgerFolder f;
  // Customers 1 to 4 and a requester whose list holds 1 and 2, as the window loaded it.
  for (int i = 1; i <= 4; ++i) {
    CustomerRecord2 rec2;
    CustomerRecord rec = CustomerOf({"C" + std::to_string(i), "客" + std::to_string(i), "", "", ""}, rec2);
    int32_t r = 0;
    RecordWriteFailure why;
    ASSERT_TRUE(RegisterCustomer(f.s, r, rec, rec2, why));
  }
  RequesterRecord q = RequesterOf({"Q1", "依頼主", "", "", ""});
  int32_t qr = 0;
  RequesterRecord1 list;
  RecordWriteFailure why;
  ASSERT_TRUE(RegisterRequester(f.s, qr, q, {{}, {1, 2}}, list, why));
  const std::vector<int32_t> shown = {1, 2};
  // A waybill save on another PC sends to customer 3 for this requester.
  RequesterRecord image;
  image.Set(RequesterRecord::name, "依頼主");
  PartyWriteFailure partyWhy;
  int32_t same = qr;
  ASSERT_TRUE(WriteWaybillRequester(f.s, same, image, 3, partyWhy));
  // The operator removes customer 1 and adds customer 4.
  ASSERT_TRUE(StoreCustomerList(f.s, qr, {shown, {2, 4}}, list, why));
  const std::vector<int32_t> merged = ListNumbers(list);
  EXPECT_EQ(std::vector<int32_t>(merged.begin(), merged.begin() + 4), (std::vector<int32_t>{2, 4, 3, 0}));
  RequesterRecord stored;
  RequesterRecord1 onFile;
  ASSERT_TRUE(ReadRequesterRecord(f.s, qr, stored, onFile));
  EXPECT_EQ(ListNumbers(onFile), ListNumbers(list));

  // The same merge when the requester itself is registered from a window that loaded
  // [2, 4, 3] before a save added customer 1 again.
  ASSERT_TRUE(WriteWaybillRequester(f.s, same, image, 1, partyWhy));
  RequesterRecord again = RequesterOf({"Q1", "依頼主二", "", "", ""});
  ASSERT_TRUE(RegisterRequester(f.s, qr, again, {{2, 4, 3}, {4, 3}}, list, why));
  ASSERT_TRUE(ReadRequesterRecord(f.s, qr, stored, onFile));
  const std::vector<int32_t> numbers = ListNumbers(onFile);
  EXPECT_EQ(std::vector<int32_t>(numbers.begin(), numbers.begin() + 4), (std::vector<int32_t>{4, 3, 1, 0}));
}

TEST(Registration, MergeOfTheListAsATable) {
  struct Case {
    std::vector<int32_t> onFile, shown, rows, stored;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, {1, 2, 3}, {3, 1}, {3, 1}},       // the operator's order and removals
      {{1, 0, 2, 9}, {1, 2}, {1, 2}, {1, 2, 9}},    // 9 added meanwhile, the gap closed
      {{1, 5, 1}, {1}, {1}, {1, 5}},                // a repeated number once; 5 never shown kept
      {{}, {}, {7, 7, 0, 8}, {7, 8}},               // rows repeat nothing, hold no 0
      {{2, 3}, {1, 2, 3}, {1, 2, 3}, {2, 3}},       // 1 removed by another PC stays removed
      {{3}, {1, 2, 3}, {4, 1, 3}, {4, 3}},          // and the window's own add goes in
  };
  for (const Case& c : cases) EXPECT_EQ(MergeCustomerList(c.onFile, {c.shown, c.rows}), c.stored);
  std::vector<int32_t> full;
  for (int i = 1; i <= 200; ++i) full.push_back(i);
  EXPECT_EQ(MergeCustomerList({201}, {{}, full}).size(), 200u) << "at most 200";
}

// On a local folder the write set of a registration stays open underneath for the
// next one; on a share every registration opens and closes it, and a close that loses a
// write is reported. Either way no handle of it is left and another program can take
// the ledger's lock at once.
TEST(Registration, TheWriteSetStaysOpenOnlyOnALocalFolder) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "share");
    FaultEnv env;
    env.SetLocal(local);
    LedgerFolder f(env);
    RecordWriteFailure why;
    int opensBefore = 0;
    for (int i = 1; i <= 3; ++i) {
      CustomerRecord2 rec2;
      CustomerRecord rec = CustomerOf({"C" + std::to_string(i), "山田", "", "", ""}, rec2);
      int32_t r = 0;
      if (i == 3) opensBefore = env.Opens();
      ASSERT_TRUE(RegisterCustomer(f.s, r, rec, rec2, why));
      EXPECT_EQ(r, i);
      EXPECT_TRUE(f.WriteSetClosed());
    }
    EXPECT_EQ(env.Opens() - opensBefore, local ? 0 : 18) << "the ledger's 17 files and the management file";
    {
      LockHolder other(f.dir / "KANRI.KRT", 1 * 256, 256);
      EXPECT_TRUE(other.Locked()) << "the record lock went with the handle";
    }
    CustomerRecord2 rec2;
    CustomerRecord rec = CustomerOf({"C4", "山田", "", "", ""}, rec2);
    int32_t r = 0;
    env.FailCloses(kErrIo);
    EXPECT_EQ(RegisterCustomer(f.s, r, rec, rec2, why), local) << "only a share's close can lose a write";
    env.FailCloses(0);
    ASSERT_NO_FATAL_FAILURE(ExpectTablesMatch(f, PartyLedger::kCustomer,
                                              {{1, {"C1", "山田", "", "", ""}},
                                               {2, {"C2", "山田", "", "", ""}},
                                               {3, {"C3", "山田", "", "", ""}},
                                               {4, {"C4", "山田", "", "", ""}}}));
  }
}

TEST(Registration, ANewRecordWhoseWriteFailedIsUpdatedWhenRegisteredAgain) {
  // Every place the write can stop at, after its records are in the ledger.
  for (int writes = 2;; ++writes) {
    SCOPED_TRACE(writes);
    FaultEnv env;
    LedgerFolder f(env);
    CustomerRecord2 rec2;
    CustomerRecord rec = CustomerOf({"C1", "山田", "03-1111-2222", "a@b.jp", "ﾔﾏﾀﾞ"}, rec2);
    int32_t r = 0;
    RecordWriteFailure why;
    env.FailWritesAfter(writes);
    const bool ok = RegisterCustomer(f.s, r, rec, rec2, why);
    env.FailWritesAfter(-1);
    if (ok) break;
    // The record is in the ledger exactly when its journal is whole.
    ASSERT_EQ(why, r != 0 ? RecordWriteFailure::kJournalled : RecordWriteFailure::kWriteFailed);
    if (r == 0) continue;  // stopped before the record was counted: nothing to update
    ASSERT_TRUE(RegisterCustomer(f.s, r, rec, rec2, why)) << static_cast<int>(why);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(f.Counter(2, 0), 1) << "the customer is in once";
    ASSERT_NO_FATAL_FAILURE(ExpectTablesMatch(f, PartyLedger::kCustomer, {{1, {"C1", "山田", "03-1111-2222", "a@b.jp", "ﾔﾏﾀﾞ"}}}));
  }
}

TEST(Registration, HiddenFieldsOfANewRecordStartBlankAndAStoredOneKeepsItsOwn) {
  LedgerFolder f;
  CustomerRecord2 rec2;
  CustomerRecord rec = CustomerOf({"C1", "山田", "", "", ""}, rec2);
  rec.Bytes()[0] = 0x5A;   // a field no window shows
  rec2.Bytes()[384] = 7;   // a flag other than the tax flag
  int32_t r = 0;
  RecordWriteFailure why;
  ASSERT_TRUE(RegisterCustomer(f.s, r, rec, rec2, why));
  CustomerRecord stored;
  CustomerRecord2 stored2;
  ASSERT_TRUE(ReadCustomerRecord(f.s, r, stored, stored2));
  EXPECT_EQ(stored.Bytes()[0], 0) << "a new record does not carry the previous record's";
  EXPECT_EQ(stored2.Bytes()[384], 0);
  // What another program stored there survives a registration from the window.
  stored.Bytes()[0] = 0x33;
  ASSERT_EQ(PutSlotRecord(f.s, slot::kCustomer, r, stored.Bytes()), kErrNone);
  ASSERT_TRUE(RegisterCustomer(f.s, r, rec, rec2, why));
  ASSERT_TRUE(ReadCustomerRecord(f.s, r, stored, stored2));
  EXPECT_EQ(stored.Bytes()[0], 0x33);
}

TEST(Registration, NumberChangeChecksAndTheTableItLeaves) {
  LedgerFolder f;
  for (const char* n : {"C1", "C2"}) {
    CustomerRecord2 rec2;
    CustomerRecord rec = CustomerOf({n, std::string("客") + n, "", "", ""}, rec2);
    int32_t r = 0;
    RecordWriteFailure why;
    ASSERT_TRUE(RegisterCustomer(f.s, r, rec, rec2, why));
  }
  EXPECT_EQ(ChangeLedgerNumber(f.s, LedgerKind::kCustomer, 1, "C1", "C2"), NumberChangeResult::kNumberExists);
  EXPECT_EQ(ChangeLedgerNumber(f.s, LedgerKind::kCustomer, 1, "C9", "C3"), NumberChangeResult::kAlreadyChanged)
      << "another PC renumbered it since the dialog opened";
  EXPECT_EQ(ChangeLedgerNumber(f.s, LedgerKind::kCustomer, 1, "C1", "C0"), NumberChangeResult::kChanged);
  int32_t holder = 0;
  ASSERT_TRUE(RecordHoldingNumber(f.s, LedgerKind::kCustomer, "C0", 0, holder));
  EXPECT_EQ(holder, 1);
  ASSERT_TRUE(RecordHoldingNumber(f.s, LedgerKind::kCustomer, "C1", 0, holder));
  EXPECT_EQ(holder, 0) << "the old number is gone";
  LedgerRows rows;
  int32_t count = 0, position = 0;
  ASSERT_TRUE(SearchCustomers(f.s, 1, 0, kMatchFrom, "", rows, count, position));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(rows.text1[0], "C1") << "the name table keeps the former number until the next registration";
  std::string problem;
  EXPECT_TRUE(f.Check(PartyLedger::kCustomer, problem)) << problem;
  EXPECT_EQ(NumberChangeMessage(f.s, LedgerKind::kCustomer, NumberChangeResult::kNumberExists), "同一顧客№が存在します。");
  f.s.FarmLabel = "農園";
  EXPECT_EQ(NumberExistsMessage(f.s, LedgerKind::kFarm), "同一場所(農園)№が存在します。");
}

TEST(Registration, ZeroFillAsATable) {
  struct Case {
    const char* typed;
    bool on;
    int digits;
    const char* stored;
  };
  const std::vector<Case> cases = {
      {"12", true, 5, "00012"}, {" 12 ", true, 5, "00012"}, {"123456", true, 5, "123456"}, {"   ", true, 5, ""},
      {"12", false, 5, "12"},   {"12", true, 0, "12"},      {"ア", true, 3, "00ア"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZeroFilled(c.typed, {c.on, c.digits}), c.stored) << c.typed;
  KanriMgmtRecord options;
  options.Set(KanriMgmtRecord::f[64], 1);
  options.Set(KanriMgmtRecord::f[65], 6);
  EXPECT_TRUE(NumberFillOf(options, LedgerKind::kRequester).on);
  EXPECT_EQ(NumberFillOf(options, LedgerKind::kRequester).digits, 6);
  EXPECT_FALSE(NumberFillOf(options, LedgerKind::kCustomer).on);
}

TEST(Registration, BrowseInNumberOrderAcrossBlocksAndPastARecordWithoutEntry) {
  LedgerFolder f;
  // 250 customers whose numbers run against their record numbers: several blocks.
  for (int i = 0; i < 250; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, "%04d", 999 - i);
    CustomerRecord2 rec2;
    CustomerRecord rec = CustomerOf({n, "客", "", "", ""}, rec2);
    int32_t r = 0;
    RecordWriteFailure why;
    ASSERT_TRUE(RegisterCustomer(f.s, r, rec, rec2, why));
  }
  int32_t r = 0;
  ASSERT_TRUE(LedgerFirstLast(f.s, LedgerKind::kCustomer, true, r));
  EXPECT_EQ(r, 250);
  int walked = 1;
  for (int32_t next = 0;; r = next, ++walked) {
    ASSERT_TRUE(LedgerStep(f.s, LedgerKind::kCustomer, r, true, next));
    if (next == r) break;
    EXPECT_EQ(next, r - 1) << "number order";
  }
  EXPECT_EQ(walked, 250);
  EXPECT_EQ(r, 1) << "the last stays";
  ASSERT_TRUE(LedgerStep(f.s, LedgerKind::kCustomer, 250, false, r));
  EXPECT_EQ(r, 250) << "the first stays";
  ASSERT_TRUE(LedgerStep(f.s, LedgerKind::kCustomer, 120, false, r));
  EXPECT_EQ(r, 121);
  // A record whose mirror a stopped change left at 0 steps from its number's place.
  int32_t zero = 0;
  ASSERT_EQ(PutSlotRecord(f.s, 19, 120, std::span<const uint8_t>(reinterpret_cast<uint8_t*>(&zero), 4)), kErrNone);
  ASSERT_TRUE(LedgerStep(f.s, LedgerKind::kCustomer, 120, true, r));
  EXPECT_EQ(r, 119);
  ASSERT_TRUE(LedgerStep(f.s, LedgerKind::kCustomer, 120, false, r));
  EXPECT_EQ(r, 121);
  // One renumbered whose mirror was then lost: it steps from its new number.
  ASSERT_EQ(ChangeLedgerNumber(f.s, LedgerKind::kCustomer, 200, "0800", "0879x"), NumberChangeResult::kChanged);
  ASSERT_EQ(PutSlotRecord(f.s, 19, 200, std::span<const uint8_t>(reinterpret_cast<uint8_t*>(&zero), 4)), kErrNone);
  ASSERT_TRUE(LedgerStep(f.s, LedgerKind::kCustomer, 200, true, r));
  EXPECT_EQ(r, 120) << "after 0879x comes 0880 (record 120)";
  ASSERT_TRUE(LedgerStep(f.s, LedgerKind::kCustomer, 200, false, r));
  EXPECT_EQ(r, 121) << "before it 0879 (record 121)";
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

// The farm and goods ledgers renumbered by the same change: only the number table
// moves, the farm's goods list and the goods' other tables stay byte for byte.
TEST(Registration, FarmsAndGoodsAreRenumberedByTheSameChange) {
  LedgerFolder f;
  ASSERT_TRUE(OpenFarmFileSet(f.s) && OpenGoodsFileSet(f.s));
  ASSERT_TRUE(OpenKanriFile2(f.s) && OpenFarmFileSet2(f.s) && OpenGoodsFileSet2(f.s));
  auto put = [&](int sl, int32_t r, auto& rec) {
    ASSERT_TRUE(ExtendSlotFile(f.s, sl + slot::kWrite, r));
    ASSERT_EQ(PutSlotRecord(f.s, sl + slot::kWrite, r, rec.Bytes()), kErrNone);
  };
  // The counters first, as a registration takes its numbers: the keys name stored records.
  for (int32_t header : {kanri::kFarmCounter, kanri::kGoodsCounter}) f.SetCounter(header, 0, 2);
  for (int32_t r = 1; r <= 2; ++r) {
    FarmRecord farm;
    farm.Set(FarmRecord::partyNo, "P" + std::to_string(r));
    farm.Set(FarmRecord::name, "農園" + std::to_string(r));
    FarmRecord1 list;
    list.Set(FarmRecord1::goodsList[0], r);
    put(slot::kFarm, r, farm);
    put(slot::kFarm1, r, list);
    ASSERT_TRUE(UpdateFarmKeys(f.s, farm, r));
    GoodsRecord goods;
    goods.Set(GoodsRecord::goodsNo, "G" + std::to_string(r));
    goods.Set(GoodsRecord::goodsName, "品" + std::to_string(r));
    goods.Set(GoodsRecord::coolKind, 2);
    put(slot::kGoods, r, goods);
    ASSERT_TRUE(UpdateGoodsKeys(f.s, goods, r));
  }
  CloseKanriFile2(f.s);
  CloseFarmFileSet2(f.s);
  CloseGoodsFileSet2(f.s);
  const std::string place1 = f.File("PLACE1"), goods2 = f.File("GOODSS2") + f.File("GOODSS3");
  EXPECT_EQ(ChangeLedgerNumber(f.s, LedgerKind::kFarm, 1, "P1", "P2"), NumberChangeResult::kNumberExists);
  EXPECT_EQ(ChangeLedgerNumber(f.s, LedgerKind::kFarm, 1, "P1", "P9"), NumberChangeResult::kChanged);
  EXPECT_EQ(ChangeLedgerNumber(f.s, LedgerKind::kGoods, 2, "G2", "G0"), NumberChangeResult::kChanged);
  int32_t holder = 0;
  ASSERT_TRUE(RecordHoldingNumber(f.s, LedgerKind::kFarm, "P9", 0, holder));
  EXPECT_EQ(holder, 1);
  ASSERT_TRUE(RecordHoldingNumber(f.s, LedgerKind::kGoods, "G0", 0, holder));
  EXPECT_EQ(holder, 2);
  ASSERT_TRUE(RecordHoldingNumber(f.s, LedgerKind::kGoods, "G2", 0, holder));
  EXPECT_EQ(holder, 0);
  GoodsRecord goods;
  ASSERT_TRUE(ReadGoodsRecord(f.s, 2, goods));
  EXPECT_EQ(goods.Get(GoodsRecord::coolKind), 2) << "the rest of the record as it was";
  EXPECT_TRUE(f.File("PLACE1") == place1);
  EXPECT_TRUE(f.File("GOODSS2") + f.File("GOODSS3") == goods2);
  for (const TableDesc& desc : {FarmTableDesc(0), GoodsTableDesc(0)}) {
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckTable(f.s, desc, 2, problems)) << (problems.empty() ? "" : problems.front());
  }
}

}  // namespace
}  // namespace krt::test
