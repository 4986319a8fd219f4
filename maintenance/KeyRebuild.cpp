#include "maintenance/KeyRebuild.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/LedgerRecords.h"
#include "common/StagedWrites.h"
#include "common/WaybillRecords.h"
#include "index/BlockScheme.h"
#include "index/GoodsFarmKeys.h"
#include "index/PartyTables.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"
#include "maintenance/ScratchFiles.h"
#include "maintenance/TableFeed.h"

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

// The kinds are the journals' ledgers, number for number.
const FileFamily& FamilyOf(DataKind kind) { return FamilyOf(static_cast<JournalLedger>(static_cast<int>(kind))); }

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
      buf_.resize(length_ * kRun);
      uint64_t offset = static_cast<uint64_t>(i - 1) * length_;
      int16_t h = s_.Handle(slot_);
      std::size_t got = 0;
      if (retry_.Run([&] { return s_.files.GetBytes(h, offset, std::span<uint8_t>(buf_), &got); }) != kErrNone)
        return false;
      // Only the part past the file's end is blanked: the rest is what was read.
      std::fill(buf_.begin() + static_cast<std::ptrdiff_t>(std::min(got, buf_.size())), buf_.end(), uint8_t{0});
    }
    const std::size_t n = std::min(out.size(), length_);
    std::memcpy(out.data(), buf_.data() + static_cast<std::size_t>(i - first_) * length_, n);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), uint8_t{0});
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

// The percent the caption before record i shows.
long long RebuildPercent(int32_t i, int32_t count) {
  double p = count > 0 ? static_cast<double>(i) / static_cast<double>(count) * 100.0 : 0.0;
  return static_cast<long long>(std::trunc(p));
}

// The number of goods lines a waybill's list shows: line slots 0 to 8 that name a line.
int ListedLines(const WaybillHeadRecord& head) {
  int n = 0;
  for (std::size_t j = 0; j < 9; ++j) n += head.Get(WaybillHeadRecord::lineRecNo[j]) != 0 ? 1 : 0;
  return n;
}

// A record's bytes that its entries are made from: byte ranges of the ledger record.
struct Range {
  std::size_t offset, width;
};
// Those the entry builders read: of the goods the three key texts; of a waybill head its
// list columns and key fields, and the deleted mark the rebuild copies.
constexpr Range kGoodsRanges[] = {{GoodsRecord::goodsNo.offset, GoodsRecord::goodsNo.width},
                                  {GoodsRecord::goodsCode.offset, GoodsRecord::goodsCode.width},
                                  {GoodsRecord::goodsName.offset, GoodsRecord::goodsName.width}};
using Head = WaybillHeadRecord;
constexpr Range kHeadRanges[] = {{Head::deleted.offset, 1},
                                 {Head::customerRecNo.offset, 4},
                                 {Head::ownNo.offset, 8},
                                 {Head::consigneeName.offset, Head::consigneeName.width},
                                 {Head::receptionDate.offset, Head::receptionDate.width},
                                 {Head::deliveryDate.offset, Head::deliveryDate.width},
                                 {Head::printed.offset, 1},
                                 {Head::ownNoText.offset, Head::ownNoText.width},
                                 {Head::desiredDate.offset, Head::desiredDate.width}};

// Every record of the ledger, packed as its entries need it, for the whole run: the
// calling thread adds record i as it reads it, the tables' threads make their entries
// of it from then on (while placing it and again at their flush), so no table keeps an
// entry of its own. Each piece is a length and its bytes (a range without its trailing
// NULs, a key text). Record i lies in place i of a few dozen bytes, reached at once
// (a carry, a split and the flush's slot order reach the records at random), or where
// it is too long for its place, in a chunk the place points to. Neither ever moves: a
// record added is read while later ones are added (the feed hands records over under
// its lock).
class PackedRecords {
 public:
  // Room for records 1 to `count`, in places of `place` bytes (at least 9).
  PackedRecords(int32_t count, std::size_t place) : place_(place) {
    const std::size_t bytes = (static_cast<std::size_t>(std::max(count, 0)) + 1) * place_;
    places_ = Allocate((bytes + kChunk - 1) / kChunk * kChunk);
  }
  // Record i's bytes (1 to count), on the calling thread.
  void Add(int32_t i, std::span<const uint8_t> bytes) {
    uint8_t* at = places_.get() + static_cast<std::size_t>(i) * place_;
    if (bytes.size() < place_) {
      at[0] = 0;
      if (!bytes.empty()) std::memcpy(at + 1, bytes.data(), bytes.size());
      return;
    }
    if (used_ + bytes.size() > size_) {
      size_ = std::max(kChunk, bytes.size());
      chunks_.push_back(Allocate(size_));
      used_ = 0;
    }
    const uint8_t* to = chunks_.back().get() + used_;
    std::memcpy(chunks_.back().get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    at[0] = 1;
    std::memcpy(at + 1, &to, sizeof to);
  }
  const uint8_t* Record(int32_t i) const {
    const uint8_t* at = places_.get() + static_cast<std::size_t>(i) * place_;
    if (at[0] == 0) return at + 1;
    const uint8_t* to = nullptr;
    std::memcpy(&to, at + 1, sizeof to);
    return to;
  }
  void Prefetch(int32_t i) const {
    const uint8_t* at = places_.get() + static_cast<std::size_t>(i) * place_;
    __builtin_prefetch(at);
    if (place_ > 64) __builtin_prefetch(at + place_ - 1);
  }
  // The pieces of a record, packed and read back.
  static void PutPiece(std::vector<uint8_t>& out, std::string_view bytes) {
    // A length below 255 in one byte, any other in three.
    if (bytes.size() < 255) {
      out.push_back(static_cast<uint8_t>(bytes.size()));
    } else {
      const auto n = static_cast<uint16_t>(std::min<std::size_t>(bytes.size(), UINT16_MAX));
      out.insert(out.end(), {uint8_t{255}, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
      bytes = bytes.substr(0, n);
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  static std::string_view Piece(const uint8_t*& at) {
    std::size_t n = *at++;
    if (n == 255) {
      n = static_cast<std::size_t>(at[0] | at[1] << 8);
      at += 2;
    }
    const std::string_view piece(reinterpret_cast<const char*>(at), n);
    at += n;
    return piece;
  }

 private:
  // On the system's large pages, where it gives them on request, a look at a record
  // seldom misses the processor's address cache: memory in whole large pages.
  static constexpr std::size_t kChunk = std::size_t{2} << 20;
  struct Free {
    void operator()(uint8_t* p) const { ::operator delete(p, std::align_val_t{kChunk}); }
  };
  using Chunk = std::unique_ptr<uint8_t, Free>;
  static Chunk Allocate(std::size_t bytes) {
    Chunk c(static_cast<uint8_t*>(::operator new(bytes, std::align_val_t{kChunk})));
    if (bytes >= kChunk) ::madvise(c.get(), bytes / kChunk * kChunk, MADV_HUGEPAGE);
    return c;
  }
  // What the tables' threads read, on a line of its own: the reading thread's writes to
  // the rest do not take it from them at each record.
  alignas(64) std::size_t place_;
  Chunk places_;  // record i at i * place_
  alignas(64) std::vector<Chunk> chunks_;  // the records too long for their places
  std::size_t size_ = 0, used_ = 0;  // of the last chunk
};

template <std::size_t N>
void PackRanges(std::vector<uint8_t>& out, std::span<const uint8_t> rec, const Range (&ranges)[N]) {
  for (const Range& r : ranges) {
    std::size_t n = r.width;
    while (n > 0 && rec[r.offset + n - 1] == 0) --n;
    PackedRecords::PutPiece(out, std::string_view(reinterpret_cast<const char*>(rec.data() + r.offset), n));
  }
}
template <std::size_t N>
void UnpackRanges(const uint8_t*& at, std::span<uint8_t> rec, const Range (&ranges)[N]) {
  for (const Range& r : ranges) {
    const std::string_view piece = PackedRecords::Piece(at);
    std::memcpy(rec.data() + r.offset, piece.data(), piece.size());
    std::memset(rec.data() + r.offset + piece.size(), 0, r.width - piece.size());
  }
}

// The records the tables' entries are made from: the calling thread reads record i
// (for the parties the key texts its entries take, made once for all five tables) and
// keeps it packed; each table's thread makes its own entries from it, through the
// table's maker.
class EntrySource {
 public:
  EntrySource(Session& s, DataKind kind, RetryRule& retry, int numberingKind, int32_t count)
      : kind_(kind), numberingKind_(numberingKind), records_(count, PlaceBytes(kind)) {
    const FileFamily& f = FamilyOf(kind);
    main_ = std::make_unique<LedgerReader>(s, f.mainSlot + slot::kWrite, retry);
    if (kind == DataKind::kCustomer) second_ = std::make_unique<LedgerReader>(s, f.secondSlot + slot::kWrite, retry);
  }
  // Record i (one past the last read), on the calling thread.
  bool Read(int32_t i) {
    packed_.clear();
    switch (kind_) {
      case DataKind::kGoods: {
        if (!main_->Get(i, goods_.Bytes())) return false;
        PackRanges(packed_, goods_.Bytes(), kGoodsRanges);
        break;
      }
      case DataKind::kCustomer: {
        if (!main_->Get(i, customer_.Bytes()) || !second_->Get(i, customer2_.Bytes())) return false;
        PackParty(CustomerKeyBytes(customer_, customer2_));
        break;
      }
      case DataKind::kRequester: {
        if (!main_->Get(i, requester_.Bytes())) return false;
        PackParty(RequesterKeyBytes(requester_));
        break;
      }
      case DataKind::kFarm: {
        if (!main_->Get(i, farm_.Bytes())) return false;
        PackParty(FarmKeyBytes(farm_));
        break;
      }
      case DataKind::kWaybill: {
        if (!main_->Get(i, head_.Bytes())) return false;
        PackRanges(packed_, head_.Bytes(), kHeadRanges);
        packed_.push_back(static_cast<uint8_t>(ListedLines(head_)));
        break;
      }
    }
    records_.Add(i, packed_);
    return true;
  }
  // Table k's entries, made on table k's thread (one thread at a time: what it unpacks
  // into is its own).
  class Maker final : public TableView::EntryMaker {
   public:
    Maker(const EntrySource& source, int table)
        : records_(source.records_), kind_(source.kind_), numberingKind_(source.numberingKind_), table_(table) {}
    void Make(int32_t i, SearchKeyEntry& out) const override {
      const uint8_t* at = records_.Record(i);
      switch (kind_) {
        case DataKind::kGoods:
          UnpackRanges(at, goods_.Bytes(), kGoodsRanges);
          out = BuildGoodsKeyEntry(table_, goods_, i);
          return;
        case DataKind::kCustomer:
        case DataKind::kRequester:
        case DataKind::kFarm:
          for (std::string* text : {&party_.number, &party_.name, &party_.phone, &party_.email, &party_.reading})
            text->assign(PackedRecords::Piece(at));
          out = kind_ == DataKind::kFarm ? BuildFarmKeyEntry(table_, party_, i) : BuildPartyKeyEntry(table_, party_, i);
          return;
        case DataKind::kWaybill: break;
      }
      UnpackRanges(at, head_.Bytes(), kHeadRanges);
      out = BuildWaybillKeyEntry(table_, head_, i, *at, numberingKind_);
      // A deleted waybill keeps its entries, marked.
      out.Set(WaybillKeyFields::deleted, head_.Get(WaybillHeadRecord::deleted));
    }
    void Prefetch(int32_t i) const override { records_.Prefetch(i); }

   private:
    // Copies of the source's settings: nothing of a line the reading thread writes.
    const PackedRecords& records_;
    DataKind kind_;
    int numberingKind_;
    int table_;
    mutable GoodsRecord goods_;
    mutable WaybillHeadRecord head_;
    mutable PartyKeyBytes party_;
  };

 private:
  // A place holds the mark of where the record lies, then its pieces: the longest of
  // the goods and of a waybill head (their ranges whole), and of the five texts of a
  // party as most records have them.
  static std::size_t PlaceBytes(DataKind kind) {
    auto whole = [](std::span<const Range> ranges, std::size_t more) {
      std::size_t n = 1 + more;
      for (const Range& r : ranges) n += 1 + r.width;
      return n + 1;
    };
    switch (kind) {
      case DataKind::kGoods: return whole(kGoodsRanges, 0);
      case DataKind::kWaybill: return whole(kHeadRanges, 1);
      default: return 64;
    }
  }
  void PackParty(const PartyKeyBytes& b) {
    for (const std::string* text : {&b.number, &b.name, &b.phone, &b.email, &b.reading})
      PackedRecords::PutPiece(packed_, *text);
  }

  DataKind kind_;
  int numberingKind_;
  std::unique_ptr<LedgerReader> main_, second_;
  // The record being read (the calling thread's only), and its packed bytes.
  GoodsRecord goods_;
  CustomerRecord customer_;
  CustomerRecord2 customer2_;
  RequesterRecord requester_;
  FarmRecord farm_;
  WaybillHeadRecord head_;
  std::vector<uint8_t> packed_;
  PackedRecords records_;
};

// The caption before each record, its text made again only when the percent it shows
// changes (the window is given it before every record).
class CaptionCache {
 public:
  CaptionCache(DataKind kind, int32_t count) : kind_(kind), count_(count) {}
  const std::string& At(int32_t i) {
    const long long percent = RebuildPercent(i, count_);
    if (percent != percent_ || text_.empty()) {
      text_ = RebuildCaption(kind_, i, count_);
      percent_ = percent;
    }
    return text_;
  }

 private:
  DataKind kind_;
  int32_t count_;
  long long percent_ = -1;
  std::string text_;
};

// The kind's table slots (key table, mirror, directory of each table).
std::vector<int> TableSlots(const DataKindInfo& info) {
  const FileFamily& f = FamilyOf(info.kind);
  std::vector<int> slots;
  for (int k = 0; k < info.tableCount; ++k)
    for (int sl : {f.KeySlot(k), f.MirrorSlot(k), f.DirSlot(k)}) slots.push_back(sl);
  return slots;
}

// A table built in the scratch files by a view of its own, on a session of its own
// over the same files: the table's thread touches no handle, retry count or failure
// note of another table's, and of the files only its own table's and its own counter
// record's bytes.
struct TableBuild {
  Session s;
  RetryRule retry{s.files};
  std::unique_ptr<TableView> view;
  TableBuild(const Session& scratch, ScratchFiles& files) : s(scratch.ProgramFolder(), files) {
    s.DataFolder = scratch.DataFolder;
    s.Paths = scratch.Paths;
    s.Edition = scratch.Edition;
    s.NumberingKind = scratch.NumberingKind;
  }
};

// The rebuild's write unit, which takes each table as soon as it is written out.
class TablesInPlace;
bool SendTo(TablesInPlace& place, int k, bool& sent);
bool HandOver(TablesInPlace& place, int k, bool flushed);

// Runs the insertion into empty tables of the scratch files (views that hold the whole
// tables, written out at the end, also after an abort), each table on a thread of its
// own where there are `threads`, reading the ledger through the session's write set at
// most `places` records ahead of the slowest table (0: see kReadAhead). False when a
// statement gave up.
bool InsertAll(Session& s, Session& scratch, ScratchFiles& scratchFiles, const DataKindInfo& info, RetryRule& retry,
               const std::vector<KanriMgmtRecord>& counters, int32_t count, int numberingKind, unsigned threads,
               int32_t places, RunProgress& progress, bool& aborted, TablesInPlace& place) {
  progress.SetRange(1, count > 1 ? count : 2);
  // The counter records' room in the scratch management file, blank as a record not
  // yet written reads: each table's flush then writes its record in place, and none
  // grows the file under another.
  {
    const auto length = static_cast<std::size_t>(SlotInfoOf(kKanriWrite).recordLength);
    const std::vector<uint8_t> blank(length * static_cast<std::size_t>(info.tableCount), 0);
    const uint64_t at = static_cast<uint64_t>(info.firstTableCounter - 1) * length;
    RetryRule scratchRetry(scratch.files);
    if (scratchRetry.Run([&] { return scratch.files.PutBytes(scratch.Handle(kKanriWrite), at, blank); }) != kErrNone)
      return false;
  }
  std::vector<std::unique_ptr<TableBuild>> builds;
  for (int k = 0; k < info.tableCount; ++k) {
    auto b = std::make_unique<TableBuild>(scratch, scratchFiles);
    const TableDesc desc = DescOf(info.kind, k, numberingKind);
    int err = 0;
    if (!OpenSlot(b->s, kKanriWrite, err)) return false;
    for (int sl : {desc.KeySlot(true), desc.MirrorSlot(true), desc.DirSlot(true)})
      if (!OpenSlot(b->s, sl, err)) return false;
    builds.push_back(std::move(b));
  }
  TableFeed feed;
  feed.records = count;
  feed.tables = info.tableCount;
  feed.threads = threads;
  // Every record stays packed for the run; the reading runs ahead of the slowest table
  // by the whole ledger up to some hundred thousand records, so that no table waits
  // for a slower one, while the bar and the operator's stop stay near the tables.
  constexpr int32_t kReadAhead = int32_t{1} << 18;
  feed.places = places > 0 ? places : std::clamp(count, kFeedAhead, kReadAhead);
  EntrySource source(s, info.kind, retry, numberingKind, count);
  std::vector<std::unique_ptr<EntrySource::Maker>> makers;
  for (int k = 0; k < info.tableCount; ++k) makers.push_back(std::make_unique<EntrySource::Maker>(source, k));
  // Each view, with its arrays for every record, is made on its table's thread.
  feed.start = [&](int k) {
    TableBuild& b = *builds[static_cast<std::size_t>(k)];
    b.view = std::make_unique<TableView>(b.s, DescOf(info.kind, k, numberingKind), true, b.retry);
    b.view->PresetCounter(counters[static_cast<std::size_t>(k)]);
    b.view->PresetLedgerCount(count);
    b.view->BuildFromEmpty(count, makers[static_cast<std::size_t>(k)].get());
    return true;
  };
  feed.read = [&](int32_t i, std::size_t) { return source.Read(i); };
  feed.insert = [&](int k, std::size_t, int32_t i) {
    // The maker's entry: the view keeps none of its own.
    SearchKeyEntry e;
    makers[static_cast<std::size_t>(k)]->Make(i, e);
    return InsertEntry(*builds[static_cast<std::size_t>(k)]->view, e, i);
  };
  CaptionCache caption(info.kind, count);
  feed.caption = [&](int32_t i) -> const std::string& { return caption.At(i); };
  // Each view goes as soon as its table is written: its memory is not held beside the
  // next table's file. Where the unit puts each table in place as soon as it is built,
  // its files are written there as the view writes them out, nothing of them kept here;
  // otherwise they get here the room they will fill at once.
  feed.finish = [&](int k) {
    TableBuild& b = *builds[static_cast<std::size_t>(k)];
    TableView& v = *b.view;
    const TableDesc& d = v.Desc();
    bool sent = false;
    if (!SendTo(place, k, sent)) return false;
    auto reserve = [&](int sl, uint64_t size) {
      scratchFiles.Reserve(b.s.files.PathOf(b.s.Handle(sl)), static_cast<std::size_t>(size));
    };
    if (!sent && v.A1() >= 1 && v.A1() <= kMaxBlocks)
      reserve(d.KeySlot(true), (static_cast<uint64_t>(BlockFirstSlot(v.A1())) + kBlockSlots - 1) * kKeyEntryLength);
    if (!sent) reserve(d.MirrorSlot(true), static_cast<uint64_t>(std::max(count, 0)) * kMirrorEntryLength);
    if (!sent) reserve(d.DirSlot(true), static_cast<uint64_t>(std::max(v.A0(), 0) + 1) * kDirEntryLength);
    const bool flushed = v.Flush();
    b.view.reset();
    // The regions' memory goes back to the system, not kept beside the scratch files
    // (under the sanitizers, whose allocators are not the C library's, there is nothing
    // of the library's to trim, and its arenas, never set up, are not safe to walk from
    // several threads at once).
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    ::malloc_trim(0);
#endif
    return HandOver(place, k, flushed);
  };
  const FeedOutcome outcome = FeedTables(feed, progress);
  aborted = outcome == FeedOutcome::kAborted;
  return outcome != FeedOutcome::kFailed;
}


enum class LedgerCount { kWithinFile, kPastFile, kUnreadable };

// The ledger's record count from its counter, which must lie within the records the
// ledger file holds (a last slot holding a tenth of a record counts, as for a new
// record): every buffer of the run is sized from it, so a counter that a damaged or
// planted management file puts past the file is a damaged ledger, not gigabytes of
// blank records.
LedgerCount ReadLedgerCount(Session& s, const DataKindInfo& info, RetryRule& retry, int32_t& count) {
  KanriMgmtRecord ledger;
  if (!ReadSlotRecord(s, kKanriWrite, info.counterRecord, ledger, retry)) return LedgerCount::kUnreadable;
  count = ledger.Get(KanriMgmtRecord::a[0]);
  const int sl = FamilyOf(info.kind).mainSlot + slot::kWrite;
  const uint64_t L = static_cast<uint64_t>(SlotInfoOf(sl).recordLength);
  uint64_t length = 0;
  if (L == 0 || retry.Run([&] { return s.files.Length(s.Handle(sl), length); }) != kErrNone)
    return LedgerCount::kUnreadable;
  const uint64_t held = length / L + ((length % L) * 10 >= L ? 1 : 0);
  return count < 0 || static_cast<uint64_t>(count) > held ? LedgerCount::kPastFile : LedgerCount::kWithinFile;
}

// Puts the scratch tables in place of the kind's tables, all or nothing: every file
// written whole and cut to its new length, and the counter records. The ledger's
// journal holds what undoes it (UndoUnit): the old tables' bytes and lengths and the
// old counter records, written and sent to the disk while the tables are built. Once
// it is on the disk each table's files are written in place as soon as the table is
// written out, and the journal is emptied after the counter records. A run killed
// before that brings back the old tables when the next writer of the ledger begins.
// Inside a unit of the ledger (an import's: the outer unit writes) and with journals
// off (measurements), the tables go into that unit, or straight to the files, at the
// end.
class TablesInPlace {
 public:
  TablesInPlace(Session& s, ScratchFiles& scratchFiles, Session& scratch, const DataKindInfo& info)
      : s_(s),
        scratchFiles_(scratchFiles),
        scratch_(scratch),
        info_(info),
        closer_{s, static_cast<std::size_t>(info.kind)},
        ledger_(static_cast<JournalLedger>(static_cast<int>(info.kind))),
        unit_(s, ledger_),
        undo_(s, ledger_),
        handed_(static_cast<std::size_t>(info.tableCount), false),
        whole_(static_cast<std::size_t>(info.tableCount)) {}
  bool Begin() {
    undoing_ = s_.Journals != Session::JournalMode::kOff && !UnitOpen(s_, ledger_);
    if (!undoing_) return unit_.Begin();
    std::vector<UndoUnit::Kept> kept;
    const FileFamily& family = FamilyOf(info_.kind);
    for (int k = 0; k < info_.tableCount; ++k)
      for (int sl : {family.KeySlot(k), family.MirrorSlot(k), family.DirSlot(k)})
        kept.push_back({s_.files.PathOf(s_.Handle(sl + slot::kWrite))});
    const auto length = static_cast<uint64_t>(SlotInfoOf(kKanriWrite).recordLength);
    kept.push_back({s_.files.PathOf(s_.Handle(kKanriWrite)), static_cast<uint64_t>(info_.firstTableCounter - 1) * length,
                    static_cast<uint64_t>(info_.tableCount) * length});
    return undo_.Begin(std::move(kept));
  }

  // Before table k is written out (on its own thread; the reading of the ledger is over
  // by then): once the journal is ready, its files go straight to the files in place as
  // they are written, by this thread, beside the other tables' threads writing theirs
  // (`sent`). Only what asks the session's store waits for the others.
  bool SendTo(int k, bool& sent) {
    sent = false;
    if (!undoing_) return true;
    std::lock_guard lock(m_);
    const FileFamily& family = FamilyOf(info_.kind);
    std::size_t i = 0;
    for (int sl : {family.KeySlot(k), family.MirrorSlot(k), family.DirSlot(k)}) {
      UndoUnit::WholeFile& to = whole_[static_cast<std::size_t>(k)][i++];
      if (!undo_.Take(s_.Handle(sl + slot::kWrite), to)) return false;
      scratchFiles_.SendTo(scratch_.files.PathOf(scratch_.Handle(sl + slot::kWrite)), to);
    }
    sent = true;
    return true;
  }
  // Table k is written out: its files cut to their lengths, or a failed write noted.
  bool HandOver(int k, bool flushed) {
    if (!undoing_) return flushed;
    std::lock_guard lock(m_);
    const FileFamily& family = FamilyOf(info_.kind);
    std::size_t i = 0;
    bool ok = flushed;
    for (int sl : {family.KeySlot(k), family.MirrorSlot(k), family.DirSlot(k)}) {
      const UndoUnit::WholeFile& f = whole_[static_cast<std::size_t>(k)][i++];
      if (flushed || f.Error() != kErrNone) ok = undo_.Cut(s_.Handle(sl + slot::kWrite), f) && ok;
    }
    handed_[static_cast<std::size_t>(k)] = ok;
    return ok;
  }

  // The tables not handed over yet, the counter records, and the commit.
  bool PutInPlace() {
    std::vector<KanriMgmtRecord> counters(static_cast<std::size_t>(info_.tableCount));
    for (int k = 0; k < info_.tableCount; ++k)
      if (!ReadSlotRecord(scratch_, kKanriWrite, info_.firstTableCounter + k, counters[static_cast<std::size_t>(k)]))
        return false;
    std::vector<int> left;
    for (int k = 0; k < info_.tableCount; ++k)
      if (!handed_[static_cast<std::size_t>(k)]) left.push_back(k);
    if (undoing_) return Put(left, &counters) && undo_.Commit();
    for (int k : left)
      if (!Hand(k)) return false;
    return WriteCounters(counters) && unit_.Commit();
  }

 private:
  // Tables `tables` (and the counter records) kept as writes of their own, then written
  // in place by the undo unit.
  bool Put(const std::vector<int>& tables, const std::vector<KanriMgmtRecord>* counters) {
    StagedWrites w;
    w.Reset(s_.DataFolder, -1);
    StagedWrites* before = s_.files.SetStaging(&w);
    bool ok = true;
    for (int k : tables) ok = ok && Hand(k);
    ok = ok && (!counters || WriteCounters(*counters));
    s_.files.SetStaging(before);
    return ok && undo_.Put(w);
  }

  bool WriteCounters(const std::vector<KanriMgmtRecord>& counters) {
    RetryRule retry(s_.files);
    for (int k = 0; k < info_.tableCount; ++k)
      if (!WriteSlotRecord(s_, kKanriWrite, info_.firstTableCounter + k, counters[static_cast<std::size_t>(k)], retry))
        return false;
    return true;
  }

  // Table k's files (key table, mirror, directory) into the staging. The writes are made
  // from the scratch tables' bytes where they lie: they stay until the unit has ended. A
  // unit this one joined ends later, after the scratch files: it is given copies.
  bool Hand(int k) {
    RetryRule retry(s_.files);
    const FileFamily& family = FamilyOf(info_.kind);
    for (int sl : {family.KeySlot(k), family.MirrorSlot(k), family.DirSlot(k)}) {
      const int16_t h = s_.Handle(sl + slot::kWrite);
      const std::string& path = s_.files.PathOf(h);
      const std::vector<uint8_t>* bytes = scratchFiles_.Bytes(scratch_.files.PathOf(scratch_.Handle(sl + slot::kWrite)));
      const std::size_t size = bytes ? bytes->size() : 0;
      StagedWrites* staged = s_.files.Staging();
      StagedWrites* lendTo = unit_.Joined() ? nullptr : staged;
      // Written in place, a blank run past the file's present end is left out: the file
      // reads zeros there once its later bytes or its length reach past it (the waybills'
      // regions are a third blank, which the disk then need not take).
      uint64_t end = UINT64_MAX;
      if (undoing_ && retry.Run([&] { return s_.files.Length(h, end); }) != kErrNone) return false;
      for (const ByteRun& p : bytes ? RunsOf(*bytes) : std::vector<ByteRun>{}) {
        std::span<const uint8_t> piece(bytes->data() + p.at, p.size);
        if (p.blank && p.at >= end) continue;
        if (lendTo && !p.blank) {
          if (!lendTo->Lend(path, h, p.at, piece)) return false;
        } else if (retry.Run([&] { return s_.files.PutBytes(h, p.at, piece); }) != kErrNone) {
          return false;
        }
      }
      if (staged) {
        if (!staged->SetLength(path, h, size)) return false;
      } else if (retry.Run([&] { return s_.files.Truncate(h, size); }) != kErrNone) {
        return false;  // journals off (measurements): straight to the files
      }
    }
    return true;
  }

  Session& s_;
  ScratchFiles& scratchFiles_;
  Session& scratch_;
  const DataKindInfo& info_;
  // The journal is closed again at the end, as the run found it: a maintenance run
  // keeps no file of the folder open that would count as in use for the next one.
  struct JournalCloser {
    Session& s;
    std::size_t i;
    ~JournalCloser() {
      int err = 0;
      int16_t& h = s.JournalHandles[i];
      if (h != 0 && s.files.IsOpen(h)) s.files.CloseFileNo(h, err);
      h = 0;
    }
  } closer_;
  JournalLedger ledger_;
  WriteUnit unit_;
  UndoUnit undo_;
  bool undoing_ = false;
  // The tables' threads take their files and hand them over one at a time.
  std::mutex m_;
  std::vector<bool> handed_;
  // Each table's files (key table, mirror, directory) as they are written in place.
  std::vector<std::array<UndoUnit::WholeFile, 3>> whole_;
};

bool SendTo(TablesInPlace& place, int k, bool& sent) { return place.SendTo(k, sent); }
bool HandOver(TablesInPlace& place, int k, bool flushed) { return place.HandOver(k, flushed); }

}  // namespace

std::string RebuildCaption(DataKind kind, int32_t i, int32_t count) {
  return std::string(CaptionText(kind)) + std::to_string(RebuildPercent(i, count)) + "%)";
}

RebuildStatus RebuildSearchKeys(Session& s, DataKind kind, RunProgress& progress, unsigned threads, int32_t places) {
  const DataKindInfo info = KindInfo(s, kind);
  // The management file's write handle carries the lock for the whole run.
  int err = 0;
  if (!OpenSlot(s, kKanriWrite, err)) return RebuildStatus::kFailed;
  SlotClosedAtEnd kanriWrite{s, kKanriWrite};
  int16_t kanri = s.Handle(kKanriWrite);
  if (!s.files.LockRecordRetry(kanri, info.counterRecord, err)) return RebuildStatus::kLockFailed;
  RecordLockHeld lock{s, kanri, info.counterRecord};
  return RebuildSearchKeysHeld(s, kind, progress, threads, places);
}

RebuildStatus RebuildSearchKeysHeld(Session& s, DataKind kind, RunProgress& progress, unsigned threads,
                                    int32_t places) {
  const DataKindInfo info = KindInfo(s, kind);
  if (s.Handle(kKanriWrite) == 0) return RebuildStatus::kFailed;
  int err = 0;

  // A unit a writer left in the ledger's journal reaches the files first: the ledger is
  // read whole, and a journal left behind would later be applied over the new tables.
  if (!SettleJournal(s, static_cast<JournalLedger>(static_cast<int>(kind)))) return RebuildStatus::kFailed;
  std::vector<std::string> files = TableFileBases(kind);
  for (const std::string& j : JournalFileBases(kind)) files.push_back(j);
  if (AnyDataFileInUse(s, files)) return RebuildStatus::kFilesInUse;

  // The set opens while a mark of a rebuild that did not end stands: this run is the one
  // that ends it.
  KeysMarkAllowed rebuilding;
  const bool opened = OpenWriteSet(s, kind);
  // Closed on every path, also what opened before a file that failed to open.
  struct Closer {
    Session& s;
    DataKind kind;
    ~Closer() { CloseWriteSet(s, kind); }
  } closer{s, kind};
  if (!opened) return RebuildStatus::kFailed;

  RetryRule retry(s.files);
  int32_t count = 0;
  switch (ReadLedgerCount(s, info, retry, count)) {
    case LedgerCount::kWithinFile: break;
    case LedgerCount::kPastFile: return RebuildStatus::kDamaged;
    case LedgerCount::kUnreadable: return RebuildStatus::kFailed;
  }
  int numberingKind = s.NumberingKind;
  if (kind == DataKind::kWaybill) {
    KanriMgmtRecord rec;
    if (!ReadSlotRecord(s, kKanriWrite, kanri::kWaybillCounter, rec, retry)) return RebuildStatus::kFailed;
    // As every program reads it: a kind outside 0 to 3 counts as running numbers.
    int32_t stored = rec.Get(KanriMgmtRecord::a[3]);
    numberingKind = stored >= 0 && stored <= 3 ? stored : 0;
    s.NumberingKind = numberingKind;
  }
  // The new tables start empty, their counter records as stored with a(0) to a(9) zero.
  std::vector<KanriMgmtRecord> counters;
  if (!ReadCounterRecords(s, info.firstTableCounter, info.tableCount, true, counters)) return RebuildStatus::kFailed;
  for (KanriMgmtRecord& c : counters)
    for (std::size_t j = 0; j < 10; ++j) c.Set(KanriMgmtRecord::a[j], 0);
  ScratchFiles scratchFiles;
  Session scratch(s.ProgramFolder(), scratchFiles);
  scratch.DataFolder = s.DataFolder;
  scratch.Paths = s.Paths;
  scratch.Edition = s.Edition;
  scratch.NumberingKind = numberingKind;
  {
    // The management file is there for the counter records the views write.
    std::unique_ptr<OpenFile> kanriFile;
    scratchFiles.Open(s.Paths[slot::kKanri], kanriFile);
  }
  if (!OpenSlot(scratch, kKanriWrite, err)) return RebuildStatus::kFailed;
  for (int sl : TableSlots(info))
    if (!OpenSlot(scratch, sl + slot::kWrite, err)) return RebuildStatus::kFailed;
  bool aborted = false;
  // A failure at any point before the tables are committed leaves the old tables.
  TablesInPlace place(s, scratchFiles, scratch, info);
  if (!place.Begin() ||
      !InsertAll(s, scratch, scratchFiles, info, retry, counters, count, numberingKind,
                 threads > 0 ? threads : RebuildThreads(info.tableCount), places, progress, aborted, place))
    return RebuildStatus::kFailed;
  // Tables of the records before an abort leave the later records without keys: the
  // writers are kept out by the mark until a rebuild is whole.
  if (aborted && !PlaceKeysMark(s, FamilyOf(kind))) return RebuildStatus::kFailed;
  if (!place.PutInPlace()) return RebuildStatus::kFailed;
  if (aborted) return RebuildStatus::kAborted;
  return RemoveKeysMark(s, FamilyOf(kind)) ? RebuildStatus::kDone : RebuildStatus::kFailed;
}

}  // namespace krt
