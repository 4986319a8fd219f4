// The farm and goods registrations on real files: a random sequence of new records,
// changes (each changed key taken out of its table and put in again) and renumberings
// against a plain model, with the invariant checker on every table after each step;
// the designated goods list in PLACE1 (closed up, at most 200, the twenty numbers in
// PLACE carried as stored); what the windows do not show taken from the record under
// the lock; a record that has no entries inserted afresh; texts the ledger cannot hold
// refused; a goods item that cannot be read kept as a row.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../ledgers/LedgerFixture.h"
#include "common/KanriFiles.h"
#include "index/GoodsFarmKeys.h"
#include "index/KeyOrder.h"
#include "index/LedgerLookups.h"
#include "index/TableView.h"
#include "index/WaybillLookups.h"
#include "registration/FarmGoodsWrite.h"
#include "registration/NumberChange.h"
#include "registration/PartyForm.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

struct FarmFolder : LedgerFolder {
  FarmFolder() { EXPECT_TRUE(OpenFarmFileSet(s) && OpenGoodsFileSet(s)); }

  // Every table of the ledger passes the invariant checker.
  void ExpectTablesSound(bool farms) {
    const int32_t records = Counter(farms ? kanri::kFarmCounter : kanri::kGoodsCounter, 0);
    for (int k = 0; k < (farms ? kPartyTables : kGoodsTables); ++k) {
      std::vector<std::string> problems;
      EXPECT_TRUE(CheckTable(s, farms ? FarmTableDesc(k) : GoodsTableDesc(k), records, problems))
          << (farms ? "farm" : "goods") << " table " << k << ": " << (problems.empty() ? "unreadable" : problems.front());
    }
  }
  // The entry of record r in table k, through its mirror; a blank one when it has none.
  SearchKeyEntry EntryOf(const TableDesc& desc, int32_t r) {
    RetryRule retry(s.files);
    TableView v(s, desc, false, retry);
    int32_t slot = 0;
    SearchKeyEntry e;
    EXPECT_TRUE(v.GetMirror(r, slot));
    if (slot > 0) {
      EXPECT_TRUE(v.GetEntry(slot, e));
    }
    return e;
  }
  int32_t Entries(const TableDesc& desc) {
    LedgerRows rows;
    int32_t count = 0, position = 0;
    EXPECT_TRUE(SearchLedgerTable(s, desc, 0, kMatchFrom, "", rows, count, position));
    return count;
  }
};

FarmRecord Farm(const std::string& number, const std::string& name, const std::string& phone = "",
                const std::string& email = "", const std::string& reading = "") {
  FarmRecord rec;
  rec.Set(FarmRecord::partyNo, number);
  rec.Set(FarmRecord::name, name);
  rec.Set(FarmRecord::phone, phone);
  rec.Set(FarmRecord::email, email);
  rec.Set(FarmRecord::reading, reading);
  return rec;
}

GoodsRecord Goods(const std::string& number, const std::string& name, const std::string& code = "", int cool = 0) {
  GoodsRecord rec;
  rec.Set(GoodsRecord::goodsNo, number);
  rec.Set(GoodsRecord::goodsName, name);
  rec.Set(GoodsRecord::goodsCode, code);
  rec.Set(GoodsRecord::coolKind, cool);
  return rec;
}

template <class A, class B>
bool Same(const A& a, const B& b) {
  return std::ranges::equal(a.Bytes(), b.Bytes());
}

template <class Pool>
std::string Pick(std::mt19937& rng, const Pool& pool) {
  return pool[rng() % pool.size()];
}

TEST(FarmGoodsRegistration, RandomFarmWritesAndRenumberingsMatchAPlainModel) {
  FarmFolder f;
  std::mt19937 rng(19);
  // Few distinct texts: long runs of equal and empty keys across several blocks.
  const std::vector<std::string> names = {"山田農園", "", "ｽｽﾞｷ園", "佐藤", "山田農園二"};
  const std::vector<std::string> phones = {"", "03-1111-2222", "０３（１１１）２２２", "0455556666", "内線"};
  const std::vector<std::string> emails = {"", "a@b.jp", "ＡＢ＠ｃ"};
  const std::vector<std::string> readings = {"", "ﾔﾏﾀﾞ", "ヤマダ", "ｽｽﾞｷ"};
  std::map<int32_t, FarmRecord> model;
  std::map<int32_t, std::vector<int32_t>> lists;
  // The name table shows the number of the last registration; a renumbering changes
  // only the number table.
  std::map<int32_t, std::string> registered;
  auto holder = [&](const std::string& number, int32_t except) {
    for (const auto& [r, p] : model)
      if (p.Trimmed(FarmRecord::partyNo) == number && r != except) return r;
    return 0;
  };
  for (int step = 0; step < 330; ++step) {
    SCOPED_TRACE(step);
    const std::string number = "P" + std::to_string(rng() % 300);
    const int op = static_cast<int>(rng() % 10);
    int32_t r = 0;
    if (op >= 5 && !model.empty()) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      r = it->first;
    }
    if (op >= 9 && r != 0) {
      const NumberChangeResult got =
          ChangeLedgerNumber(f.s, LedgerKind::kFarm, r, model[r].Trimmed(FarmRecord::partyNo), number);
      const bool taken = holder(number, r) != 0;
      const bool same = number == model[r].Trimmed(FarmRecord::partyNo);
      if (!same) {
        ASSERT_EQ(got, taken ? NumberChangeResult::kNumberExists : NumberChangeResult::kChanged);
      }
      if (got == NumberChangeResult::kChanged) model[r].Set(FarmRecord::partyNo, number);
    } else {
      FarmRecord rec = Farm(number, Pick(rng, names), Pick(rng, phones), Pick(rng, emails), Pick(rng, readings));
      std::vector<int32_t> rows;
      for (int i = static_cast<int>(rng() % 4); i > 0; --i) rows.push_back(static_cast<int32_t>(rng() % 6));
      const int32_t before = r;
      FarmRecord1 list;
      RecordWriteFailure why = RecordWriteFailure::kNone;
      const bool ok = RegisterFarm(f.s, r, rec, rows, list, why);
      const bool taken = holder(number, before) != 0;
      ASSERT_EQ(ok, !taken) << static_cast<int>(why);
      if (taken) {
        EXPECT_EQ(why, RecordWriteFailure::kNumberTaken);
        EXPECT_EQ(r, before) << "nothing added";
      } else {
        if (before == 0) {
          EXPECT_EQ(r, static_cast<int32_t>(model.size()) + 1);
        }
        model[r] = rec;
        registered[r] = number;
        lists[r] = DesignatedGoods(rows);
      }
    }
    ASSERT_EQ(f.Counter(kanri::kFarmCounter, 0), static_cast<int32_t>(model.size()));
    ASSERT_NO_FATAL_FAILURE(f.ExpectTablesSound(true));
    if (step % 10 != 9 && step != 329) continue;
    // Every record's entries are exactly those its texts give, and nothing else is in.
    for (int k = 0; k < kPartyTables; ++k) {
      for (const auto& [rr, p] : model) {
        FarmRecord shown = p;
        if (k == 1) shown.Set(FarmRecord::partyNo, registered[rr]);
        const SearchKeyEntry want = BuildFarmKeyEntry(k, FarmKeySource(shown), rr);
        ASSERT_TRUE(Same(f.EntryOf(FarmTableDesc(k), rr), want)) << "table " << k << " record " << rr;
      }
      EXPECT_EQ(f.Entries(FarmTableDesc(k)), static_cast<int32_t>(model.size()));
    }
    for (const auto& [rr, want] : lists) {
      FarmRecord stored;
      FarmRecord1 list;
      ASSERT_TRUE(ReadFarmRecord(f.s, rr, stored, list));
      std::vector<int32_t> got = GoodsListNumbers(list);
      got.resize(want.size());
      EXPECT_EQ(got, want) << "record " << rr;
    }
  }
  EXPECT_GT(model.size(), 100u) << "more than one block";
}

TEST(FarmGoodsRegistration, RandomGoodsWritesAndRenumberingsMatchAPlainModel) {
  FarmFolder f;
  std::mt19937 rng(23);
  // Names that agree in their first 25 characters have one key.
  const std::string longHead(25, 'x');
  const std::vector<std::string> names = {"りんご", "みかん", longHead + "1", longHead + "2", "ﾘﾝｺﾞ", "りんご箱"};
  const std::vector<std::string> codes = {"", "C1", "C2", "4901234"};
  std::map<int32_t, GoodsRecord> model;
  auto holder = [&](const std::string& number, int32_t except) {
    for (const auto& [r, g] : model)
      if (g.Trimmed(GoodsRecord::goodsNo) == number && r != except) return r;
    return 0;
  };
  for (int step = 0; step < 330; ++step) {
    SCOPED_TRACE(step);
    const std::string number = std::to_string(rng() % 300);
    const int op = static_cast<int>(rng() % 10);
    int32_t r = 0;
    if (op >= 5 && !model.empty()) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      r = it->first;
    }
    if (op >= 9 && r != 0) {
      const std::string was = model[r].Trimmed(GoodsRecord::goodsNo);
      const NumberChangeResult got = ChangeLedgerNumber(f.s, LedgerKind::kGoods, r, was, number);
      if (number != was) {
        ASSERT_EQ(got, holder(number, r) ? NumberChangeResult::kNumberExists : NumberChangeResult::kChanged);
      }
      if (got == NumberChangeResult::kChanged) model[r].Set(GoodsRecord::goodsNo, number);
    } else {
      GoodsRecord rec = Goods(number, Pick(rng, names), Pick(rng, codes), static_cast<int>(rng() % 3));
      const int32_t before = r;
      RecordWriteFailure why = RecordWriteFailure::kNone;
      const bool ok = RegisterGoods(f.s, r, rec, true, why);
      const bool taken = holder(number, before) != 0;
      ASSERT_EQ(ok, !taken) << static_cast<int>(why);
      // The goods code is not on the screen: the write left the stored one in `rec`.
      if (!taken) model[r] = rec;
    }
    ASSERT_NO_FATAL_FAILURE(f.ExpectTablesSound(false));
    if (step % 10 != 9 && step != 329) continue;
    for (int k = 0; k < kGoodsTables; ++k) {
      for (const auto& [rr, g] : model) {
        const SearchKeyEntry want = BuildGoodsKeyEntry(k, g, rr);
        ASSERT_TRUE(Same(f.EntryOf(GoodsTableDesc(k), rr), want)) << "table " << k << " record " << rr;
      }
      EXPECT_EQ(f.Entries(GoodsTableDesc(k)), static_cast<int32_t>(model.size()));
    }
    for (const auto& [rr, g] : model) {
      GoodsRecord stored;
      ASSERT_TRUE(ReadGoodsRecord(f.s, rr, stored));
      std::size_t at = 0;
      while (at < 188 && stored.Bytes()[at] == g.Bytes()[at]) ++at;
      EXPECT_TRUE(Same(stored, g)) << "record " << rr << " byte " << at;
    }
  }
  EXPECT_GT(model.size(), 100u);
}

TEST(FarmGoodsRegistration, TheDesignatedListAsATable) {
  struct Case {
    std::vector<int32_t> rows, stored;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{3, 1, 2}, {3, 1, 2}},       // the rows' order
      {{5, 0, 9}, {5, 9}},          // closed up from place 0
      {{7, 8, 7}, {7, 8}},          // a number once
  };
  for (const Case& c : cases) EXPECT_EQ(DesignatedGoods(c.rows), c.stored);
  std::vector<int32_t> many;
  for (int i = 1; i <= 230; ++i) many.push_back(i);
  const std::vector<int32_t> kept = DesignatedGoods(many);
  ASSERT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.back(), 200);
}

TEST(FarmGoodsRegistration, TheListIsStoredInPlace1AndTheTwentyNumbersAreCarried) {
  FarmFolder f;
  FarmRecord rec = Farm("P1", "農園");
  // What another program keeps in the farm record, no window shows.
  rec.Set(FarmRecord::goodsList20[0], 77);
  int32_t r = 0;
  FarmRecord1 list;
  RecordWriteFailure why;
  ASSERT_TRUE(RegisterFarm(f.s, r, rec, {4, 2}, list, why));
  FarmRecord stored;
  FarmRecord1 onFile;
  ASSERT_TRUE(ReadFarmRecord(f.s, r, stored, onFile));
  EXPECT_EQ(stored.Get(FarmRecord::goodsList20[0]), 0) << "a new farm starts them blank";
  EXPECT_EQ(GoodsListNumbers(onFile)[0], 4);
  EXPECT_EQ(GoodsListNumbers(onFile)[1], 2);

  // Another program stored numbers there and bytes after the list: both survive the
  // window's registration and its list stores, which change only the 200 places.
  stored.Set(FarmRecord::goodsList20[3], 1234);
  stored.Bytes()[0] = 0x41;
  stored.Bytes()[375] = 9;  // a flag byte
  ASSERT_EQ(PutSlotRecord(f.s, slot::kFarm, r, stored.Bytes()), kErrNone);
  onFile.Bytes()[900] = 0x5A;
  ASSERT_EQ(PutSlotRecord(f.s, slot::kFarm1, r, onFile.Bytes()), kErrNone);
  FarmRecord again = Farm("P1", "農園二");
  ASSERT_TRUE(RegisterFarm(f.s, r, again, {2}, list, why));
  ASSERT_TRUE(StoreGoodsList(f.s, r, {2, 6, 5}, list, why));
  ASSERT_TRUE(ReadFarmRecord(f.s, r, stored, onFile));
  EXPECT_EQ(stored.Get(FarmRecord::goodsList20[3]), 1234);
  EXPECT_EQ(stored.Bytes()[0], 0x41);
  EXPECT_EQ(stored.Bytes()[375], 9);
  EXPECT_EQ(stored.Trimmed(FarmRecord::name), "農園二");
  EXPECT_EQ(onFile.Bytes()[900], 0x5A);
  std::vector<int32_t> numbers = GoodsListNumbers(onFile);
  EXPECT_EQ(std::vector<int32_t>(numbers.begin(), numbers.begin() + 4), (std::vector<int32_t>{2, 6, 5, 0}));
  EXPECT_TRUE(Same(list, onFile)) << "what was stored comes back";
  EXPECT_FALSE(StoreGoodsList(f.s, 0, {1}, list, why)) << "no farm registered";
  EXPECT_EQ(why, RecordWriteFailure::kNoSuchRecord);
}

TEST(FarmGoodsRegistration, ALockHeldElsewhereWritesNothingAndIsReported) {
  FarmFolder f;
  int32_t farm = 0, goods = 0;
  FarmRecord rec = Farm("P1", "農園");
  GoodsRecord item = Goods("1", "りんご");
  FarmRecord1 list;
  RecordWriteFailure why;
  ASSERT_TRUE(RegisterFarm(f.s, farm, rec, {1}, list, why));
  ASSERT_TRUE(RegisterGoods(f.s, goods, item, true, why));
  const std::string before = f.File("KANRI") + f.File("PLACE") + f.File("PLACE1") + f.File("GOODS") +
                             f.File("PLACES1") + f.File("GOODSS1");
  LockHolder farms(f.dir / "KANRI.KRT", 49 * 256, 256);  // record 50
  LockHolder goodsLock(f.dir / "KANRI.KRT", 2 * 256, 256);  // record 3
  ASSERT_TRUE(farms.Locked() && goodsLock.Locked());
  EXPECT_FALSE(RegisterFarm(f.s, farm, rec, {1, 2}, list, why));
  EXPECT_EQ(why, RecordWriteFailure::kLocked);
  EXPECT_FALSE(StoreGoodsList(f.s, farm, {2}, list, why));
  EXPECT_EQ(why, RecordWriteFailure::kLocked);
  int32_t fresh = 0;
  EXPECT_FALSE(RegisterGoods(f.s, fresh, item, true, why));
  EXPECT_EQ(why, RecordWriteFailure::kLocked);
  EXPECT_EQ(ChangeLedgerNumber(f.s, LedgerKind::kGoods, goods, "1", "2"), NumberChangeResult::kFailed);
  const std::string after = f.File("KANRI") + f.File("PLACE") + f.File("PLACE1") + f.File("GOODS") +
                            f.File("PLACES1") + f.File("GOODSS1");
  EXPECT_TRUE(after == before) << "nothing written";
  EXPECT_TRUE(f.WriteSetClosed());
  for (int sl = 102; sl <= 179; ++sl) EXPECT_EQ(f.s.Handle(sl), 0) << "slot " << sl;
}

TEST(FarmGoodsRegistration, FieldsNotOnTheScreenComeFromTheRecordUnderTheLock) {
  FarmFolder f;
  GoodsRecord item = Goods("1", "りんご", "C9");
  item.Set(GoodsRecord::spec, "5kg");
  item.Bytes()[3] = 0x7E;  // the leading bytes no window shows
  int32_t r = 0;
  RecordWriteFailure why;
  ASSERT_TRUE(RegisterGoods(f.s, r, item, true, why));
  GoodsRecord stored;
  ASSERT_TRUE(ReadGoodsRecord(f.s, r, stored));
  EXPECT_EQ(stored.Bytes()[3], 0) << "a new item starts them blank";
  EXPECT_EQ(stored.Trimmed(GoodsRecord::goodsCode), "") << "and its code";
  EXPECT_EQ(stored.Trimmed(GoodsRecord::spec), "5kg");
  // Another program gives the stored item a code and leading bytes; a window that read
  // the item before registers it in the farm edition, where the goods size (規格) is not shown.
  stored.Set(GoodsRecord::goodsCode, "C7");
  stored.Bytes()[3] = 0x11;
  ASSERT_EQ(PutSlotRecord(f.s, slot::kGoods, r, stored.Bytes()), kErrNone);
  GoodsRecord window = Goods("1", "りんご大", "", 1);
  window.Set(GoodsRecord::spec, "stale");
  ASSERT_TRUE(RegisterGoods(f.s, r, window, false, why));
  ASSERT_TRUE(ReadGoodsRecord(f.s, r, stored));
  EXPECT_EQ(stored.Trimmed(GoodsRecord::goodsCode), "C7");
  EXPECT_EQ(stored.Bytes()[3], 0x11);
  EXPECT_EQ(stored.Trimmed(GoodsRecord::spec), "5kg") << "the farm edition keeps the stored spec";
  EXPECT_EQ(stored.Trimmed(GoodsRecord::goodsName), "りんご大");
  EXPECT_EQ(stored.Get(GoodsRecord::coolKind), 1);
  const SearchKeyEntry code = f.EntryOf(GoodsTableDesc(kGoodsCodeKey), r);
  EXPECT_EQ(StoredText(code.Bytes(), GoodsKeyFields::key), "C7") << "the code table follows the stored code";
}

TEST(FarmGoodsRegistration, ARecordWithoutEntriesGetsThemInserted) {
  // A farm and a goods item whose records and counters are on file but whose keys are
  // not (an import that stopped before its rebuild): registering them from the window
  // inserts their entries, nothing is overwritten, the tables stay sound.
  FarmFolder f;
  int32_t r = 0;
  FarmRecord1 list;
  RecordWriteFailure why;
  FarmRecord one = Farm("P1", "一番");
  ASSERT_TRUE(RegisterFarm(f.s, r, one, {}, list, why));
  FarmRecord loose = Farm("P2", "二番", "0312345678");
  ASSERT_TRUE(ExtendSlotFile(f.s, slot::kFarm, 2));
  ASSERT_EQ(PutSlotRecord(f.s, slot::kFarm, 2, loose.Bytes()), kErrNone);
  f.SetCounter(kanri::kFarmCounter, 0, 2);
  int32_t two = 2;
  ASSERT_TRUE(RegisterFarm(f.s, two, loose, {}, list, why));
  GoodsRecord item = Goods("7", "なし");
  ASSERT_TRUE(ExtendSlotFile(f.s, slot::kGoods, 1));
  ASSERT_EQ(PutSlotRecord(f.s, slot::kGoods, 1, item.Bytes()), kErrNone);
  f.SetCounter(kanri::kGoodsCounter, 0, 1);
  int32_t g = 1;
  ASSERT_TRUE(RegisterGoods(f.s, g, item, true, why));
  ASSERT_NO_FATAL_FAILURE(f.ExpectTablesSound(true));
  ASSERT_NO_FATAL_FAILURE(f.ExpectTablesSound(false));
  for (int k = 0; k < kPartyTables; ++k) EXPECT_EQ(f.Entries(FarmTableDesc(k)), 2);
  for (int k = 0; k < kGoodsTables; ++k) EXPECT_EQ(f.Entries(GoodsTableDesc(k)), 1);
  EXPECT_EQ(StoredText(f.EntryOf(FarmTableDesc(0), 1).Bytes(), FarmKeyFields::key), "P1") << "left as it was";
}

TEST(FarmGoodsRegistration, TextsTheLedgerCannotHoldAreRefused) {
  FarmFolder f;
  PartyForm farm(f.s, LedgerKind::kFarm), goods(f.s, LedgerKind::kGoods);
  struct Case {
    PartyForm* form;
    int field;
    std::string text;
    bool refused;
    const char* message;
  };
  const std::string twenty(20, '1');
  const std::vector<Case> cases = {
      {&farm, 5, twenty, false, ""},
      {&farm, 5, twenty + "   ", false, ""},  // trailing blanks are not stored
      {&farm, 5, twenty + "2", true, "電話番号は20バイト以内で入力して下さい。"},
      {&farm, 5, "０３１２３４５６７８９", true, "電話番号は20バイト以内で入力して下さい。"},  // 22 bytes
      {&farm, 1, "髙橋農園", false, ""},  // a vendor character CP932 holds
      {&farm, 1, "𠮷田農園", true, "使用できない文字が含まれています。"},
      {&farm, 8, "café ✓", true, "使用できない文字が含まれています。"},
      {&goods, 1, "りんご🍎", true, "使用できない文字が含まれています。"},
      {&goods, 2, "５ｋｇ", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> texts(c.form->Layout().fields.size());
    texts[0] = "1";
    texts[static_cast<std::size_t>(c.field)] = c.text;
    FormMessage m;
    int field = -1;
    EXPECT_EQ(c.form->CheckTexts(texts, m, field), !c.refused);
    if (c.refused) {
      EXPECT_EQ(m.text, c.message);
      EXPECT_EQ(field, c.field);
    }
  }
}

TEST(FarmGoodsRegistration, AGoodsItemThatCannotBeReadKeepsItsRowAndItsPlace) {
  FarmFolder f;
  RecordWriteFailure why;
  for (const char* n : {"1", "2", "3"}) {
    int32_t g = 0;
    GoodsRecord item = Goods(n, std::string("品") + n);
    ASSERT_TRUE(RegisterGoods(f.s, g, item, true, why));
  }
  int32_t r = 0;
  FarmRecord rec = Farm("P1", "農園");
  FarmRecord1 list;
  // Goods 9 is past the ledger's end (initialised since, say).
  ASSERT_TRUE(RegisterFarm(f.s, r, rec, {3, 9, 1}, list, why));
  PartyForm form(f.s, LedgerKind::kFarm);
  ASSERT_TRUE(form.Load(r));
  const std::vector<PartyForm::ListRow> rows = form.ListRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "品3");
  EXPECT_EQ(rows[1].recordNo, 9);
  EXPECT_FALSE(rows[1].readable);
  EXPECT_EQ(rows[1].name, "(商品9を読み込めません)");
  EXPECT_EQ(rows[2].number, "1");
  // Removing goods 3 from the rows stores the unreadable one where it stood.
  ASSERT_TRUE(form.StoreList({9, 1}));
  FarmRecord stored;
  ASSERT_TRUE(ReadFarmRecord(f.s, r, stored, list));
  EXPECT_EQ(GoodsListNumbers(list)[0], 9);
  EXPECT_EQ(GoodsListNumbers(list)[1], 1);
}

// A new goods item gets a blank code, as the layout has it (no window gives it one); a
// stored item keeps its code, also the NUL bytes of an older file.
TEST(FarmGoodsRegistration, ANewGoodsItemsCodeIsBlank) {
  FarmFolder f;
  int32_t r = 0;
  GoodsRecord rec = Goods("1", "りんご");
  for (std::size_t i = 0; i < GoodsRecord::goodsCode.width; ++i) rec.Bytes()[GoodsRecord::goodsCode.offset + i] = 0;
  RecordWriteFailure why;
  ASSERT_TRUE(RegisterGoods(f.s, r, rec, true, why));
  GoodsRecord stored;
  ASSERT_TRUE(ReadGoodsRecord(f.s, r, stored));
  const std::string code(reinterpret_cast<const char*>(stored.Bytes().data() + GoodsRecord::goodsCode.offset),
                         GoodsRecord::goodsCode.width);
  EXPECT_EQ(code, std::string(GoodsRecord::goodsCode.width, ' '));
  // An older record with a NUL code: changed, it keeps what it had, which reads as empty.
  GoodsRecord older = stored;
  for (std::size_t i = 0; i < GoodsRecord::goodsCode.width; ++i) older.Bytes()[GoodsRecord::goodsCode.offset + i] = 0;
  ASSERT_EQ(PutSlotRecord(f.s, slot::kGoods, r, older.Bytes()), kErrNone);
  GoodsRecord changed = Goods("1", "りんご（大）");
  ASSERT_TRUE(RegisterGoods(f.s, r, changed, true, why));
  ASSERT_TRUE(ReadGoodsRecord(f.s, r, stored));
  EXPECT_EQ(stored.Trimmed(GoodsRecord::goodsCode), "");
  EXPECT_EQ(stored.Trimmed(GoodsRecord::goodsName), "りんご（大）");
}

// The farm edition's window does not show an item's spec field: a new item stores it
// blank, as the layout has it, not as NUL bytes; the standard edition stores what was
// typed.
TEST(FarmGoodsRegistration, ANewGoodsItemsHiddenSpecIsBlank) {
  for (bool specShown : {false, true}) {
    SCOPED_TRACE(specShown ? "standard edition" : "farm edition");
    FarmFolder f;
    GoodsRecord rec = Goods("1", "りんご");
    for (std::size_t i = 0; i < GoodsRecord::spec.width; ++i) rec.Bytes()[GoodsRecord::spec.offset + i] = 0;
    if (specShown) rec.Set(GoodsRecord::spec, "5kg");
    int32_t r = 0;
    RecordWriteFailure why;
    ASSERT_TRUE(RegisterGoods(f.s, r, rec, specShown, why));
    const std::string spec(reinterpret_cast<const char*>(f.File("GOODS").data() + GoodsRecord::spec.offset),
                           GoodsRecord::spec.width);
    std::string expected = specShown ? "5kg" : "";
    expected.resize(GoodsRecord::spec.width, ' ');
    EXPECT_EQ(spec, expected);
  }
}

}  // namespace
}  // namespace krt::test
