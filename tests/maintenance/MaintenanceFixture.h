/*
 * Builds a temporary data folder, fills it with random but repeatable ledgers and derives
 * reference search tables from them. LedgerMaker writes records 1 to count through
 * DataFolder::PutLedger and sets the kind's counter last. InsertOneByOne then takes that counter,
 * reads each record back through the write file set, turns it into one entry per table and inserts
 * the entries. DataFolder::Check relies on the same counter when it tests the tables, so a ledger
 * must be complete, counter included, before either runs.
 */
#pragma once
// A data folder with random ledgers of every kind, written straight into the ledger
// files with their counters, and the engine's one-by-one insertion of their keys into
// the files, the reference every rebuild must equal byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/LedgerRecords.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "index/BlockScheme.h"
#include "index/GoodsFarmKeys.h"
#include "index/PartyTables.h"
#include "index/TableCheck.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"
#include "maintenance/DataFiles.h"
#include "support/TempDir.h"

namespace krt::test {

// The numbering kind matters to the waybill tables alone; the other kinds ignore it. The waybill
// case breaks out to the last return, so every path returns a value.
inline TableDesc TestDesc(DataKind kind, int table, int numberingKind) {
  switch (kind) {
    case DataKind::kGoods: return GoodsTableDesc(table);
    case DataKind::kCustomer: return CustomerTableDesc(table);
    case DataKind::kRequester: return RequesterTableDesc(table);
    case DataKind::kFarm: return FarmTableDesc(table);
    case DataKind::kWaybill: break;
  }
  return WaybillTableDesc(table, numberingKind);
}

// Bounds the table number k wherever the tables of a kind are walked. EntriesOf puts the entry of
// table k at index k, so both must follow the same count.
inline int TablesOf(DataKind kind) { return kind == DataKind::kGoods ? 3 : 5; }

inline const FileFamily& TestFamily(DataKind kind) {
  switch (kind) {
    case DataKind::kGoods: return kGoodsFamily;
    case DataKind::kCustomer: return kCustomerFamily;
    case DataKind::kRequester: return kRequesterFamily;
    case DataKind::kFarm: return kFarmFamily;
    case DataKind::kWaybill: break;
  }
  return kWaybillFamily;
}

struct DataFolder {
  // KANRI stays open once this ends, because Record, Counter and SetCounter go through its slot.
  // The check is EXPECT and not ASSERT, as ASSERT returns from the function and cannot be used in
  // a constructor.
  explicit DataFolder(FileEnv& env = FileEnv::Posix()) : s(dir.Path(), env) {
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir.Path());
    SetDataFolderPaths(s, dir.Path());
    s.FarmLabel = "農園";
    int err = 0;
    EXPECT_TRUE(OpenSlot(s, slot::kKanri, err));
    // Pauses are counted here for a test to read. The lambda keeps `this`, so the folder must stay
    // at its address as long as the session may call it.
    s.files.SetPauseFunction([this](int) { ++pauses; });
  }
  std::string File(const std::string& base) const { return ReadFileBytes(dir / (base + ".KRT")); }
  bool Exists(const std::string& base) const { return std::filesystem::exists(dir / (base + ".KRT")); }

  KanriMgmtRecord Record(int32_t n) {
    KanriMgmtRecord rec;
    EXPECT_TRUE(ReadSlotRecord(s, slot::kKanri, n, rec));
    return rec;
  }
  // Field i of a counter record: a[0] holds the number of records, and a[3] of the waybill record
  // holds the numbering kind.
  int32_t Counter(int32_t record, int i = 0) { return Record(record).Get(KanriMgmtRecord::a[static_cast<std::size_t>(i)]); }
  // Reads the record, changes one field and writes it all back, so the other fields keep their
  // values.
  void SetCounter(int32_t record, int i, int32_t value) {
    KanriMgmtRecord rec = Record(record);
    rec.Set(KanriMgmtRecord::a[static_cast<std::size_t>(i)], value);
    ASSERT_EQ(PutSlotRecord(s, slot::kKanri, record, rec.Bytes()), kErrNone);
  }

  // Writes record n of a slot's file through a handle opened for it alone.
  template <class Record>
  void PutLedger(int sl, int32_t n, const Record& rec) {
    int err = 0;
    // A slot that is already open is used as it is and left open; only a handle opened here is
    // closed again below.
    bool opened = s.Handle(sl) == 0;
    if (opened) {
      ASSERT_TRUE(OpenSlot(s, sl, err));
    }
    // The file is made long enough for record n before the write.
    ASSERT_TRUE(ExtendSlotFile(s, sl, n));
    ASSERT_EQ(PutSlotRecord(s, sl, n, rec.Bytes()), kErrNone);
    if (opened) CloseSlot(s, sl);
  }

  // The invariants of every table of the kind; the first broken rule in `problem`.
  bool Check(DataKind kind, std::string& problem) {
    const DataKindInfo info = KindInfo(s, kind);
    int32_t records = Counter(info.counterRecord);
    int nk = s.NumberingKind;
    // For waybills the numbering kind stored beside the counter decides, not the session's, since
    // InsertOneByOne builds its tables by the stored one.
    if (kind == DataKind::kWaybill) nk = Counter(kanri::kWaybillCounter, 3);
    // When a file set does not open, the loop is skipped and `problem` stays as the caller passed
    // it; the closing calls below run in either case.
    bool ok = OpenWriteSetOf(kind) && OpenKanriFile2(s);
    for (int k = 0; ok && k < TablesOf(kind); ++k) {
      std::vector<std::string> problems;
      // The first table that fails ends the loop. A failure that lists no problem is reported as
      // "unreadable".
      if (!CheckTable(s, TestDesc(kind, k, nk), records, problems, true)) {
        problem = problems.empty() ? "unreadable" : problems.front();
        ok = false;
      }
    }
    CloseWriteSetOf(kind);
    CloseKanriFile2(s);
    return ok;
  }
  // Opens the files under the write slots, which EntriesOf reads at slot + kWrite. It must come
  // before any call of EntriesOf, with CloseWriteSetOf for the same kind afterwards.
  bool OpenWriteSetOf(DataKind kind) {
    switch (kind) {
      case DataKind::kGoods: return OpenGoodsFileSet2(s);
      case DataKind::kCustomer: return OpenCustomerFileSet2(s);
      case DataKind::kRequester: return OpenRequesterFileSet2(s);
      case DataKind::kFarm: return OpenFarmFileSet2(s);
      case DataKind::kWaybill: break;
    }
    return OpenWaybillFileSet2(s);
  }
  void CloseWriteSetOf(DataKind kind) {
    switch (kind) {
      case DataKind::kGoods: CloseGoodsFileSet2(s); return;
      case DataKind::kCustomer: CloseCustomerFileSet2(s); return;
      case DataKind::kRequester: CloseRequesterFileSet2(s); return;
      case DataKind::kFarm: CloseFarmFileSet2(s); return;
      case DataKind::kWaybill: CloseWaybillFileSet2(s); return;
    }
  }

  // Must stay declared before `s`: members are built in the order of declaration, and the session
  // is given dir.Path(). In the reverse order at the end, the session goes before its folder.
  TempDir dir;
  Session s;
  int pauses = 0;
};

// The data folder holding every file of a backup set (the standard edition's), as the
// programs' first starts make them, the customers' ledger not empty.
inline void MakeSetFiles(DataFolder& f) {
  // This also closes the KANRI handle that the constructor opened, and no slot is opened again
  // before the return.
  CloseAllSlots(f.s);
  ASSERT_TRUE(OpenKanriFiles(f.s) && OpenGoodsFileSet(f.s) && OpenCustomerFileSet(f.s) &&
              OpenRequesterFileSet(f.s) && OpenWaybillFileSet(f.s));
  CloseAllSlots(f.s);
  WriteFileBytes(f.dir / "TOKUI.KRT", std::string(512, 't'));
}

// Random ledgers with the keys that stress the block scheme: few distinct names (long
// runs of equal keys), many empty phone, e-mail and reading keys, full-width phone
// digits, katakana readings, long double-byte goods names; waybills with deleted heads,
// repeated and falling own numbers, dates over a month.
struct LedgerMaker {
  // The same seed and the same calls give the same ledgers. One draw added or removed shifts every
  // later value, so records change well beyond the field that was touched.
  explicit LedgerMaker(uint32_t seed) : rng(seed) {}
  // Gives 0 to n - 1; n must be above zero, as it is the divisor.
  int Pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }

  std::string Name(int pool) {
    static const char* names[] = {"山田太郎", "佐藤花子", "鈴木商店", "高橋農園", "田中一郎", "伊藤", "渡辺果樹園",
                                  "中村", "小林水産", "加藤"};
    // Up to a pool of 10 the names are plain. Above that the index is appended to keep them
    // distinct: index 3 gives 高橋農園 and index 13 gives 高橋農園13.
    int i = Pick(pool);
    return std::string(names[i % 10]) + (i >= 10 ? std::to_string(i) : "");
  }
  std::string Phone() {
    if (Chance(50)) return "";
    // Two of the numbers occur twice with the same digits, once full-width and once half-width,
    // with different punctuation.
    static const char* phones[] = {"０３－１２３４－５６７８", "(03)1234-5678", "090-1111-2222", "０９０１１１１２２２２",
                                   "06-6666-7777"};
    return phones[Pick(5)];
  }
  std::string Email() { return Chance(70) ? "" : (Chance(50) ? "ｙａｍａｄａ＠ｅｘａｍｐｌｅ．ｊｐ" : "info@example.jp"); }
  std::string Reading() {
    if (Chance(40)) return "";
    static const char* readings[] = {"ヤマダ", "サトウ", "スズキ", "ガッコウ", "パン"};
    return readings[Pick(5)];
  }
  // About 10% are empty, 72% are 1000 + i, and the rest fall anywhere from 1000 to 1000 + i, which
  // repeats earlier numbers. Record 5 mostly gets 1005, otherwise one of 1000 to 1005.
  std::string Number(int i) { return Chance(10) ? "" : std::to_string(1000 + (Chance(80) ? i : Pick(i + 1))); }

  void Customers(DataFolder& f, int count, int pool) {
    for (int i = 1; i <= count; ++i) {
      CustomerRecord c;
      CustomerRecord2 c2;
      c.Set(CustomerRecord::name, Name(pool));
      c.Set(CustomerRecord::partyNo, Number(i));
      c.Set(CustomerRecord::reading, Reading());
      c2.Set(CustomerRecord2::phone[0], Phone());
      c2.Set(CustomerRecord2::email, Email());
      // Both halves of a customer are stored under the same record number; EntriesOf joins them
      // again by that number.
      f.PutLedger(slot::kCustomer, i, c);
      f.PutLedger(slot::kCustomer2, i, c2);
    }
    f.SetCounter(kanri::kCustomerCounter, 0, count);
  }
  void Requesters(DataFolder& f, int count, int pool) {
    for (int i = 1; i <= count; ++i) {
      RequesterRecord r;
      r.Set(RequesterRecord::name, Name(pool));
      r.Set(RequesterRecord::partyNo, Number(i));
      r.Set(RequesterRecord::reading, Reading());
      r.Set(RequesterRecord::phone[0], Phone());
      r.Set(RequesterRecord::email, Email());
      r.Set(RequesterRecord::oldCustomerList[0], Pick(50));
      f.PutLedger(slot::kRequester, i, r);
    }
    f.SetCounter(kanri::kRequesterCounter, 0, count);
  }
  void Farms(DataFolder& f, int count, int pool) {
    for (int i = 1; i <= count; ++i) {
      FarmRecord r;
      r.Set(FarmRecord::name, Name(pool));
      r.Set(FarmRecord::partyNo, Number(i));
      r.Set(FarmRecord::reading, Reading());
      r.Set(FarmRecord::phone, Phone());
      r.Set(FarmRecord::email, Email());
      f.PutLedger(slot::kFarm, i, r);
    }
    f.SetCounter(kanri::kFarmCounter, 0, count);
  }
  void Goods(DataFolder& f, int count, int pool) {
    for (int i = 1; i <= count; ++i) {
      GoodsRecord g;
      g.Set(GoodsRecord::goodsNo, Number(i));
      g.Set(GoodsRecord::goodsCode, Chance(60) ? "" : "G" + std::to_string(Pick(pool)));
      g.Set(GoodsRecord::goodsName, Name(pool) + (Chance(30) ? "詰め合わせ特選ギフトセット大" : ""));
      f.PutLedger(slot::kGoods, i, g);
    }
    f.SetCounter(kanri::kGoodsCounter, 0, count);
  }
  std::string Date(int day) {
    char buf[16];
    // The day wraps within 01 to 28, so the text is a valid date for any day from zero up: day 30
    // gives 20240303.
    std::snprintf(buf, sizeof buf, "202403%02d", 1 + day % 28);
    return buf;
  }
  void Waybills(DataFolder& f, int count, int numberingKind) {
    int64_t own = 0;
    for (int i = 1; i <= count; ++i) {
      WaybillHeadRecord h;
      // One in ten repeats the last number, about one in twenty drops by 0 to 19, and the rest go
      // up by one. Early drops can take the number below zero.
      own = Chance(10) ? own : (Chance(5) ? own - Pick(20) : own + 1);
      h.Set(WaybillHeadRecord::ownNo, CurrencyFromWhole(own));
      if (!Chance(10)) {
        char buf[16];
        // Adding 10000 before the second remainder keeps the four digits non-negative: own 12
        // gives 24030012, and own -3 gives 24039997.
        std::snprintf(buf, sizeof buf, "2403%04d", static_cast<int>(own % 10000 + 10000) % 10000);
        h.Set(WaybillHeadRecord::ownNoText, buf);
      }
      // The base day moves on every 40 records, and a fifth of the records jump ahead by up to 9
      // days, so the dates rise only roughly with the record number.
      int day = i / 40 + (Chance(20) ? Pick(10) : 0);
      h.Set(WaybillHeadRecord::receptionDate, Date(day));
      h.Set(WaybillHeadRecord::deliveryDate, Date(day + 1 + Pick(3)));
      if (Chance(25)) h.Set(WaybillHeadRecord::desiredDate, Date(day + 2));
      h.Set(WaybillHeadRecord::customerRecNo, 1 + Pick(40));
      h.Set(WaybillHeadRecord::consigneeName, Name(8));
      h.Set(WaybillHeadRecord::deleted, static_cast<uint8_t>(Chance(15) ? 1 : 0));
      h.Set(WaybillHeadRecord::printed, static_cast<uint8_t>(Chance(50) ? 1 : 0));
      // Writes 0 to 11 line numbers. They are never zero, as i starts at 1, and with fewer than 20
      // per head no two heads share one: head 3 gets 60 to 70 at most.
      for (int j = 0, n = Pick(12); j < n; ++j) h.Set(WaybillHeadRecord::lineRecNo[static_cast<std::size_t>(j)], i * 20 + j);
      f.PutLedger(slot::kWaybillHead, i, h);
    }
    // Count and numbering kind go out in one write of the record, with its other fields kept.
    KanriMgmtRecord rec = f.Record(kanri::kWaybillCounter);
    rec.Set(KanriMgmtRecord::a[0], count);
    rec.Set(KanriMgmtRecord::a[3], numberingKind);
    ASSERT_EQ(PutSlotRecord(f.s, slot::kKanri, kanri::kWaybillCounter, rec.Bytes()), kErrNone);
  }

  std::mt19937 rng;
};

// The entries of record i, built from the stored ledger record.
inline std::vector<SearchKeyEntry> EntriesOf(DataFolder& f, DataKind kind, int32_t i, int numberingKind) {
  std::vector<SearchKeyEntry> out;
  const FileFamily& fam = TestFamily(kind);
  auto read = [&](int sl, auto& rec) { EXPECT_TRUE(ReadSlotRecord(f.s, sl + slot::kWrite, i, rec)); };
  for (int k = 0; k < TablesOf(kind); ++k) {
    switch (kind) {
      case DataKind::kGoods: {
        GoodsRecord g;
        read(fam.mainSlot, g);
        out.push_back(BuildGoodsKeyEntry(k, g, i));
        break;
      }
      case DataKind::kCustomer: {
        CustomerRecord c;
        CustomerRecord2 c2;
        read(fam.mainSlot, c);
        read(fam.secondSlot, c2);
        out.push_back(BuildPartyKeyEntry(k, CustomerKeySource(c, c2), i));
        break;
      }
      case DataKind::kRequester: {
        RequesterRecord r;
        read(fam.mainSlot, r);
        out.push_back(BuildPartyKeyEntry(k, RequesterKeySource(r), i));
        break;
      }
      case DataKind::kFarm: {
        FarmRecord r;
        read(fam.mainSlot, r);
        out.push_back(BuildFarmKeyEntry(k, FarmKeySource(r), i));
        break;
      }
      case DataKind::kWaybill: {
        WaybillHeadRecord h;
        read(fam.mainSlot, h);
        int lines = 0;
        // A nonzero line number counts as a line, and only the first nine places are looked at: a
        // head with 11 lines gives 9.
        for (std::size_t j = 0; j < 9; ++j) lines += h.Get(WaybillHeadRecord::lineRecNo[j]) != 0;
        SearchKeyEntry e = BuildWaybillKeyEntry(k, h, i, lines, numberingKind);
        // Deleted heads get entries like the others; the flag is copied from the head into the key
        // after the entry is built.
        e.Set(WaybillKeyFields::deleted, h.Get(WaybillHeadRecord::deleted));
        out.push_back(e);
        break;
      }
    }
  }
  return out;
}

// The engine's insertion of every record's keys, one after another into the files,
// each insertion its own view written out at once: what the rebuild must equal. The
// tables must be empty with zero counters.
inline void InsertOneByOne(DataFolder& f, DataKind kind) {
  const DataKindInfo info = KindInfo(f.s, kind);
  ASSERT_TRUE(OpenKanriFile2(f.s));
  ASSERT_TRUE(f.OpenWriteSetOf(kind));
  int32_t count = f.Counter(info.counterRecord);
  int nk = kind == DataKind::kWaybill ? f.Counter(kanri::kWaybillCounter, 3) : 0;
  for (int32_t i = 1; i <= count; ++i) {
    // The entries of all tables are built before the first insertion of this record.
    std::vector<SearchKeyEntry> entries = EntriesOf(f, kind, i, nk);
    for (int k = 0; k < TablesOf(kind); ++k) {
      RetryRule retry(f.s.files);
      // A new view for each insertion holds nothing over from the one before, so each insertion
      // starts from what Flush wrote to the files.
      TableView v(f.s, TestDesc(kind, k, nk), true, retry);
      ASSERT_TRUE(InsertEntry(v, entries[static_cast<std::size_t>(k)], i) && v.Flush()) << "record " << i;
    }
  }
  f.CloseWriteSetOf(kind);
  CloseKanriFile2(f.s);
}

// Copies the ledger files and the management file of one folder into another.
inline void CopyLedgers(const DataFolder& from, DataFolder& to, DataKind kind) {
  // Takes the ledger files but not the search tables. A ledger missing in the source is skipped,
  // which leaves the target's own file as it was.
  for (const std::string& base : KindInfo(from.s, kind).ledgerFiles)
    if (from.Exists(base)) WriteFileBytes(to.dir / (base + ".KRT"), from.File(base));
  // The management file goes over whole, so the target takes on the counters of every kind, not
  // just this one.
  WriteFileBytes(to.dir / "KANRI.KRT", from.File("KANRI"));
}

// Equal byte strings, or where they first differ.
inline ::testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  // When one string is the start of the other, the scan stops at the shorter length: "abc" and
  // "abcd" differ at byte 3.
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size() << ", first difference at byte "
                                       << i;
}

}  // namespace krt::test
