#include "maintenance/KeyRebuild.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/LedgerRecords.h"
#include "common/WaybillRecords.h"
#include "index/BlockScheme.h"
#include "index/GoodsFarmKeys.h"
#include "index/PartyTables.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"

namespace krt {
namespace {

constexpr int kKanriWrite = slot::kKanri + slot::kWrite;

const char* CaptionText(DataKind kind) {
  switch (kind) {
    case DataKind::kGoods: return "商品検索キー再構築中(";
    case DataKind::kCustomer: return "顧客検索キー再構築中(";
    case DataKind::kRequester: return "依頼主検索キー再構築中(";
    case DataKind::kFarm: return "場所(農園)検索キー再構築中(";
    case DataKind::kWaybill: return "送り状検索キー再構築中(";
  }
  return "";
}

const FileFamily& FamilyOf(DataKind kind) {
  switch (kind) {
    case DataKind::kGoods: return kGoodsFamily;
    case DataKind::kCustomer: return kCustomerFamily;
    case DataKind::kRequester: return kRequesterFamily;
    case DataKind::kFarm: return kFarmFamily;
    case DataKind::kWaybill: break;
  }
  return kWaybillFamily;
}

bool OpenWriteSet(Session& s, DataKind kind) {
  switch (kind) {
    case DataKind::kGoods: return OpenGoodsFileSet2(s);
    case DataKind::kCustomer: return OpenCustomerFileSet2(s);
    case DataKind::kRequester: return OpenRequesterFileSet2(s);
    case DataKind::kFarm: return OpenFarmFileSet2(s);
    case DataKind::kWaybill: return OpenWaybillFileSet2(s);
  }
  return false;
}

bool CloseWriteSet(Session& s, DataKind kind) {
  switch (kind) {
    case DataKind::kGoods: return CloseGoodsFileSet2(s);
    case DataKind::kCustomer: return CloseCustomerFileSet2(s);
    case DataKind::kRequester: return CloseRequesterFileSet2(s);
    case DataKind::kFarm: return CloseFarmFileSet2(s);
    case DataKind::kWaybill: return CloseWaybillFileSet2(s);
  }
  return false;
}

TableDesc DescOf(DataKind kind, int table, int numberingKind) {
  switch (kind) {
    case DataKind::kGoods: return GoodsTableDesc(table);
    case DataKind::kCustomer: return CustomerTableDesc(table);
    case DataKind::kRequester: return RequesterTableDesc(table);
    case DataKind::kFarm: return FarmTableDesc(table);
    case DataKind::kWaybill: break;
  }
  return WaybillTableDesc(table, numberingKind);
}

// Reads a ledger file in runs of records, so a run of 100,000 records costs a few
// hundred statements instead of one each.
class LedgerReader {
 public:
  static constexpr int32_t kRun = 256;
  LedgerReader(Session& s, int sl, RetryRule& retry) : s_(s), slot_(sl), retry_(retry) {
    length_ = static_cast<std::size_t>(SlotInfoOf(sl).recordLength);
  }
  // Record i's bytes (its first `out.size()` bytes), blank past the end of the file.
  bool Get(int32_t i, std::span<uint8_t> out) {
    if (i < first_ || i >= first_ + kRun || buf_.empty()) {
      first_ = i;
      buf_.assign(length_ * kRun, 0);
      uint64_t offset = static_cast<uint64_t>(i - 1) * length_;
      int16_t h = s_.Handle(slot_);
      if (retry_.Run([&] { return s_.files.GetBytes(h, offset, std::span<uint8_t>(buf_)); }) != kErrNone) return false;
    }
    std::copy_n(buf_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i - first_) * length_),
                std::min(out.size(), length_), out.begin());
    return true;
  }

 private:
  Session& s_;
  int slot_;
  RetryRule& retry_;
  std::size_t length_ = 0;
  int32_t first_ = 0;
  std::vector<uint8_t> buf_;
};

// The number of goods lines a waybill's list shows: line slots 0 to 8 that name a line.
int ListedLines(const WaybillHeadRecord& head) {
  int n = 0;
  for (std::size_t j = 0; j < 9; ++j) n += head.Get(WaybillHeadRecord::lineRecNo[j]) != 0 ? 1 : 0;
  return n;
}

// Builds the entries of record i of every table of the kind.
class EntrySource {
 public:
  EntrySource(Session& s, DataKind kind, RetryRule& retry, int numberingKind)
      : kind_(kind), numberingKind_(numberingKind) {
    const FileFamily& f = FamilyOf(kind);
    main_ = std::make_unique<LedgerReader>(s, f.mainSlot + slot::kWrite, retry);
    if (kind == DataKind::kCustomer) second_ = std::make_unique<LedgerReader>(s, f.secondSlot + slot::kWrite, retry);
  }
  bool Read(int32_t i, std::vector<SearchKeyEntry>& out, int tables) {
    out.resize(static_cast<std::size_t>(tables));
    switch (kind_) {
      case DataKind::kGoods: {
        GoodsRecord rec;
        if (!main_->Get(i, rec.Bytes())) return false;
        for (int k = 0; k < tables; ++k) out[static_cast<std::size_t>(k)] = BuildGoodsKeyEntry(k, rec, i);
        return true;
      }
      case DataKind::kCustomer: {
        CustomerRecord rec;
        CustomerRecord2 rec2;
        if (!main_->Get(i, rec.Bytes()) || !second_->Get(i, rec2.Bytes())) return false;
        PartyKeySource src = CustomerKeySource(rec, rec2);
        for (int k = 0; k < tables; ++k) out[static_cast<std::size_t>(k)] = BuildPartyKeyEntry(k, src, i);
        return true;
      }
      case DataKind::kRequester: {
        RequesterRecord rec;
        if (!main_->Get(i, rec.Bytes())) return false;
        PartyKeySource src = RequesterKeySource(rec);
        for (int k = 0; k < tables; ++k) out[static_cast<std::size_t>(k)] = BuildPartyKeyEntry(k, src, i);
        return true;
      }
      case DataKind::kFarm: {
        FarmRecord rec;
        if (!main_->Get(i, rec.Bytes())) return false;
        PartyKeySource src = FarmKeySource(rec);
        for (int k = 0; k < tables; ++k) out[static_cast<std::size_t>(k)] = BuildFarmKeyEntry(k, src, i);
        return true;
      }
      case DataKind::kWaybill: {
        WaybillHeadRecord head;
        if (!main_->Get(i, head.Bytes())) return false;
        const int lines = ListedLines(head);
        for (int k = 0; k < tables; ++k) {
          SearchKeyEntry e = BuildWaybillKeyEntry(k, head, i, lines, numberingKind_);
          // A deleted waybill keeps its entries, marked.
          e.Set(WaybillKeyFields::deleted, head.Get(WaybillHeadRecord::deleted));
          out[static_cast<std::size_t>(k)] = e;
        }
        return true;
      }
    }
    return false;
  }

 private:
  DataKind kind_;
  int numberingKind_;
  std::unique_ptr<LedgerReader> main_, second_;
};

// The kind's tables emptied: every file cut to nothing, counters a(0) to a(9) zero.
bool ClearTables(Session& s, const DataKindInfo& info, RetryRule& retry, std::vector<KanriMgmtRecord>& counters) {
  const FileFamily& f = FamilyOf(info.kind);
  for (int k = 0; k < info.tableCount; ++k)
    for (int sl : {f.KeySlot(k), f.MirrorSlot(k), f.DirSlot(k)}) {
      int16_t h = s.Handle(sl + slot::kWrite);
      if (retry.Run([&] { return s.files.Truncate(h, 0); }) != kErrNone) return false;
    }
  if (!ReadCounterRecords(s, info.firstTableCounter, info.tableCount, true, counters)) return false;
  for (int k = 0; k < info.tableCount; ++k) {
    KanriMgmtRecord& c = counters[static_cast<std::size_t>(k)];
    for (std::size_t j = 0; j < 10; ++j) c.Set(KanriMgmtRecord::a[j], 0);
    if (retry.Run([&] { return PutSlotRecord(s, kKanriWrite, info.firstTableCounter + k, c.Bytes()); }) != kErrNone)
      return false;
  }
  return true;
}

// Runs the insertion on views that hold the whole tables and writes them out at the
// end (also after an abort). False when a statement gave up.
bool InsertAll(Session& s, const DataKindInfo& info, RetryRule& retry, const std::vector<KanriMgmtRecord>& counters,
               int numberingKind, RunProgress& progress, bool& aborted) {
  int32_t count = 0;
  {
    KanriMgmtRecord ledger;
    if (!ReadSlotRecord(s, kKanriWrite, info.counterRecord, ledger, retry)) return false;
    count = ledger.Get(KanriMgmtRecord::a[0]);
  }
  progress.SetRange(1, count > 1 ? count : 2);
  std::vector<std::unique_ptr<TableView>> views;
  for (int k = 0; k < info.tableCount; ++k) {
    views.push_back(std::make_unique<TableView>(s, DescOf(info.kind, k, numberingKind), true, retry));
    views.back()->PresetCounter(counters[static_cast<std::size_t>(k)]);
  }
  EntrySource source(s, info.kind, retry, numberingKind);
  std::vector<SearchKeyEntry> entries;
  for (int32_t i = 1; i <= count; ++i) {
    progress.SetCaption(RebuildCaption(info.kind, i, count));
    progress.SetValue(i);
    progress.Serve();
    if (progress.AbortRequested()) {
      aborted = true;
      break;
    }
    if (!source.Read(i, entries, info.tableCount)) return false;
    for (int k = 0; k < info.tableCount; ++k)
      if (!InsertEntry(*views[static_cast<std::size_t>(k)], entries[static_cast<std::size_t>(k)], i)) return false;
  }
  for (auto& v : views)
    if (!v->Flush()) return false;
  return true;
}

}  // namespace

std::string RebuildCaption(DataKind kind, int32_t i, int32_t count) {
  double p = count > 0 ? static_cast<double>(i) / static_cast<double>(count) * 100.0 : 0.0;
  return std::string(CaptionText(kind)) + std::to_string(static_cast<long long>(std::trunc(p))) + "%)";
}

RebuildStatus RebuildSearchKeys(Session& s, DataKind kind, RunProgress& progress) {
  const DataKindInfo info = KindInfo(s, kind);
  // The management file's write handle carries the lock for the whole run.
  int err = 0;
  if (!OpenSlot(s, kKanriWrite, err)) return RebuildStatus::kFailed;
  struct KanriWrite {
    Session& s;
    ~KanriWrite() { CloseSlot(s, kKanriWrite); }
  } kanriWrite{s};
  int16_t kanri = s.Handle(kKanriWrite);
  if (!s.files.LockRecordRetry(kanri, info.counterRecord, err)) return RebuildStatus::kLockFailed;
  struct Lock {
    Session& s;
    int16_t h;
    int32_t r;
    ~Lock() {
      int e = 0;
      s.files.UnlockRecord(h, r, e);
    }
  } lock{s, kanri, info.counterRecord};

  // A unit a writer left in the ledger's journal reaches the files first: the ledger is
  // read whole, and a journal left behind would later be applied over the new tables.
  if (!SettleJournal(s, static_cast<JournalLedger>(static_cast<int>(kind)))) return RebuildStatus::kFailed;
  std::vector<std::string> files = TableFileBases(kind);
  for (const std::string& j : JournalFileBases(kind)) files.push_back(j);
  if (AnyDataFileInUse(s, files)) return RebuildStatus::kFilesInUse;

  const bool opened = OpenWriteSet(s, kind);
  // Closed on every path, also what opened before a file that failed to open.
  struct Closer {
    Session& s;
    DataKind kind;
    ~Closer() { CloseWriteSet(s, kind); }
  } closer{s, kind};
  if (!opened) return RebuildStatus::kFailed;

  RetryRule retry(s.files);
  int numberingKind = s.NumberingKind;
  if (kind == DataKind::kWaybill) {
    KanriMgmtRecord rec;
    if (!ReadSlotRecord(s, kKanriWrite, kanri::kWaybillCounter, rec, retry)) return RebuildStatus::kFailed;
    // As every program reads it: a kind outside 0 to 3 counts as running numbers.
    int32_t stored = rec.Get(KanriMgmtRecord::a[3]);
    numberingKind = stored >= 0 && stored <= 3 ? stored : 0;
    s.NumberingKind = numberingKind;
  }
  std::vector<KanriMgmtRecord> counters;
  if (!ClearTables(s, info, retry, counters)) return RebuildStatus::kFailed;
  bool aborted = false;
  if (!InsertAll(s, info, retry, counters, numberingKind, progress, aborted)) {
    // What was half written goes again: empty tables are whole, a half-written one is not.
    RetryRule again(s.files);
    ClearTables(s, info, again, counters);
    return RebuildStatus::kFailed;
  }
  return aborted ? RebuildStatus::kAborted : RebuildStatus::kDone;
}

}  // namespace krt
